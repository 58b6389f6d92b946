#include "home/card/suggestion_card.hpp"

#include <gtkmm/cssprovider.h>
#include <gtkmm/stylecontext.h>

#include <algorithm>
#include <cmath>

#include "game/dialogs/dialog_parts.hpp"
#include "home/model/home_layout.hpp"
#include "home/page/home_page_actions.hpp"
#include "l10n/l10n.hpp"
#include "theme/text_scaling.hpp"
#include "theme/ui_theme.hpp"

namespace quillet {

namespace {

using namespace home_card;

constexpr int kPills = 5;

// The card of one entry, or the one saying that there is nothing to suggest.
class WideFace : public CardFace {
 public:
  explicit WideFace(HomePageActions& actions) : actions_(actions) {
    set_name("wide-card-face");
    set_app_paintable(true);
    const AppLocalizations& m = L10n::current();

    none_ = Gtk::make_managed<Gtk::Label>(m.homeNothingToSuggest());
    none_->set_name("card-nothing");
    none_->set_vexpand(true);
    none_->set_line_wrap(true);
    TextStyles::secondary(*none_);
    pack_start(*none_, true, true);

    content_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 20);
    content_->set_margin_start(20);
    content_->set_margin_end(20);
    content_->set_margin_top(20);
    content_->set_margin_bottom(20);
    pack_start(*content_, true, true);

    // Left: the preview and the community stars.
    auto* left = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);
    left->set_size_request(168, -1);
    preview_ = Gtk::make_managed<PreviewSlot>(168, 140, 40, true);
    left->pack_start(*preview_, false, false);
    community_ = Gtk::make_managed<CommunityStarsSlot>(24);
    community_->set_halign(Gtk::ALIGN_CENTER);
    left->pack_start(*community_, false, false);
    content_->pack_start(*left, false, false);

    // Middle: pills, title, date and author, notes.
    auto* middle = Gtk::make_managed<ClipColumn>(0);
    middle->set_name("card-middle");
    // One line of pills: when it runs short of room, the pills' texts shrink to fit.
    pills_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    pills_->set_name("card-pills");
    pills_->set_halign(Gtk::ALIGN_START);
    for (int i = 0; i < kPills; ++i) {
      pill_[i] = Gtk::make_managed<Pill>();
      pills_->pack_start(*pill_[i], false, false);
    }
    // The user's stars chip stands after the last pill.
    yourStars_ = Gtk::make_managed<YourStarsSlot>([this] { info(); }, true);
    pills_->pack_start(*yourStars_, false, false);
    middle->pack_start(*pills_, false, false);
    title_ = textLine(TextLook(28, 700, std::nullopt, std::nullopt, 1.1), 2, "card-title");
    title_->set_margin_top(10);
    middle->pack_start(*link(*title_), false, false);
    byline_ = textLine(TextLook(14.5, 500), 1, "card-byline");
    byline_->get_style_context()->add_class("quillet-secondary");
    byline_->set_margin_top(4);
    middle->pack_start(*link(*byline_), false, false);
    notes_ = textLine(TextLook(13.5, 400, std::nullopt, std::nullopt, 1.3), 3, "card-notes");
    notes_->get_style_context()->add_class("quillet-secondary");
    PangoAttrList* italic = pango_attr_list_copy(gtk_label_get_attributes(notes_->gobj()));
    pango_attr_list_insert(italic, pango_attr_style_new(PANGO_STYLE_ITALIC));
    gtk_label_set_attributes(notes_->gobj(), italic);
    pango_attr_list_unref(italic);
    notes_->set_margin_top(8);
    notesLink_ = link(*notes_);
    middle->pack_start(*notesLink_, false, false);
    content_->pack_start(*middle, true, true);

    // Right: the actions.
    auto* right = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);
    right->set_size_request(200, -1);
    right->set_valign(Gtk::ALIGN_CENTER);
    play_ = Gtk::make_managed<Gtk::Button>();
    play_->set_name("card-play");
    play_->get_style_context()->add_class("quillet-filled-button");
    play_->get_style_context()->add_class("suggested-action");
    playFace_ = iconLabel(20, 8, Gtk::ORIENTATION_HORIZONTAL);
    play_->add(*playFace_.box);
    play_->signal_clicked().connect([this] {
      if (entry_) actions_.play(*entry_);
    });
    right->pack_start(*play_, false, false);

