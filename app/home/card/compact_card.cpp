#include "home/card/compact_card.hpp"

#include <gtkmm/cssprovider.h>
#include <gtkmm/stylecontext.h>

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

class CompactFace : public CardFace {
 public:
  explicit CompactFace(HomePageActions& actions) : actions_(actions) {
    set_name("compact-card-face");
    set_app_paintable(true);
    const AppLocalizations& m = L10n::current();

    none_ = Gtk::make_managed<Gtk::Label>(m.homeNothingToSuggest());
    none_->set_name("card-nothing");
    none_->set_vexpand(true);
    none_->set_line_wrap(true);
    none_->set_justify(Gtk::JUSTIFY_CENTER);
    TextStyles::secondary(*none_);
    pack_start(*none_, true, true);

    content_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
    for (auto side : {&Gtk::Widget::set_margin_start, &Gtk::Widget::set_margin_end,
                      &Gtk::Widget::set_margin_top, &Gtk::Widget::set_margin_bottom}) {
      (content_->*side)(16);
    }
    pack_start(*content_, true, true);

    // The preview beside the pills, the title and the byline, in the free height.
    auto* top = Gtk::make_managed<ClipColumn>(0);
    top->set_name("card-top");
    auto* topRow = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 16);
    preview_ = Gtk::make_managed<PreviewSlot>(92, 76, 40, false);
    topRow->pack_start(*preview_, false, false);
    auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
    auto* pills = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    pills->set_name("card-pills");
    for (Pill*& pill : pill_) {
      pill = Gtk::make_managed<Pill>();
      pills->pack_start(*pill, false, false);
    }
    column->pack_start(*pills, false, false);
    title_ = lookLabel("", TextLook(20, 700, std::nullopt, std::nullopt, 1.15));
    title_->set_name("card-title");
    title_->set_line_wrap(true);
    title_->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
    title_->set_lines(2);
    title_->set_ellipsize(Pango::ELLIPSIZE_END);
    title_->set_max_width_chars(1);
    title_->set_margin_top(8);
    column->pack_start(*Gtk::make_managed<InfoLink>(*title_, [this] { info(); }), false, false);
    byline_ = lookLabel("", TextLook(13));
    byline_->set_name("card-byline");
    byline_->get_style_context()->add_class("quillet-secondary");
    byline_->set_ellipsize(Pango::ELLIPSIZE_END);
    byline_->set_max_width_chars(1);
    byline_->set_margin_top(4);
    bylineLink_ = Gtk::make_managed<InfoLink>(*byline_, [this] { info(); });
    column->pack_start(*bylineLink_, false, false);
    topRow->pack_start(*column, true, true);
    top->pack_start(*topRow, false, false);
    content_->pack_start(*top, true, true);

    // The community stars, their line and the user's stars.
    auto* stars = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    community_ = Gtk::make_managed<CommunityStarsSlot>(22);
    stars->pack_start(*community_, false, false);
    communityLine_ = Gtk::make_managed<Gtk::Label>();
    communityLine_->set_name("card-community-line");
    communityLine_->set_ellipsize(Pango::ELLIPSIZE_END);
    communityLine_->set_xalign(0);
    communityLine_->set_max_width_chars(1);
    TextStyles::caption(*communityLine_);
    stars->pack_start(*communityLine_, true, true);
    yourStars_ = Gtk::make_managed<YourStarsSlot>([this] { info(); }, true);
    stars->pack_start(*yourStars_, false, false);
    content_->pack_start(*stars, false, false);

    // Play and the favourite button.
    auto* playRow = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    play_ = Gtk::make_managed<Gtk::Button>();
    play_->set_name("card-play");
    play_->get_style_context()->add_class("quillet-filled-button");
    play_->get_style_context()->add_class("suggested-action");
    playStyle_ = Gtk::CssProvider::create();
    play_->get_style_context()->add_provider(playStyle_,
                                             GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 2);
    playFace_ = iconLabel(20, 8, Gtk::ORIENTATION_HORIZONTAL);
    play_->add(*playFace_.box);
    play_->signal_clicked().connect([this] {
      if (entry_) actions_.play(*entry_);
    });
    playRow->pack_start(*play_, true, true);
    favorite_ = Gtk::make_managed<FavoriteButton>([this] {
      if (entry_) actions_.toggleFavorite(*entry_);
    });
    playRow->pack_start(*favorite_, false, false);
    content_->pack_start(*playRow, false, false);

    // Print, the done mark and restart.
    auto* actionsRow = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    actionsRow->set_homogeneous(false);
    printFace_ = iconLabel(20, 2, Gtk::ORIENTATION_VERTICAL);
    printFace_.label->set_text(m.printPrint());
    print_ = outlinedButton(*printFace_.box, "card-print");
    print_->set_tooltip_text(m.printPrint());
    print_->signal_clicked().connect([this] {
      if (entry_) actions_.state().print(*entry_).detach();
    });
    doneFace_ = iconLabel(20, 2, Gtk::ORIENTATION_VERTICAL);
    done_ = outlinedButton(*doneFace_.box, "card-done");
    done_->signal_clicked().connect([this] {
      if (entry_) actions_.state().markDone(*entry_).detach();
    });
    doneStyle_ = Gtk::CssProvider::create();
    done_->get_style_context()->add_provider(doneStyle_,
                                             GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 2);
    auto* pair = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    pair->set_homogeneous(true);
    pair->pack_start(*print_, true, true);
    pair->pack_start(*done_, true, true);
    actionsRow->pack_start(*pair, true, true);
    restartIcon_ = Gtk::make_managed<Gtk::Image>();
    restart_ = outlinedButton(*restartIcon_, "card-restart");
    restart_->get_style_context()->add_class("quillet-card-icon-button");
    restart_->signal_clicked().connect([this] {
      if (entry_) actions_.state().restart(*entry_).detach();
    });
    actionsRow->pack_start(*restart_, false, false);
    content_->pack_start(*actionsRow, false, false);

