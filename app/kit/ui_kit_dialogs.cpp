// The kit's dialogs and closing a page or dialog from inside it.
#include <gtkmm/button.h>
#include <gtkmm/buttonbox.h>
#include <gtkmm/stylecontext.h>

#include <algorithm>

#include "kit/dialog_fit.hpp"
#include "kit/run_dialog.hpp"
#include "kit/ui_kit.hpp"
#include "kit/wrapped_label.hpp"
#include "l10n/l10n.hpp"
#include "shell/back_nav.hpp"
#include "theme/ui_theme.hpp"

namespace quillet {

namespace {

// The dialog's body width: 460, less where the window is too narrow for it.
int bodyWidth(Gtk::Window& parent) {
  int width = parent.get_allocated_width();
  if (width <= 1) {
    int height = 0;
    parent.get_size(width, height);
  }
  auto inset = Widths::dialogInset(width);
  return std::max(160, std::min(460, width - inset.left - inset.right - 48));
}

Gtk::Label* bodyLabel(const std::string& text, int width) {
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  label->set_line_wrap(true);
  label->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  label->set_xalign(0);
  label->set_size_request(width, -1);
  label->set_max_width_chars(1);
  label->get_style_context()->add_class("quillet-dialog-body");
  return label;
}

void prepare(Gtk::Dialog& dialog, Gtk::Window& parent) {
  makeModalOver(dialog, parent);
  auto* area = dialog.get_content_area();
  area->set_spacing(0);
  area->set_margin_start(24);
  area->set_margin_end(24);
  area->set_margin_top(24);
  area->set_margin_bottom(8);
}

// A stacked button's wrapped label, always as wide as the room inside the button, and as
// high as its lines are at that width.
class StackedLabel : public Gtk::Label {
 public:
  StackedLabel(const Gtk::Label& like, int width) : width_(width) {
    set_label(like.get_label());
    set_use_underline(like.get_use_underline());
    set_line_wrap(true);
    set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
    set_justify(Gtk::JUSTIFY_CENTER);
    set_max_width_chars(1);
  }

 protected:
  Gtk::SizeRequestMode get_request_mode_vfunc() const override {
    return Gtk::SIZE_REQUEST_CONSTANT_SIZE;
  }
  void get_preferred_width_vfunc(int& minimum, int& natural) const override {
    minimum = natural = width_;
  }
  void get_preferred_height_vfunc(int& minimum, int& natural) const override {
    Gtk::Label::get_preferred_height_for_width_vfunc(width_, minimum, natural);
  }

