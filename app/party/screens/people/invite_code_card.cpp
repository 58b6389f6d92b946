/*
 * Builds the invite card from its own copy of the session's flags and code, then keeps its texts
 * current through refresh(). The constructor decides which widgets exist, and that choice holds
 * for the card's life. Peeking and copying only change flags and call refresh(), which computes
 * the view again and rewrites the label, the big line and the button contents. A successful copy
 * or share also starts a timer that clears its flag. Those timers hold `this`, so they must be cut
 * when the card goes.
 */
#include "party/screens/people/invite_code_card.hpp"

#include <gtkmm/clipboard.h>
#include <gtkmm/stylecontext.h>

#include "kit/ui_kit.hpp"
#include "kit/wrap_box.hpp"
#include "l10n/app_localizations.hpp"
#include "l10n/l10n.hpp"
#include "net/host/host_session.hpp"
#include "party/invite/invite.hpp"
#include "party/screens/people/invite_card_view.hpp"
#include "platform/decimal.hpp"
#include "shell/keep_screen_on.hpp"
#include "theme/text_scaling.hpp"
#include "theme/ui_theme.hpp"

namespace quillet {

namespace {

// Only the font sizes go through `px` and so follow the text scale; letter spacing, padding and
// borders keep their fixed pixel sizes whatever the factor.
std::string inviteSheet(double factor) {
  auto px = [factor](double size) {
    return decimal::fixed(TextScaling::app(factor, size), 2) + "px";
  };
  std::string css;
  css += ".invite-label { font-size: " + px(12) +
         "; font-weight: 800; letter-spacing: 1px; color: #FFFFFF; }\n";
  css += ".invite-code { font-size: " + px(34) +
         "; font-weight: 800; letter-spacing: 4px; color: #FFFFFF; }\n";
  css += ".invite-open { font-size: " + px(20) + "; font-weight: 800; color: #FFFFFF; }\n";
  css += ".invite-note { color: alpha(#FFFFFF, 0.9); }\n";
  css +=
      ".invite-button { color: #FFFFFF; border: 1px solid alpha(#FFFFFF, 0.7); border-radius: "
      "999px; padding: 2px 12px; background: alpha(#FFFFFF, 0.08); }\n";
  return css;
}

void installInviteStyle() {
  // The flag is shared by all cards, so the sheet is installed once per process even though the
  // people dialog makes a new card at each rebuild.
  static bool installed = false;
  if (installed) return;
  installed = true;
  installScaledSheet(inviteSheet);
}

// How long a button reads "copied" after its last successful press.
constexpr unsigned copiedMs = 2000;

void setButton(Gtk::Button& b, std::string_view iconName, const std::string& text) {
  // A GTK button holds a single child, so the old content has to go before the new box is added.
  if (Gtk::Widget* old = b.get_child()) dropChild(b, *old);
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
  auto* image = Gtk::make_managed<Gtk::Image>();
  if (auto pixbuf = glyphPixbuf(iconName, 18, Gdk::RGBA("#FFFFFF"))) image->set(pixbuf);
  box->pack_start(*image, false, false);
  // A long label (enlarged text, a long language) wraps inside the card.
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  label->set_line_wrap(true);
  label->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  label->set_justify(Gtk::JUSTIFY_CENTER);
  box->pack_start(*label, true, true);
  b.add(*box);
  // New GTK 3 widgets start hidden, and refresh() also runs long after the card itself was shown,
  // so the new content is shown here.
  b.show_all();
}

}  // namespace

InviteCodeCard::InviteCodeCard(const HostSession& session, bool streamer)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0),
      global_(session.global()),
      requireCode_(session.requireCode),
      code_(session.code),
      streamer_(streamer) {
  installInviteStyle();
  set_name("invite-code-card");
  const auto& m = L10n::current();
  // Peek is passed as false because it affects only the text of the big line; the fields read in
  // this constructor, which choose the widgets and the icon, don't depend on it.
  const InviteCardView view = inviteCardView(global_, requireCode_, code_, streamer_, false, m);

  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
  label_ = Gtk::make_managed<Gtk::Label>();
  label_->set_name("invite-label");
  label_->get_style_context()->add_class("invite-label");
  label_->set_xalign(0);
  label_->set_line_wrap(true);
  label_->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  // With wrapping on, a tiny natural width keeps a long translation from widening the card; the
  // label still fills the width it is given.
  label_->set_max_width_chars(1);
  column->pack_start(*label_, false, false);

  auto* line = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  // Exactly one of `codeLine_` and `open_` is created. bigLine() and refresh() test the first and
  // use the second without a check, so this must stay true.
  if (view.isCode) {
    // The code's characters stand apart with spaces, but the code is one word: it never
    // breaks, and shrinks where the card is narrower than it.
    codeLine_ = Gtk::make_managed<OneLine>("", Gtk::ALIGN_START);
    codeLine_->set_name("invite-big");
    codeLine_->get_style_context()->add_class("invite-code");
    line->pack_start(*codeLine_, true, true);
  } else {
    open_ = Gtk::make_managed<Gtk::Label>();
    open_->set_name("invite-big");
    open_->get_style_context()->add_class("invite-open");
    open_->set_xalign(0);
    open_->set_line_wrap(true);
    open_->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
    open_->set_max_width_chars(1);
    line->pack_start(*open_, true, true);
  }
  auto* icon = Gtk::make_managed<Gtk::Image>();
  if (auto pixbuf =
          glyphPixbuf(view.online ? "public" : "wifi_tethering", 40, Gdk::RGBA("#FFFFFF")))
    icon->set(pixbuf);
  line->pack_start(*icon, false, false);
  column->pack_start(*line, false, false);

  auto* buttons = Gtk::make_managed<WrapBox>(8, 8);
  auto button = [](const char* name) {
    auto* b = Gtk::make_managed<Gtk::Button>();
    b->set_name(name);
    b->set_relief(Gtk::RELIEF_NONE);
    b->get_style_context()->add_class("invite-button");
    return b;
  };
  if (view.linkButton) {
    link_ = button("invite-copy-link");
    link_->signal_clicked().connect([this] { shareLink(); });
    buttons->add(*link_);
  }
  invite_ = button("invite-copy-invite");
  invite_->signal_clicked().connect([this] { copyInvite(); });
  buttons->add(*invite_);
  if (view.peekButton) {
    peekButton_ = button("invite-peek");
    // The peek handlers are connected with `false`, to run before the button's own handler: GTK's
    // button handler takes the press and ends the emission, so one placed after it would not be
    // called. Returning false lets the button go on with its normal press handling.
    peekButton_->signal_button_press_event().connect(
        [this](GdkEventButton*) {
          setPeek(true);
          return false;
        },
        false);
    peekButton_->signal_button_release_event().connect(
        [this](GdkEventButton*) {
          setPeek(false);
          return false;
        },
        false);
    // Sliding off the button while holding it hides the code at once, without waiting for the
    // release.
    peekButton_->signal_leave_notify_event().connect(
        [this](GdkEventCrossing*) {
          setPeek(false);
          return false;
        },
        false);
    // When another window or widget takes the pointer grab, the release may not arrive here, and
    // the code would stay visible.
    peekButton_->signal_grab_broken_event().connect(
        [this](GdkEventGrabBroken*) {
          setPeek(false);
          return false;
        },
        false);
    buttons->add(*peekButton_);
  }
  buttons->set_margin_top(6);
  column->pack_start(*buttons, false, false);
  if (view.streamerNote) {
    // It wraps at the card's width, whatever the dialog that holds the card gives it.
    auto* note = Gtk::make_managed<Gtk::Label>(m.peopleStreamerNote());
    note->set_line_wrap(true);
    note->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
    note->set_max_width_chars(1);
    note->set_xalign(0);
    note->set_name("invite-streamer-note");
    TextStyles::caption(*note);
    note->get_style_context()->add_class("invite-note");
    column->pack_start(*note, false, false);
  }
  auto* card = Gtk::make_managed<BrandCard>(*column, 18);
  pack_start(*card, false, false);
  // The labels and buttons have no text until this call, which needs all of them to exist already.
  refresh();
  show_all();
}