    signal_theme_changed().connect(sigc::track_obj([this] { paint(); }, *this));
    show_all();
    for (Gtk::Widget* w : std::initializer_list<Gtk::Widget*>{none_, content_, bylineLink_}) {
      w->set_no_show_all(true);
    }
    for (Pill* pill : pill_) pill->set_no_show_all(true);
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
    const AppLocalizations& m = L10n::current();

    preview_->set(puzzle);
    for (std::size_t i = 0; i < pill_.size(); ++i) {
      const bool shown = i < f.compactPills.size();
      if (shown) pill_[i]->set(f.compactPills[i].text, toneColor(f.compactPills[i].tone));
      pill_[i]->set_visible(shown);
    }
    title_->set_text(entry->title.empty() ? m.solverUntitled() : entry->title);
    byline_->set_text(f.compactByline);
    bylineLink_->set_visible(!f.compactByline.empty());
    community_->set(model.community(*entry));
    communityLine_->set_text(communityLine(model, *entry));
    yourStars_->set(f.yourStars);

    playFace_.label->set_text(f.playLabel);
    play_->set_sensitive(f.canPlay);
    play_->set_tooltip_text(f.playTooltip);
    favorite_->set(model.isFavorite(*entry));
    print_->set_sensitive(!state.printing);
    doneFace_.label->set_text(f.compactDoneLabel);
    done_->set_tooltip_text(f.compactDoneLabel);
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
  void info() {
    if (entry_) actions_.showInfo(*entry_);
  }

  void paint() {
    const ThemeColors& c = themeColors();
    const Palette& p = c.dark ? Palette::dark() : Palette::light();
    auto px = [](double size, double cap) {
      return std::to_string(
                 std::lround(std::min(TextScaling::app(platformTextScale(), size), size * cap))) +
             "px";
    };
    setGlyph(*playFace_.icon, icons::playArrow, 20, c.onPrimary);
    playStyle_->load_from_data(
        "button { padding-top: 14px; padding-bottom: 14px; }"
        " button label { font-size: " +
        px(15, 1.3) + "; font-weight: 700; }");
    const std::string small =
        "button { padding: 10px 4px; } button label { font-size: " + px(12, 1.3) + "; }";
    setGlyph(*printFace_.icon, "print", 20, c.primary);
    setGlyph(*restartIcon_, icons::restart, 20, facts_.restartable ? c.primary : c.outline);
    if (facts_.done) {
      setGlyph(*doneFace_.icon, icons::undo, 20, c.primary);
      doneStyle_->load_from_data(small);
    } else {
      const std::string green = color::hex(p.success);
      setGlyph(*doneFace_.icon, "check_circle-fill", 20, rgba(p.success));
      doneStyle_->load_from_data(small + " button { border: 1.5px solid " + green +
                                 "; color: " + green + "; }");
    }
    if (!printStyle_) {
      printStyle_ = Gtk::CssProvider::create();
      print_->get_style_context()->add_provider(printStyle_,
                                                GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 2);
    }
    printStyle_->load_from_data(small);
  }

  HomePageActions& actions_;
  std::optional<Entry> entry_;
  CardFacts facts_;
  Gtk::Label* none_;
  Gtk::Box* content_;
  PreviewSlot* preview_;
  std::array<Pill*, 2> pill_{};
  Gtk::Label* title_;
  Gtk::Label* byline_;
  Gtk::Widget* bylineLink_;
  CommunityStarsSlot* community_;
  Gtk::Label* communityLine_;
  YourStarsSlot* yourStars_;
  Gtk::Button* play_;
  IconLabel playFace_;
  Glib::RefPtr<Gtk::CssProvider> playStyle_;
  FavoriteButton* favorite_;
  Gtk::Button* print_;
  IconLabel printFace_;
  Glib::RefPtr<Gtk::CssProvider> printStyle_;
  Gtk::Button* done_;
  IconLabel doneFace_;
  Glib::RefPtr<Gtk::CssProvider> doneStyle_;
  Gtk::Button* restart_;
  Gtk::Image* restartIcon_;
};

}  // namespace

CompactCard::CompactCard(HomePageActions& actions)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), actions_(actions) {
  set_name("compact-card");
  auto* first = Gtk::make_managed<CompactFace>(actions);
  auto* second = Gtk::make_managed<CompactFace>(actions);
  fader_ = Gtk::make_managed<home_card::CardFader>(*first, *second);
  pack_start(*fader_, true, true);
  refresh();
}

void CompactCard::refresh() {
  set_size_request(-1,
                   static_cast<int>(std::lround(home_model::compactCardHeight(cardTextScale()))));
  fader_->present(actions_.model().current());
}

}  // namespace quillet
