/*
 * Builds the two identical faces of the suggestion card and fills them in. A face makes its
 * widgets once, in three columns, and showEntry() then only changes their texts, visibility and
 * colours for the entry at hand. What it shows comes from the entry, the library model, the page
 * state and facts_, which paint() also reads when the theme changes without a new entry. Presses
 * go the other way, through info() or the page's actions.
 */
#include "home/card/suggestion_card.hpp"

#include <gtkmm/cssprovider.h>
#include <gtkmm/gesturemultipress.h>
#include <gtkmm/stylecontext.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "game/dialogs/dialog_parts.hpp"
#include "home/model/home_layout.hpp"
#include "home/page/home_page_actions.hpp"
#include "l10n/l10n.hpp"
#include "theme/text_scaling.hpp"
#include "theme/ui_theme.hpp"

namespace quillet {

namespace {

using namespace home_card;

// The number of pill widgets in a face. showEntry() leaves out any wide pill past this number.
constexpr int kPills = 5;

// The card of one entry, or the one saying that there is nothing to suggest.
class WideFace : public EntryFace {
 public:
  explicit WideFace(HomePageActions& actions)
      : EntryFace(actions, Gtk::ORIENTATION_HORIZONTAL, 20, 20, false) {
    set_name("wide-card-face");
    const AppLocalizations& m = L10n::current();

    // Left: the preview and the community stars.
    auto* left = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);
    // A minimum width only: 168 matches the preview's, so the title starts at the same place
    // whatever the stars need.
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
    // All pills are made up front, so a change of entry never adds or removes widgets in this row.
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
    // The label owns the list it returns, so the italic goes into a copy that keeps the attributes
    // textLine() gave it. The insert takes over the new attribute and the label takes its own
    // reference to the copy, which leaves one reference here to drop.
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
    right->pack_start(*buttons_.play, false, false);
    // The handler looks at entry_ when the press comes, not now, because the face is built before
    // it has an entry and may stand without one.
    whyNoPlay_ = sayWhyNoPlay(*right, *buttons_.play, [this] {
      if (entry_) actions_.play(*entry_);
    });
    auto* printRow = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    printSpinner_ = Gtk::make_managed<Spinner>(18);
    // Keeps the spinner out of the show_all() below, so it stays hidden until showEntry() finds a
    // print running.
    printSpinner_->set_no_show_all(true);
    buttons_.printFace.box->pack_start(*printSpinner_, false, false);
    // Moves the spinner to the front of the button's box, where it takes the icon's place while
    // printing.
    buttons_.printFace.box->reorder_child(*printSpinner_, 0);
    buttons_.printFace.label->set_text(m.homePrintButton());
    buttons_.print->set_tooltip_text(m.homePrintTooltip());
    printRow->pack_start(*buttons_.print, true, true);
    printRow->pack_start(*buttons_.favorite, false, false);
    right->pack_start(*printRow, false, false);
    auto* doneRow = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    doneRow->pack_start(*buttons_.done, true, true);
    doneRow->pack_start(*buttons_.restart, false, false);
    right->pack_start(*doneRow, false, false);
    content_->pack_start(*right, false, false);

    // The lambda holds a bare `this`; tracking the face drops the connection when the face is
    // destroyed, so a later theme change cannot call into it.
    signal_theme_changed().connect(sigc::track_obj([this] { paint(); }, *this));

    // What show() turns on and off stays as it says when the page shows everything.
    show_all();
    // The flag has to come after show_all(): set earlier, it would make that call skip these
    // widgets and everything inside them, and showing one later would reveal an empty box.
    for (Gtk::Widget* w : std::initializer_list<Gtk::Widget*>{
             none_, content_, yourStars_->get_parent(), byline_->get_parent(), notesLink_,
             buttons_.printFace.icon}) {
      w->set_no_show_all(true);
    }
    for (Pill* pill : pill_) pill->set_no_show_all(true);
  }

