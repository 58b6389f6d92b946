/*
 * Builds the bar at the top of the home page: logo, title, count line and a row of buttons, with a
 * progress bar in the wide form only. The form is chosen at construction. update takes new counts
 * and button specs, keeps the existing buttons while their names and order are unchanged, and then
 * lays out again for the last known width. layoutFor turns that width into choices by asking
 * home_model: the wide form switches between labels and icons and shows or hides the progress bar,
 * while the compact form always uses icons and drops optional buttons.
 */
#include "home/page/home_header.hpp"

#include <pangomm/attrlist.h>

#include <algorithm>

#include "about/quillet_logo.hpp"
#include "home/model/header_rules.hpp"
#include "kit/ui_kit.hpp"
#include "l10n/l10n.hpp"

namespace quillet {

namespace {

// Made at the first call and kept, so no colour is parsed while the program is still loading.
const Gdk::RGBA& white() {
  static const Gdk::RGBA color("#FFFFFF");
  return color;
}

// Padding of the wide header at each side.
constexpr int wideSide = 24;

void addClass(Gtk::Widget& widget, const char* name) {
  widget.get_style_context()->add_class(name);
}

}  // namespace

HeaderButton::HeaderButton(const HeaderButtonSpec& spec) {
  // A custom icon takes the place of both glyphs; small_ and large_ are then null, which is why
  // the code below tests them before use.
  Gtk::Widget* custom = spec.customIcon ? spec.customIcon() : nullptr;
  if (!custom) {
    small_ = glyph(spec.icon, 20, white());
    large_ = glyph(spec.icon, 22, white());
    icon_ = spec.icon;
  }
  set_relief(Gtk::RELIEF_NONE);
  set_valign(Gtk::ALIGN_CENTER);
  set_margin_start(8);
  addClass(*this, "home-header-button");
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  label_ = Gtk::make_managed<Gtk::Label>();
  label_->get_style_context()->add_class("home-header-label");
  if (custom) {
    custom->set_valign(Gtk::ALIGN_CENTER);
    box->pack_start(*custom, false, false);
    custom->show();
  } else {
    box->pack_start(*small_, false, false);
    box->pack_start(*large_, false, false);
  }
  box->pack_start(*label_, false, false);
  // Which of them show is the header's choice (setIconOnly): a window shown again with all
  // it holds keeps that choice.
  for (Gtk::Widget* part : {static_cast<Gtk::Widget*>(small_), static_cast<Gtk::Widget*>(large_),
                            static_cast<Gtk::Widget*>(label_)}) {
    if (part) part->set_no_show_all(true);
  }
  // So is whether the button shows at all (the compact header leaves some out).
  set_no_show_all(true);
  add(*box);
  // show_all passes over this button and all it holds, so the box is shown by hand, as the custom
  // icon was above. The glyphs and the label get their visibility from setIconOnly.
  box->show();
  signal_clicked().connect([this] {
    // The action may rebuild the header: it runs on a copy.
    if (auto action = action_) action();
  });
  // Fills in the text, tooltip and action before the first form is set; the header then picks the
  // real form right after making the button.
  update(spec);
  setIconOnly(false);
}

void HeaderButton::update(const HeaderButtonSpec& spec) {
  set_name(spec.name);
  // The two glyphs are made together, so testing one covers both. A button with a custom icon
  // keeps it whatever spec.icon says.
  if (small_ && spec.icon != icon_) {
    // Another glyph for the same button (the TV button while a TV shows the party).
    small_->set(glyphPixbuf(spec.icon, 20, white()));
    large_->set(glyphPixbuf(spec.icon, 22, white()));
    icon_ = spec.icon;
  }
  label_->set_text(spec.label);
  tooltip_ = spec.tooltip.empty() ? spec.label : spec.tooltip;
  action_ = spec.onPressed;
  needsRoom_ = spec.needsRoom;
  tv_ = spec.tv;
  // A spec without an action leaves the button greyed out.
  set_sensitive(static_cast<bool>(action_));
  // With the label showing, the tooltip is only stored; setIconOnly puts it up when the label
  // goes.
  if (iconOnly_) set_tooltip_text(tooltip_);
}

// Swaps the small glyph and label for the large glyph alone. A custom icon shows in both forms,
// and the tooltip stands in for the hidden label.
void HeaderButton::setIconOnly(bool iconOnly) {
  iconOnly_ = iconOnly;
  if (small_) small_->set_visible(!iconOnly);
  label_->set_visible(!iconOnly);
  if (large_) large_->set_visible(iconOnly);
  if (iconOnly) {
    set_tooltip_text(tooltip_);
    get_style_context()->add_class("icon-only");
  } else {
    set_has_tooltip(false);
    get_style_context()->remove_class("icon-only");
  }
}

HomeHeader::HomeHeader(bool compact) : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 0), compact_(compact) {
  set_name(compact ? "home-compact-header" : "home-header");
  addClass(*this, "home-header");
  if (compact) addClass(*this, "compact");

  auto* logo = Gtk::make_managed<QuilletLogo>(compact ? 32 : 40);
  logo->set_valign(Gtk::ALIGN_CENTER);
  pack_start(*logo, false, false);

  auto* titles = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  titles->set_valign(Gtk::ALIGN_CENTER);
  titles->set_margin_start(compact ? 8 : 16);
  if (compact) {
    // The compact form leaves title_ unset; layoutFor returns from its compact branch before it
    // would measure it.
    compactTitle_ = Gtk::make_managed<OneLine>("QUILLET", Gtk::ALIGN_START);
    addClass(*compactTitle_, "home-title");
    titles->pack_start(*compactTitle_, false, false);
  } else {
    title_ = Gtk::make_managed<Gtk::Label>("QUILLET");
    title_->set_xalign(0);
    addClass(*title_, "home-title");
    titles->pack_start(*title_, false, false);
  }
  countLabel_ = Gtk::make_managed<Gtk::Label>();
  countLabel_->set_name("home-count-line");
  countLabel_->set_xalign(0);
  countLabel_->set_ellipsize(Pango::ELLIPSIZE_END);
  countLabel_->set_single_line_mode(true);
  addClass(*countLabel_, "home-count");
  titles->pack_start(*countLabel_, false, false);
  // Expands and fills, so the titles take the spare width and push what follows to the end of the
  // bar.
  pack_start(*titles, true, true);

  if (!compact) {
    progress_ = Gtk::make_managed<Gtk::ProgressBar>();
    progress_->set_name("home-progress");
    progress_->set_size_request(180, -1);
    progress_->set_valign(Gtk::ALIGN_CENTER);
    progress_->set_margin_start(24);
    // Keeps show_all from revealing the bar; layoutFor decides when it shows.
    progress_->set_no_show_all(true);
    addClass(*progress_, "home-progress");
    pack_start(*progress_, false, false);
  }

  buttonRow_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
  buttonRow_->set_halign(Gtk::ALIGN_END);
  if (compact) {
    // The compact header's icons take their full width: layoutFor leaves out the buttons
    // that need room before the title runs short, and the title and the count line give
    // way (scaled down, ellipsized) instead of the last icons.
    buttonRow_->set_valign(Gtk::ALIGN_CENTER);
    pack_start(*buttonRow_, false, false);
    show_all();
    return;
  }
  // The labelled buttons never hold the window wider: when they do not fit they turn into
  // icons (layoutFor), and until then what does not fit is cut off.
  auto* room = Gtk::make_managed<Gtk::ScrolledWindow>();
  // With the external policy no scrollbar appears and the row's full width is not forced on the
  // window; the natural width passed on below still asks for all of it.
  room->set_policy(Gtk::POLICY_EXTERNAL, Gtk::POLICY_NEVER);
  room->set_propagate_natural_width(true);
  room->set_propagate_natural_height(true);
  room->set_shadow_type(Gtk::SHADOW_NONE);
  room->set_valign(Gtk::ALIGN_CENTER);
  room->set_margin_start(16);
  room->add(*buttonRow_);
  pack_start(*room, false, false);
  show_all();
}