InviteCodeCard::~InviteCodeCard() {
  // A card can be destroyed less than two seconds after a press, for instance by a rebuild of the
  // dialog; a timer still running would then call refresh() on a dead object.
  inviteReset_.disconnect();
  linkReset_.disconnect();
}

std::string InviteCodeCard::bigLine() const {
  if (codeLine_) return codeLine_->text();
  return open_->get_text();
}

void InviteCodeCard::refresh() {
  const auto& m = L10n::current();
  // Computed afresh from the stored fields, so the card can't show a mix of old and new state. The
  // code itself is the copy taken at construction.
  const InviteCardView view = inviteCardView(global_, requireCode_, code_, streamer_, peek_, m);
  label_->set_text(view.label);
  if (codeLine_) {
    codeLine_->set_text(view.big);
  } else {
    open_->set_text(view.big);
  }
  setButton(*invite_, inviteCopied_ ? "check" : "content_copy",
            inviteCopied_ ? m.peopleInviteCopied() : m.peopleCopyInvite());
  // The link button exists only for an online game and the peek button only in streamer mode with
  // a code, while the invite button is there for every card.
  if (link_) {
    setButton(*link_, linkCopied_ ? "check" : "link",
              linkCopied_ ? m.peopleLinkCopied() : m.peopleCopyLink());
  }
  if (peekButton_) {
    setButton(*peekButton_, peek_ ? "visibility" : "visibility_off", m.peopleHoldToPeek());
  }
}

void InviteCodeCard::copyInvite() {
  // Neither streamer mode nor peeking is passed on, so the copied text is the same whether the
  // card shows dots or the code.
  const std::string text = inviteText(global_, requireCode_, code_, L10n::current());
  auto clipboard = Gtk::Clipboard::get();
  // Without a clipboard the flag stays unset, so the button never claims a copy that didn't
  // happen.
  if (!clipboard) return;
  clipboard->set_text(text);
  inviteCopied_ = true;
  // Restarts the countdown. With presses at 0 and 1500 ms, the first timer would end the second
  // press's message at 2000 ms; cutting it lets the message stay until 3500 ms.
  inviteReset_.disconnect();
  inviteReset_ = Glib::signal_timeout().connect(
      [this] {
        inviteCopied_ = false;
        refresh();
        // Returning false removes the timeout after one run.
        return false;
      },
      copiedMs);
  refresh();
}

void InviteCodeCard::shareLink() {
  // The `quillet::` prefix is needed: inside this class the bare name finds the member function,
  // which takes no argument.
  if (!quillet::shareLink(invite::inviteLink(code_))) return;
  linkCopied_ = true;
  linkReset_.disconnect();
  linkReset_ = Glib::signal_timeout().connect(
      [this] {
        linkCopied_ = false;
        refresh();
        return false;
      },
      copiedMs);
  refresh();
}

void InviteCodeCard::setPeek(bool on) {
  // The pointer also leaves the button when nothing was pressed; stopping here avoids rebuilding
  // every button for that.
  if (peek_ == on) return;
  peek_ = on;
  refresh();
}

}  // namespace quillet