    auto* printRow = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    printFace_ = iconLabel(20, 8, Gtk::ORIENTATION_HORIZONTAL);
    printSpinner_ = Gtk::make_managed<Spinner>(18);
    printSpinner_->set_no_show_all(true);
    printFace_.box->pack_start(*printSpinner_, false, false);
    printFace_.box->reorder_child(*printSpinner_, 0);
    printFace_.label->set_text(m.homePrintButton());
    print_ = outlinedButton(*printFace_.box, "card-print");
    print_->set_tooltip_text(m.homePrintTooltip());
    print_->signal_clicked().connect([this] {
      if (entry_) actions_.state().print(*entry_).detach();
    });
    printRow->pack_start(*print_, true, true);
    favorite_ = Gtk::make_managed<FavoriteButton>([this] {
      if (entry_) actions_.toggleFavorite(*entry_);
    });
    printRow->pack_start(*favorite_, false, false);
    right->pack_start(*printRow, false, false);

    auto* doneRow = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    doneFace_ = iconLabel(20, 8, Gtk::ORIENTATION_HORIZONTAL);
    done_ = outlinedButton(*doneFace_.box, "card-done");
    doneStyle_ = Gtk::CssProvider::create();
    done_->get_style_context()->add_provider(doneStyle_,
                                             GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 2);
    done_->signal_clicked().connect([this] {
      if (entry_) actions_.state().markDone(*entry_).detach();
    });
    doneRow->pack_start(*done_, true, true);
    restartIcon_ = Gtk::make_managed<Gtk::Image>();
    restart_ = outlinedButton(*restartIcon_, "card-restart");
    restart_->get_style_context()->add_class("quillet-card-icon-button");
    restart_->signal_clicked().connect([this] {
      if (entry_) actions_.state().restart(*entry_).detach();
    });
    doneRow->pack_start(*restart_, false, false);
    right->pack_start(*doneRow, false, false);
    content_->pack_start(*right, false, false);

    signal_theme_changed().connect(sigc::track_obj([this] { paint(); }, *this));