void HomeHeader::update(int total, int done, const std::vector<HeaderButtonSpec>& specs,
                        std::optional<int> hostRows) {
  total_ = total;
  done_ = done;
  // A host's row count marks the guest's view. It changes the count line and is weighed in
  // layoutFor, while the fraction still comes from total and done.
  guest_ = hostRows.has_value();
  count_ = hostRows ? L10n::current().homeHostLibraryCount(*hostRows)
                    : home_model::countLine(total, done);
  countLabel_->set_text(count_);
  // The cast comes before the division, which would otherwise give whole numbers: 30 of 120 is
  // 0.25. An empty library gives 0 rather than a division by zero.
  if (progress_) progress_->set_fraction(total > 0 ? static_cast<double>(done) / total : 0);

  std::vector<std::string> names;
  for (const HeaderButtonSpec& spec : specs) names.push_back(spec.name);
  // Order counts as well: the same buttons in another order are rebuilt.
  if (names != names_) {
    for (HeaderButton* button : buttons_) dropChild(*buttonRow_, *button);
    buttons_.clear();
    for (const HeaderButtonSpec& spec : specs) {
      auto* button = Gtk::make_managed<HeaderButton>(spec);
      // New buttons start in the form last chosen.
      button->setIconOnly(compact_ || iconOnly_);
      buttonRow_->pack_start(*button, false, false);
      // Needed because the button opts out of show_all.
      button->show();
      buttons_.push_back(button);
    }
    names_ = std::move(names);
  } else {
    // Equal names mean equal counts, and names_ and buttons_ change together, so each index fits
    // both lists.
    for (std::size_t i = 0; i < specs.size(); ++i) buttons_[i]->update(specs[i]);
  }
  // New labels may need more or less room than the old ones, so the choice of form is made again.
  if (width_ > 0) layoutFor(width_);
}