  // Reads facts_ instead of working them out from `entry`, so facts_ must already describe this
  // same entry when the call comes.
  void showEntry(const Entry& entry, const std::optional<PuzFile>& puzzle,
                 const home_model::LibraryModel& model) override {
    const CardFacts& f = facts_;
    const HomePageState& state = actions_.state();
    preview_->set(puzzle);
    community_->set(model.community(entry));
    // With three wide pills, widgets 0 to 2 get text and colour and are shown, while 3 and 4 are
    // hidden and keep their old text.
    for (int i = 0; i < kPills; ++i) {
      const bool shown = i < static_cast<int>(f.widePills.size());
      if (shown) pill_[i]->set(f.widePills[i].text, toneColor(f.widePills[i].tone));
      pill_[i]->set_visible(shown);
    }
    yourStars_->set(f.yourStars);

    title_->set_text(entry.title.empty() ? L10n::current().solverUntitled() : entry.title);
    byline_->set_text(f.wideByline);
    // Hides the link around the byline, not just the label, so that no empty clickable strip with
    // its margin is left.
    byline_->get_parent()->set_visible(!f.wideByline.empty());
    notes_->set_text(entry.notes);
    notesLink_->set_visible(!entry.notes.empty());

    buttons_.show(f, f.doneLabel, model.isFavorite(entry), state.printing);
    buttons_.done->set_tooltip_text(f.doneTooltip);
    // Icon and spinner swap places: exactly one of them is visible at a time.
    buttons_.printFace.icon->set_visible(!state.printing);
    printSpinner_->set_visible(state.printing);
    // The spinner is stopped as well as hidden, so it does not go on animating unseen.
    if (state.printing) {
      printSpinner_->start();
    } else {
      printSpinner_->stop();
    }
    paint();
  }

 private:
  // A wrapping label of at most `lines` lines in a look.
  static Gtk::Label* textLine(const TextLook& look, int lines, const std::string& name) {
    auto* label = lookLabel("", look);
    label->set_name(name);
    label->set_line_wrap(true);
    label->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
    // GTK keeps to this line limit only when the label both wraps and ellipsizes, so the three
    // settings belong together.
    label->set_lines(lines);
    label->set_ellipsize(Pango::ELLIPSIZE_END);
    // Keeps the label's natural width tiny, so a long title cannot widen the card. The label wraps
    // to the width its column gives it.
    label->set_max_width_chars(1);
    label->set_xalign(0);
    return label;
  }

  // Wraps the label so that pressing it calls info(). The wrapper becomes the label's parent,
  // which is what gets hidden when there is no text.
  Gtk::Widget* link(Gtk::Label& label) {
    return Gtk::make_managed<InfoLink>(label, [this] { info(); });
  }

  // The glyphs and colours that follow the theme and the entry's state.
  void paint() { buttons_.paint(facts_, "button { font-weight: 600; }"); }

  PreviewSlot* preview_;
  CommunityStarsSlot* community_;
  Gtk::Box* pills_;
  std::array<Pill*, kPills> pill_{};
  YourStarsSlot* yourStars_;
  Gtk::Label* title_;
  Gtk::Label* byline_;
  Gtk::Label* notes_;
  Gtk::Widget* notesLink_;
  Spinner* printSpinner_;
  // GTK 3 widgets do not own their gestures: dropping this reference would end the press handling
  // on the Play button.
  Glib::RefPtr<Gtk::GestureMultiPress> whyNoPlay_;
};

}  // namespace

// Two faces of the same kind, because the old entry has to stay visible while the new one fades in
// over it. The height depends on the text scale alone, not on the entry shown.
SuggestionCard::SuggestionCard(HomePageActions& actions)
    : FadingCard(actions, *Gtk::make_managed<WideFace>(actions),
                 *Gtk::make_managed<WideFace>(actions),
                 [](double textScale) { return home_model::wideCardHeight(textScale); }) {
  set_name("suggestion-card");
  refresh();
}

}  // namespace quillet
