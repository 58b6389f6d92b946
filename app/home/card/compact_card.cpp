/*
 * Lays out one library entry in stacked rows and refills the same widgets whenever an entry is
 * shown. The card creates two such faces and its base class fades between them, so each face owns
 * a full set of widgets, buttons and style sheets. Widgets are built once in the face's
 * constructor; showEntry then copies the facts the base class keeps into them and ends in paint,
 * which also runs on its own when the theme changes. Only the top row may shrink, so the rows
 * below it keep their height when text grows.
 */
#include "home/card/compact_card.hpp"

#include <gtkmm/cssprovider.h>
#include <gtkmm/gesturemultipress.h>
#include <gtkmm/stylecontext.h>

#include <cmath>
#include <functional>

#include "game/dialogs/dialog_parts.hpp"
#include "home/list/list_views.hpp"
#include "home/model/home_layout.hpp"
#include "home/page/home_page_actions.hpp"
#include "kit/wrap_box.hpp"
#include "l10n/l10n.hpp"
#include "theme/text_scaling.hpp"
#include "theme/ui_theme.hpp"

namespace quillet {

namespace {

using namespace home_card;

class CompactFace : public EntryFace {
 public:
  explicit CompactFace(HomePageActions& actions)
      : EntryFace(actions, Gtk::ORIENTATION_VERTICAL, 8, 16, true) {
    set_name("compact-card-face");
    const AppLocalizations& m = L10n::current();

    // The preview beside the pills, the title and the byline, in the free height.
    auto* top = Gtk::make_managed<ClipColumn>(0);
    top->set_name("card-top");
    auto* topRow = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 16);
    // A 92 pixel square; without a grid, a sheet 76 wide with a 40 pixel glyph and no "PDF only"
    // text.
    preview_ = Gtk::make_managed<PreviewSlot>(92, 76, 40, false);
    topRow->pack_start(*preview_, false, false);
    auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
    // The pills keep their natural size: where enlarged text makes them wider than the
    // column, the second goes onto a line of its own.
    auto* pills = Gtk::make_managed<WrapBox>(8, 4);
    pills->set_name("card-pills");
    // The loop variable is a reference to the pointer, so the assignment fills the array itself.
    for (Pill*& pill : pill_) {
      pill = Gtk::make_managed<Pill>();
      pills->append(*pill);
    }
    column->pack_start(*pills, false, false);
    title_ = lookLabel("", TextLook(20, 700, std::nullopt, std::nullopt, 1.15));
    title_->set_name("card-title");
    title_->set_line_wrap(true);
    title_->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
    // The two-line limit works only together with wrapping and ellipsizing: a longer title ends in
    // an ellipsis on its second line.
    title_->set_lines(2);
    title_->set_ellipsize(Pango::ELLIPSIZE_END);
    // Keeps a long title from asking for its full width and widening the card; the label still
    // fills the width the column gives it.
    title_->set_max_width_chars(1);
    title_->set_margin_top(8);
    column->pack_start(*Gtk::make_managed<InfoLink>(*title_, [this] { info(); }), false, false);
    byline_ = lookLabel("", TextLook(13));
    byline_->set_name("card-byline");
    byline_->get_style_context()->add_class("quillet-secondary");
    byline_->set_ellipsize(Pango::ELLIPSIZE_END);
    byline_->set_max_width_chars(1);
    byline_->set_margin_top(4);
    // Kept as a member because the link is hidden as a whole, so that an empty byline leaves
    // neither a margin nor a spot that can be clicked.
    bylineLink_ = Gtk::make_managed<InfoLink>(*byline_, [this] { info(); });
    column->pack_start(*bylineLink_, false, false);
    topRow->pack_start(*column, true, true);
    top->pack_start(*topRow, false, false);
    // The one row of the face that expands. Since a ClipColumn asks for no height, it gets what
    // the rows below leave over and cuts off the rest.
    content_->pack_start(*top, true, true);

    // The community stars, their line and the user's stars.
    auto* stars = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    community_ = Gtk::make_managed<CommunityStarsSlot>(22);
    stars->pack_start(*community_, false, false);
    // The card's height holds one line here: where the line does not fit beside the stars
    // (a narrow window, large text), it takes its shorter form.
    communityLine_ = Gtk::make_managed<home_list::ShortenedLabel>();
    communityLine_->set_name("card-community-line");
    communityLine_->set_max_width_chars(1);
    TextStyles::caption(*communityLine_);
    stars->pack_start(*communityLine_, true, true);
    yourStars_ = Gtk::make_managed<YourStarsSlot>([this] { info(); }, true);
    stars->pack_start(*yourStars_, false, false);
    content_->pack_start(*stars, false, false);

    // Play and the favourite button.
    auto* playRow = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    playStyle_ = Gtk::CssProvider::create();
    // The added 2 lets this sheet win over rules installed at plain application priority.
    buttons_.play->get_style_context()->add_provider(playStyle_,
                                                     GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 2);
    playRow->pack_start(*buttons_.play, true, true);
    // The face holds the reference because a GTK 3 widget does not own its gestures: without it
    // the gesture would be gone after the constructor. A face without an entry ignores the press.
    whyNoPlay_ = sayWhyNoPlay(*playRow, *buttons_.play, [this] {
      if (entry_) actions_.play(*entry_);
    });
    playRow->pack_start(*buttons_.favorite, false, false);
    content_->pack_start(*playRow, false, false);