    // What show() turns on and off stays as it says when the page shows everything.
    show_all();
    for (Gtk::Widget* w :
         std::initializer_list<Gtk::Widget*>{none_, content_, yourStars_->get_parent(),
                                             byline_->get_parent(), notesLink_, printFace_.icon}) {
      w->set_no_show_all(true);
    }
    for (Pill* pill : pill_) pill->get_parent()->set_no_show_all(true);
  }

  void present(const Entry* entry) override {
    identity_ = entry ? entry->name : "none";
    none_->set_visible(!entry);
    content_->set_visible(entry != nullptr);
    if (!entry) {
      entry_.reset();
      return;
    }
    entry_ = *entry;
    HomePageState& state = actions_.state();
    const home_model::LibraryModel& model = actions_.model();
    const std::optional<PuzFile> puzzle = state.puzFor(*entry);
    facts_ = cardFacts(model, *entry, puzzle.has_value());
    const CardFacts& f = facts_;

    preview_->set(puzzle);
    community_->set(model.community(*entry));
    for (int i = 0; i < kPills; ++i) {
      const bool shown = i < static_cast<int>(f.widePills.size());
      if (shown) pill_[i]->set(f.widePills[i].text, toneColor(f.widePills[i].tone));
      pill_[i]->set_visible(shown);
    }
    yourStars_->set(f.yourStars);

    title_->set_text(entry->title.empty() ? L10n::current().solverUntitled() : entry->title);
    byline_->set_text(f.wideByline);
    byline_->get_parent()->set_visible(!f.wideByline.empty());
    notes_->set_text(entry->notes);
    notesLink_->set_visible(!entry->notes.empty());

    playFace_.label->set_text(f.playLabel);
    play_->set_sensitive(f.canPlay);
    play_->set_tooltip_text(f.playTooltip);
    print_->set_sensitive(!state.printing);
    printFace_.icon->set_visible(!state.printing);
    printSpinner_->set_visible(state.printing);
    if (state.printing) {
      printSpinner_->start();
    } else {
      printSpinner_->stop();
    }
    favorite_->set(model.isFavorite(*entry));
    doneFace_.label->set_text(f.doneLabel);
    done_->set_tooltip_text(f.doneTooltip);
    restart_->set_sensitive(f.restartable);
    restart_->set_tooltip_text(f.restartTooltip);
    paint();
  }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    paintCardSurface(cr, get_allocated_width(), get_allocated_height(), 18);
    return CardFace::on_draw(cr);
  }

 private:
  // A wrapping label of at most `lines` lines in a look.
  static Gtk::Label* textLine(const TextLook& look, int lines, const std::string& name) {
    auto* label = lookLabel("", look);
    label->set_name(name);
    label->set_line_wrap(true);
    label->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
    label->set_lines(lines);
    label->set_ellipsize(Pango::ELLIPSIZE_END);
    label->set_max_width_chars(1);
    label->set_xalign(0);
    return label;
  }

  Gtk::Widget* link(Gtk::Label& label) {
    return Gtk::make_managed<InfoLink>(label, [this] { info(); });
  }

  void info() {
    if (entry_) actions_.showInfo(*entry_);
  }

  // The glyphs and colours that follow the theme and the entry's state.
  void paint() {
    const ThemeColors& c = themeColors();
    setGlyph(*playFace_.icon, icons::playArrow, 20, c.onPrimary);
    setGlyph(*printFace_.icon, "print", 20, c.primary);
    setGlyph(*restartIcon_, icons::restart, 20, facts_.restartable ? c.primary : c.outline);
    const Palette& p = c.dark ? Palette::dark() : Palette::light();
    if (facts_.done) {
      setGlyph(*doneFace_.icon, icons::undo, 20, c.primary);
      doneStyle_->load_from_data("button { font-weight: 600; }");
    } else {
      const std::string green = color::hex(p.success);
      setGlyph(*doneFace_.icon, "check_circle-fill", 20, rgba(p.success));
      doneStyle_->load_from_data("button { border: 1.5px solid " + green + "; color: " + green +
                                 "; background-color: " + color::hex(p.successSoft) +
                                 "; font-weight: 600; }");
    }
  }

  HomePageActions& actions_;
  std::optional<Entry> entry_;
  CardFacts facts_;
  Gtk::Label* none_;
  Gtk::Box* content_;
  PreviewSlot* preview_;
  CommunityStarsSlot* community_;
  Gtk::Box* pills_;
  std::array<Pill*, kPills> pill_{};
  YourStarsSlot* yourStars_;
  Gtk::Label* title_;
  Gtk::Label* byline_;
  Gtk::Label* notes_;
  Gtk::Widget* notesLink_;
  Gtk::Button* play_;
  IconLabel playFace_;
  Gtk::Button* print_;
  IconLabel printFace_;
  Spinner* printSpinner_;
  FavoriteButton* favorite_;
  Gtk::Button* done_;
  IconLabel doneFace_;
  Glib::RefPtr<Gtk::CssProvider> doneStyle_;
  Gtk::Button* restart_;
  Gtk::Image* restartIcon_;
};

}  // namespace

SuggestionCard::SuggestionCard(HomePageActions& actions)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), actions_(actions) {
  set_name("suggestion-card");
  auto* first = Gtk::make_managed<WideFace>(actions);
  auto* second = Gtk::make_managed<WideFace>(actions);
  fader_ = Gtk::make_managed<home_card::CardFader>(*first, *second);
  pack_start(*fader_, true, true);
  refresh();
}

void SuggestionCard::refresh() {
  set_size_request(-1, static_cast<int>(std::lround(home_model::wideCardHeight(cardTextScale()))));
  fader_->present(actions_.model().current());
}

}  // namespace quillet