 private:
  int width_;
};

// The most a dialog's content shows before it scrolls, and the least it is given when the
// window is short.
constexpr int kMostScrolled = 480;
constexpr int kLeastScrolled = 96;

}  // namespace

void fitDialogHeight(Gtk::Dialog& dialog, Gtk::ScrolledWindow& scroller, int least, int most) {
  Gtk::Window* parent = dialog.get_transient_for();
  if (!parent) return;
  int width = parent->get_allocated_width();
  int height = parent->get_allocated_height();
  if (width <= 1 || height <= 1) parent->get_size(width, height);
  const auto inset = Widths::dialogInset(width);
  // What the dialog needs besides the scrolled part: its height at its width with that part
  // shut to a pixel.
  scroller.set_max_content_height(1);
  int minimum = 0, dialogWidth = 0, rest = 0;
  dialog.get_preferred_width(minimum, dialogWidth);
  dialog.get_preferred_height_for_width(dialogWidth, minimum, rest);
  const int room = height - inset.top - inset.bottom - rest;
  const int limit = std::clamp(room, least, std::max(least, most));
  scroller.set_max_content_height(limit);
}

void makeModalOver(Gtk::Dialog& dialog, Gtk::Window& parent) {
  dialog.set_transient_for(parent);
  dialog.set_modal(true);
  dialog.set_resizable(false);
  dialog.set_skip_taskbar_hint(true);
  dialog.set_position(Gtk::WIN_POS_CENTER_ON_PARENT);
  dialog.get_style_context()->add_class("quillet-dialog");
}

KitDialog::KitDialog(Gtk::Window& parent, const Options& options) {
  prepare(*this, parent);
  set_title(options.title);
  auto* area = get_content_area();
  width_ = std::min(options.width, bodyWidth(parent));

  Gtk::Widget* picture = options.picture;
  if (!picture && !options.icon.empty()) {
    auto* icon = Gtk::make_managed<Gtk::Image>();
    if (auto pixbuf = glyphPixbuf(options.icon, 34, themeColors().secondary)) icon->set(pixbuf);
    picture = icon;
  }
  if (picture) {
    picture->set_halign(Gtk::ALIGN_CENTER);
    picture->set_margin_bottom(16);
    area->pack_start(*picture, false, false);
  }

  // A dialog without a title starts with its content.
  if (!options.title.empty()) {
    auto* title = Gtk::make_managed<Gtk::Label>(options.title);
    title->set_line_wrap(true);
    // A word longer than the dialog is wide (a compound in a long language, enlarged text)
    // breaks too.
    title->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
    title->set_justify(Gtk::JUSTIFY_CENTER);
    title->set_max_width_chars(1);
    title->set_size_request(width_, -1);
    title->set_margin_bottom(16);
    title->get_style_context()->add_class("quillet-dialog-title");
    area->pack_start(*title, false, false);
  }

  scroller_ = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroller_->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller_->set_propagate_natural_height(true);
  scroller_->set_max_content_height(kMostScrolled);
  // Always as wide as the dialog's body, and as high as its wrapped texts are at that width.
  content_ = Gtk::make_managed<WidthColumn>(width_);
  scroller_->add(*content_);
  // Once the scroller and its content are laid out, the children have their places and
  // the visible part its height: the revealed child is scrolled to there and then, so that
  // the frame painted next already shows it (a later scroll would first paint it cut off).
  // A child revealed before the dialog is on screen has no place yet: it is scrolled to
  // when the scroller is mapped.
  scroller_->signal_size_allocate().connect([this](Gtk::Allocation&) { scrollToRevealed(); }, true);
  scroller_->signal_map().connect([this] { scrollToRevealed(); }, true);
  area->pack_start(*scroller_, true, true);
  area->show_all();
}

void KitDialog::reveal(Gtk::Widget& child) {
  revealed_ = Watched<Gtk::Widget>(child);
  revealedAt_.reset();
  scroller_->queue_resize();
}

void KitDialog::scrollToRevealed() {
  Gtk::Widget* child = revealed_.get();
  if (!child || !child->get_visible() || !child->get_realized()) return;
  int x = 0;
  int y = 0;
  if (!child->translate_coordinates(*content_, 0, 0, x, y)) return;
  const auto adjustment = scroller_->get_vadjustment();
  const double page = adjustment->get_page_size();
  const double bottom = y + child->get_allocated_height();
  if (page <= 0) return;
  const Placement placement{y, child->get_allocated_height(), page};
  if (placement == revealedAt_) return;
  revealedAt_ = placement;
  if (bottom > adjustment->get_value() + page) {
    adjustment->set_value(std::min(bottom, adjustment->get_upper()) - page);
  } else if (y < adjustment->get_value()) {
    adjustment->set_value(y);
  }
}

Gtk::Button& KitDialog::addAction(const std::string& label, int response, bool filled) {
  auto* button = add_button(label, response);
  auto style = button->get_style_context();
  style->add_class(filled ? "quillet-filled-button" : "quillet-text-button");
  if (filled) style->add_class("suggested-action");
  if (auto* actions = button->get_parent()) {
    actions->set_margin_end(16);
    actions->set_margin_bottom(16);
    actions->set_margin_top(8);
    actions_ = dynamic_cast<Gtk::ButtonBox*>(actions);
  }
  // A dialog that shows other buttons in another view (a key's check after the key) fits
  // the row again for them.
  button->property_visible().signal_changed().connect([this] {
    if (get_visible()) fitActions();
  });
  return *button;
}

void KitDialog::on_show() {
  fitActions();
  fitDialogHeight(*this, *scroller_, kLeastScrolled, kMostScrolled);
  Gtk::Dialog::on_show();
}

void KitDialog::fitActions() {
  if (!actions_) return;
  // The row of buttons (its margins included) lies inside the body's margins, as wide as
  // the body at most.
  int minimum = 0, row = 0;
  auto rowWidth = [&] {
    actions_->get_preferred_width(minimum, row);
    return row;
  };
  if (rowWidth() <= width_) return;
  const auto buttons = actions_->get_children();
  for (Gtk::Widget* button : buttons) actions_->set_child_non_homogeneous(*button, true);
  if (rowWidth() <= width_) return;
  // Stacked, each button takes the body's width.
  actions_->set_orientation(Gtk::ORIENTATION_VERTICAL);
  actions_->set_spacing(8);
  actions_->set_margin_start(0);
  actions_->set_margin_end(0);
  for (Gtk::Widget* button : buttons) {
    int natural = 0;
    button->get_preferred_width(minimum, natural);
    // A stacked box gives each button its own width, which for a wrapping label would be
    // that of a letter or two.
    button->set_size_request(width_, -1);
    auto* asButton = dynamic_cast<Gtk::Button*>(button);
    auto* label = asButton ? dynamic_cast<Gtk::Label*>(asButton->get_child()) : nullptr;
    if (natural <= width_ || !label) continue;
    int labelNatural = 0;
    label->get_preferred_width(minimum, labelNatural);
    // The box asks for the buttons' heights without a width, which a wrapping label
    // answers for a letter's width: the button gets a label that answers for the width
    // it has inside the button.
    auto* wrapped =
        Gtk::make_managed<StackedLabel>(*label, std::max(1, width_ - (natural - labelNatural)));
    dropChild(*asButton, *label);
    asButton->add(*wrapped);
    wrapped->show();
  }
}

ConfirmDialog::ConfirmDialog(Gtk::Window& parent, const Options& options)
    : KitDialog(parent, {options.icon, options.title, 460}) {
  auto* body = bodyLabel(options.body, contentWidth());
  content().pack_start(*body, false, false);
  body->show();
  cancel_ = &addAction(options.cancelLabel ? *options.cancelLabel : L10n::current().commonCancel(),
                       Gtk::RESPONSE_CANCEL, false);
  confirm_ = &addAction(options.confirmLabel, Gtk::RESPONSE_OK, true);
  set_default_response(Gtk::RESPONSE_OK);
}

ConfirmDialog& ConfirmDialog::ask(Gtk::Window& parent, const Options& options,
                                  std::function<void(bool)> done) {
  auto dialog = std::make_unique<ConfirmDialog>(parent, options);
  ConfirmDialog& shown = *dialog;
  auto read = [](ConfirmDialog&, int response) { return response == Gtk::RESPONSE_OK; };
  detach(runDialog(std::move(dialog), read), std::move(done));
  return shown;
}

ProgressDialog::ProgressDialog(Gtk::Window& parent, const std::string& message) {
  prepare(*this, parent);
  set_decorated(false);
  auto* area = get_content_area();
  area->set_margin_bottom(24);
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 16);
  row->pack_start(*Gtk::make_managed<Spinner>(24), false, false);
  auto* label = bodyLabel(message, bodyWidth(parent) - 40);
  label->set_valign(Gtk::ALIGN_CENTER);
  row->pack_start(*label, true, true);
  area->pack_start(*row, false, false);
  area->show_all();
}

void closeOwnRoute(Gtk::Widget& widget) {
  if (auto* dialog = dynamic_cast<Gtk::Dialog*>(widget.get_toplevel())) {
    if (dialog->get_visible()) dialog->response(Gtk::RESPONSE_DELETE_EVENT);
    return;
  }
  Navigator* navigator = Navigator::of(widget);
  if (!navigator) return;
  auto route = navigator->routeOf(widget);
  if (!route || !route->isActive()) return;
  if (route->isCurrent()) {
    navigator->pop();
  } else {
    navigator->removeRoute(*route);
  }
}

}  // namespace quillet