    // Print, the done mark and restart.
    auto* actionsRow = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    buttons_.printFace.label->set_text(m.printPrint());
    buttons_.print->set_tooltip_text(m.printPrint());
    printStyle_ = Gtk::CssProvider::create();
    buttons_.print->get_style_context()->add_provider(printStyle_,
                                                      GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 2);
    auto* pair = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    // Print and the done mark share their width equally whatever their labels; Restart stays
    // outside the pair and keeps its natural width.
    pair->set_homogeneous(true);
    pair->pack_start(*buttons_.print, true, true);
    pair->pack_start(*buttons_.done, true, true);
    actionsRow->pack_start(*pair, true, true);
    actionsRow->pack_start(*buttons_.restart, false, false);
    content_->pack_start(*actionsRow, false, false);

    // track_obj ties the connection to the face, so a theme change after the face is destroyed
    // does not call into it.
    signal_theme_changed().connect(sigc::track_obj([this] { paint(); }, *this));
    show_all();
    // Has to follow show_all, which would otherwise skip these widgets along with their children.
    // From here on a show_all further up leaves their visibility alone, so what was hidden on
    // purpose stays hidden.
    for (Gtk::Widget* w : std::initializer_list<Gtk::Widget*>{none_, content_, bylineLink_}) {
      w->set_no_show_all(true);
    }
    for (Pill* pill : pill_) pill->set_no_show_all(true);
  }

  // Relies on facts_ already describing `entry`: the pills, byline, stars and done label come from
  // there, the rest from the entry and the model.
  void showEntry(const Entry& entry, const std::optional<PuzFile>& puzzle,
                 const home_model::LibraryModel& model) override {
    const CardFacts& f = facts_;
    const AppLocalizations& m = L10n::current();
    preview_->set(puzzle);
    // Two pill widgets serve any number of facts: with one fact the second pill is hidden, and a
    // third fact would not be shown.
    for (std::size_t i = 0; i < pill_.size(); ++i) {
      const bool shown = i < f.compactPills.size();
      if (shown) pill_[i]->set(f.compactPills[i].text, toneColor(f.compactPills[i].tone));
      pill_[i]->set_visible(shown);
    }
    title_->set_text(entry.title.empty() ? m.solverUntitled() : entry.title);
    byline_->set_text(f.compactByline);
    bylineLink_->set_visible(!f.compactByline.empty());
    community_->set(model.community(entry));
    const auto rated = model.community(entry);
    // Hands over both forms at once, the full line first; the label picks by the width it has. The
    // short form differs for a rated and an unrated entry.
    communityLine_->setTexts(communityLine(model, entry),
                             rated ? m.libraryCommunityLineShort(rated->average, rated->count)
                                   : m.libraryNotRatedShort());
    yourStars_->set(f.yourStars);

    buttons_.show(f, f.compactDoneLabel, model.isFavorite(entry), actions_.state().printing);
    // Comes after show, so this text stands whatever tooltip show gives the button.
    buttons_.done->set_tooltip_text(f.compactDoneLabel);
    // Runs last because the button colours depend on the new facts; it also picks up the current
    // text scale.
    paint();
  }

 private:
  // The glyphs and colours that follow the theme, and the sizes that follow the text scale.
  void paint() {
    // Gives a font size as CSS text, following the text scale but at most 1.3 times the base size.
    // For 15 the cap is 19.5, which rounds to "20px"; for 12 it is 15.6, so "16px".
    auto px = [](double size) {
      return std::to_string(
                 std::lround(std::min(TextScaling::app(platformTextScale(), size), size * 1.3))) +
             "px";
    };
    playStyle_->load_from_data(
        "button { padding-top: 14px; padding-bottom: 14px; } button label { font-size: " + px(15) +
        "; font-weight: 700; }");
    const std::string small =
        "button { padding: 10px 4px; } button label { font-size: " + px(12) + "; }";
    printStyle_->load_from_data(small);
    // The done button gets the same base sheet as Print, but through EntryButtons, which adds its
    // own rules after it.
    buttons_.paint(facts_, small);
  }

  PreviewSlot* preview_;
  std::array<Pill*, 2> pill_{};
  Gtk::Label* title_;
  Gtk::Label* byline_;
  Gtk::Widget* bylineLink_;
  CommunityStarsSlot* community_;
  home_list::ShortenedLabel* communityLine_;
  YourStarsSlot* yourStars_;
  Glib::RefPtr<Gtk::CssProvider> playStyle_;
  Glib::RefPtr<Gtk::CssProvider> printStyle_;
  Glib::RefPtr<Gtk::GestureMultiPress> whyNoPlay_;
};

}  // namespace

// Both faces are managed, so the containers they end up in own them. The closing refresh fills the
// card at once, without waiting for a first change of the state.
CompactCard::CompactCard(HomePageActions& actions)
    : FadingCard(actions, *Gtk::make_managed<CompactFace>(actions),
                 *Gtk::make_managed<CompactFace>(actions), home_model::compactCardHeight) {
  set_name("compact-card");
  refresh();
}

}  // namespace quillet