// Measures text in the widget's styled font without asking the widget for its size, so a label
// that is hidden now can be measured too.
double HomeHeader::textWidth(Gtk::Widget& styled, const std::string& text,
                             double letterSpacing) const {
  auto layout = styled.create_pango_layout(text);
  layout->set_font_description(styled.get_style_context()->get_font());
  if (letterSpacing > 0) {
    Pango::AttrList attributes;
    // Pango takes the spacing in its own units, 1024 to a pixel: 0.2 becomes 204 after the cast.
    auto spacing =
        Pango::Attribute::create_attr_letter_spacing(static_cast<int>(letterSpacing * PANGO_SCALE));
    attributes.insert(spacing);
    layout->set_attributes(attributes);
  }
  int width = 0, height = 0;
  layout->get_pixel_size(width, height);
  return width;
}

void HomeHeader::layoutFor(int width) {
  width_ = width;
  if (compact_) {
    iconOnly_ = true;
    // The party, add-puzzles, settings and support buttons always stay; the TV button goes
    // before the stats button when the room runs out.
    const auto fixed = std::count_if(buttons_.begin(), buttons_.end(), [](HeaderButton* button) {
      return !button->needsRoom() && !button->tv();
    });
    const bool hasTv = std::any_of(buttons_.begin(), buttons_.end(),
                                   [](HeaderButton* button) { return button->tv(); });
    // The TV button is settled first, since the answer for the buttons that need room depends on
    // whether it takes a place. Without a TV button tvRoom is false and takes none.
    const bool tvRoom = hasTv && home_model::compactTvShown(width, static_cast<int>(fixed));
    const bool room = home_model::compactStatsShown(width, static_cast<int>(fixed), tvRoom);
    for (HeaderButton* button : buttons_) {
      if (!button->iconOnly()) button->setIconOnly(true);
      // The TV rule comes first, so a button marked both ways follows tvRoom alone.
      const bool shown = button->tv() ? tvRoom : (!button->needsRoom() || room);
      if (button->get_visible() != shown) button->set_visible(shown);
    }
    return;
  }
  // A width of 1000 leaves 952 between the two paddings.
  const double available = width - 2 * wideSide;
  std::vector<double> labels;
  for (HeaderButton* button : buttons_) {
    // Labels are measured even while only icons show; that is how the header finds there is room
    // for them again.
    labels.push_back(textWidth(button->label(), button->label().get_text(), 0));
  }
  const double reserve = home_model::titleReserve(textWidth(*title_, "QUILLET", 0.2));
  const double labeled = home_model::labeledWidth(labels);
  const bool iconOnly = home_model::headerIconOnly(reserve, labeled, available);
  for (HeaderButton* button : buttons_) {
    if (button->iconOnly() != iconOnly) button->setIconOnly(iconOnly);
  }
  iconOnly_ = iconOnly;
  // Comes after the choice of form because it depends on it.
  const bool progress =
      home_model::headerProgressShown(total_, width, guest_, iconOnly, reserve, labeled, available);
  if (progress_->get_visible() != progress) progress_->set_visible(progress);
}

}  // namespace quillet
