/*
 * Runs the join dialog on GTK's main loop, with each join as a detached coroutine. Every join that
 * gets as far as the session layer ends in awaitJoin, which either stores the session and responds
 * OK or records an error. Code changes state such as busy_, waiting_ and error_ first and then
 * calls rebuildSoon, which queues one rebuild of the widgets from that state; only the two entry
 * fields outlive a rebuild. closing() ends lifetime_, so a coroutine or callback that resumes
 * later can tell from its token that the dialog must not be touched.
 */
#include "party/screens/join/join_dialog.hpp"

#include <gtkmm/progressbar.h>
#include <gtkmm/stylecontext.h>
#include <gtkmm/window.h>

#include <algorithm>

#include "about/shell_pages.hpp"
#include "game/solver/streamer.hpp"
#include "kit/run_dialog.hpp"
#include "kit/wrapped_label.hpp"
#include "l10n/app_localizations.hpp"
#include "l10n/l10n.hpp"
#include "net/client/client_session.hpp"
#include "net/discovery/ask_game_info.hpp"
#include "net/discovery/game_browser.hpp"
#include "net/session/session_messages.hpp"
#include "party/screens/common/player_avatar.hpp"
#include "party/screens/join/join_input.hpp"
#include "platform/user_message.hpp"
#include "settings/settings.hpp"
#include "theme/ui_theme.hpp"

namespace quillet {

namespace {

// The code fields' large spaced letters; the game code's scaling stops at 1.15.
std::string joinSheet(double scale) {
  // The casts below cut fractions off: at scale 1.5 the code field gets 18 * 1.15 = 20.7, so 20px,
  // while the digits field grows fully to 45px.
  const double code = 18 * std::min(scale, 1.15);
  const double digits = 30 * scale;
  std::string css;
  css += "entry.join-code-field { font-size: " + std::to_string(static_cast<int>(code)) +
         "px; font-weight: 700; letter-spacing: 3px; min-height: 44px; }\n";
  css += "entry.join-digits-field { font-size: " + std::to_string(static_cast<int>(digits)) +
         "px; font-weight: 700; letter-spacing: 8px; }\n";
  return css;
}

void installJoinStyle() {
  // One sheet serves every join dialog of the process, so later dialogs skip the install.
  static bool installed = false;
  if (installed) return;
  installed = true;
  installScaledSheet(joinSheet);
}

void addClass(Gtk::Widget& w, const char* name) {
  w.get_style_context()->add_class(name);
}

Gtk::Label* heading(const std::string& text, bool first) {
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  SectionHeading::style(*label);
  label->set_xalign(0);
  label->set_line_wrap(true);
  // A tiny natural width makes the label wrap inside the width it is given instead of widening the
  // dialog to fit a long translation.
  label->set_max_width_chars(1);
  label->set_margin_top(first ? 0 : 20);
  label->set_margin_bottom(8);
  return label;
}

Gtk::Image* themedIcon(std::string_view icon, int size, const Gdk::RGBA& color) {
  auto* image = Gtk::make_managed<Gtk::Image>();
  // Without a pixbuf for the glyph the image stays empty, but callers still get a widget they can
  // pack.
  if (auto pixbuf = glyphPixbuf(icon, size, color)) image->set(pixbuf);
  return image;
}

Gtk::Button* button(const std::string& label, bool filled, const char* name) {
  auto* b = Gtk::make_managed<Gtk::Button>();
  b->set_name(name);
  addClass(*b, filled ? "quillet-filled-button" : "quillet-outlined-button");
  if (filled) addClass(*b, "suggested-action");
  b->add(*Gtk::make_managed<ButtonLabel>(label));
  b->set_valign(Gtk::ALIGN_CENTER);
  return b;
}

// Keeps a field's text as `filter` makes it, with the caret at the end.
void filterField(Gtk::Entry& field, std::string (*filter)(std::string_view), bool& busy) {
  // set_text emits the changed signal again, which re-enters this function; the flag makes that
  // nested call return instead of filtering half-replaced text.
  if (busy) return;
  const std::string text = field.get_text();
  const std::string kept = filter(text);
  if (kept != text) {
    busy = true;
    field.set_text(kept);
    busy = false;
    field.set_position(-1);
  }
}

std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n\f\v");
  // For empty or all-blank text, substr with npos would throw, so this case returns early.
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n\f\v");
  return text.substr(first, last - first + 1);
}

}  // namespace

// The order matters here: the default functions and both fields must exist before the first
// rebuild, which packs the fields, and the changed handler must be connected before a given code
// is put in the field.
JoinDialog::JoinDialog(Gtk::Window& parent, const Settings& settings,
                       std::optional<std::string> code, Options options)
    : KitDialog(parent,
                [] {
                  KitDialog::Options o;
                  o.icon = "wifi_tethering";
                  o.title = L10n::current().joinTitle();
                  o.width = 480;
                  return o;
                }()),
      settings_(settings),
      options_(std::move(options)) {
  installJoinStyle();
  set_name("join-dialog");
  const auto& m = L10n::current();
  // Only functions the caller left empty are filled in, so the joins can call resolve, joinCode
  // and join without checking them.
  if (!options_.resolve) options_.resolve = join_input::resolveIpv4;
  if (!options_.joinCode) {
    options_.joinCode = [](std::string code, int color, std::string name,
                           std::function<void()> onWaiting) {
      ClientSession::JoinOptions o;
      o.onWaiting = std::move(onWaiting);
      return ClientSession::joinCode(std::move(code), color, std::move(name), std::move(o));
    };
  }
  if (!options_.join) {
    options_.join = [](std::string address, int port, std::optional<std::string> code, int color,
                       std::string name, std::function<void()> onWaiting) {
      ClientSession::JoinOptions o;
      o.onWaiting = std::move(onWaiting);
      return ClientSession::join(std::move(address), port, std::move(code), color, std::move(name),
                                 std::move(o));
    };
  }
  browser_ = options_.browser ? options_.browser() : std::make_unique<GameBrowser>();
  // Goes through rebuildSoon rather than rebuild, so a burst of announcements costs one rebuild.
  browserChanged_ = browser_->signal_changed().connect([this] { rebuildSoon(); });

  // The dialog owns both fields itself instead of leaving them to their containers, so the typed
  // text survives the rebuilds that drop everything around it.
  codeField_ = std::make_unique<Gtk::Entry>();
  codeField_->set_name("join-code");
  addClass(*codeField_, "join-code-field");
  codeField_->set_placeholder_text("K7PM2X");
  codeField_->set_input_hints(Gtk::INPUT_HINT_UPPERCASE_CHARS | Gtk::INPUT_HINT_NO_SPELLCHECK |
                              Gtk::INPUT_HINT_NO_EMOJI);
  codeField_->set_icon_from_pixbuf(glyphPixbuf("public", 22, themeColors().onSurfaceVariant),
                                   Gtk::ENTRY_ICON_PRIMARY);
  codeField_->signal_changed().connect(
      [this] { filterField(*codeField_, join_input::filterCode, filtering_); });
  codeField_->signal_activate().connect([this] { joinByCode(); });

  addressField_ = std::make_unique<Gtk::Entry>();
  addressField_->set_name("join-address");
  addressField_->set_placeholder_text("192.168.1.20:52814");
  addressField_->set_input_hints(Gtk::INPUT_HINT_NO_SPELLCHECK | Gtk::INPUT_HINT_NO_EMOJI);
  addressField_->set_icon_from_pixbuf(glyphPixbuf("lan", 22, themeColors().onSurfaceVariant),
                                      Gtk::ENTRY_ICON_PRIMARY);
  addressField_->signal_activate().connect([this] { joinByAddress(); });

  addAction(m.commonCancel(), Gtk::RESPONSE_CANCEL, false).set_name("join-cancel");

  // Nobody waits for the start. Games and errors reach the screen when networkCard next reads them
  // from the browser.
  browser_->start().detach();
  // Built directly rather than queued, because the field must sit inside the window before it can
  // take the focus.
  rebuild();
  codeField_->grab_focus();
  if (code) {
    // This fires the changed handler, so a code from a link is filtered just like typed text.
    codeField_->set_text(*code);
    // After the first frame, so that the dialog shows before the join starts.
    firstFrame_ = Glib::signal_idle().connect(
        [this] {
          // The code is read from the field again, and the usual busy and closed checks apply.
          // Returning false makes this a one-time handler.
          joinByCode();
          return false;
        },
        Glib::PRIORITY_LOW);
  }
}

// closing() does nothing here if a response already ran it, but a dialog destroyed without a
// response still has to end its lifetime and stop its browser.
JoinDialog::~JoinDialog() {
  closing();
  // closing() leaves a queued rebuild in place. Its handler captures this, so it must be gone
  // before the members are.
  pending_.disconnect();
  // The fields are members and are destroyed before the base class's containers, so they leave
  // their rows first.
  if (Gtk::Container* p = codeField_->get_parent()) p->remove(*codeField_);
  if (Gtk::Container* p = addressField_->get_parent()) p->remove(*addressField_);
}

Task<std::unique_ptr<ClientSession>> JoinDialog::run(Gtk::Window& parent, const Settings& settings,
                                                     std::optional<std::string> code,
                                                     Options options) {
  auto dialog = std::make_unique<JoinDialog>(parent, settings, std::move(code), std::move(options));
  // The response number can be ignored: awaitJoin sets session_ only right before it responds OK,
  // so a cancelled dialog gives a null session.
  auto read = [](JoinDialog& d, int) { return d.takeSession(); };
  Task<std::unique_ptr<ClientSession>> shown = runDialog(std::move(dialog), read);
  std::unique_ptr<ClientSession> session = co_await shown;
  co_return session;
}

std::unique_ptr<ClientSession> JoinDialog::takeSession() {
  return std::move(session_);
}

// Covers the buttons as well as awaitJoin's own OK. The lifetime ends before the base class acts
// on the response, so a join still running finds its token dead.
void JoinDialog::on_response(int response) {
  closing();
  KitDialog::on_response(response);
}

// Runs its steps once, whether on_response or the destructor comes first. Setting closed_ at the
// start makes any rebuildSoon or hostAsks set off by the later steps return at once.
void JoinDialog::closing() {
  if (closed_) return;
  closed_ = true;
  lifetime_.end();
  firstFrame_.disconnect();
  browserChanged_.disconnect();
  browser_->dispose();
  // Dismisses a code prompt still open over this dialog. Its reader turns any response but OK into
  // no code, and since lifetime_ has already ended, askCode then leaves the members alone and
  // runJoin stops.
  if (prompt_) prompt_->response(Gtk::RESPONSE_NONE);
}

// ---- Joining.

void JoinDialog::joinByCode() {
  // One join at a time: Enter in the field reaches this as well as the button, so disabling the
  // button alone would not be enough.
  if (busy_ || closed_) return;
  runJoinByCode().detach();
}

void JoinDialog::joinByAddress() {
  if (busy_ || closed_) return;
  runJoinByAddress().detach();
}

void JoinDialog::joinGame(const GameAnnouncement& game) {
  if (busy_ || closed_) return;
  // Computed again only for askCode, which hideNames does not affect. A game announced without
  // info is joined with no prompt and an empty host name.
  const join_input::GameRow row = join_input::gameRow(game, false, L10n::current());
  runJoin(game.address, game.port, row.askCode, game.info ? game.info->host : std::string())
      .detach();
}

void JoinDialog::toggleAddress() {
  addressOpen_ = !addressOpen_;
  // Opening the row asks the next rebuild to focus the address field, which is not in the window
  // until then.
  focusAddress_ = addressOpen_;
  rebuildSoon();
}

Task<void> JoinDialog::runJoinByCode() {
  const auto& m = L10n::current();
  std::string code = trimmed(codeField_->get_text());
  for (char& c : code) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // filterCode stops ordinary text at six characters, so what mostly fails here is a short code
  // such as "K7PM2". No join starts and busy_ stays false, so the player can go on typing.
  if (code.size() != 6) {
    error_ = m.joinCodeInvalid();
    updateLink_.reset();
    rebuildSoon();
    co_return;
  }
  // Set before the coroutine first suspends, so a second click or Enter finds it true. awaitJoin
  // clears it again.
  busy_ = true;
  error_.reset();
  updateLink_.reset();
  rebuildSoon();
  auto alive = lifetime_.token();
  // The join may call this after the dialog has gone, so the token is captured by value and tested
  // before this is used.
  std::function<void()> onWaiting = [this, alive] {
    if (alive) hostAsks();
  };
  Task<std::unique_ptr<ClientSession>> joining = options_.joinCode(
      code, static_cast<int>(settings_.playerColor), settings_.playerName, onWaiting);
  co_await awaitJoin(std::move(joining));
}

// Resolves the host, asks the game there for its info, and then joins through runJoin like a game
// picked from the list.
Task<void> JoinDialog::runJoinByAddress() {
  std::optional<join_input::HostPort> typed =
      join_input::parseAddress(std::string(addressField_->get_text()));
  if (!typed) {
    error_ = L10n::current().joinAddressInvalid();
    updateLink_.reset();
    rebuildSoon();
    co_return;
  }
  busy_ = true;
  error_.reset();
  updateLink_.reset();
  rebuildSoon();
  auto alive = lifetime_.token();
  std::string address;
  std::optional<GameInfo> info;
  // The handlers below fill only locals. The members are written after the alive check, since the
  // dialog may have closed during either wait.
  std::optional<std::string> failure;
  std::optional<std::string> update;
  try {
    Task<std::string> looking = options_.resolve(typed->host);
    address = co_await looking;
    Task<GameInfo> asking = askGameInfo(address, typed->port);
    info = co_await asking;
  } catch (const UserMessage& e) {
    failure = e.what();
  } catch (const UpdateNeeded& e) {
    failure = e.message();
    update = e.url();
  } catch (...) {
    // A host name with no IPv4 address ends here too, as resolveIpv4 throws a plain runtime_error
    // for it.
    failure = L10n::current().joinNoGameAtAddress();
  }
  if (!alive) co_return;
  // Must be cleared before runJoin, which gives up after its prompt if busy_ is set, taking that
  // to mean another join has begun.
  busy_ = false;
  if (failure) {
    error_ = failure;
    updateLink_ = update;
    rebuildSoon();
    co_return;
  }
  rebuildSoon();
  co_await runJoin(address, typed->port, info->code, info->host);
}

// The arguments are taken by value because the coroutine outlives the call that started it, such
// as a tap on a game row.
Task<void> JoinDialog::runJoin(std::string address, int port, bool codeNeeded,
                               std::string hostName) {
  auto alive = lifetime_.token();
  std::optional<std::string> code;
  if (codeNeeded) {
    Task<std::optional<std::string>> asking = askCode(hostName);
    code = co_await asking;
    // Stops on a cancelled prompt, on a dialog closed meanwhile, or when another join began while
    // the prompt was open, as busy_ is still false then. alive is tested before busy_, because
    // busy_ is a member and may no longer exist.
    if (!code || !alive || busy_) co_return;
  }
  busy_ = true;
  error_.reset();
  updateLink_.reset();
  rebuildSoon();
  std::function<void()> onWaiting = [this, alive] {
    if (alive) hostAsks();
  };
  Task<std::unique_ptr<ClientSession>> joining =
      options_.join(address, port, code, static_cast<int>(settings_.playerColor),
                    settings_.playerName, onWaiting);
  co_await awaitJoin(std::move(joining));
}

// The common end of all joins. The exception is kept as a pointer and sorted out only after the
// alive check, because failed() writes to members.
Task<void> JoinDialog::awaitJoin(Task<std::unique_ptr<ClientSession>> joining) {
  auto alive = lifetime_.token();
  std::unique_ptr<ClientSession> session;
  std::exception_ptr error;
  try {
    session = co_await joining;
  } catch (...) {
    error = std::current_exception();
  }
  if (!alive) {
    // Nobody wants it any more: leave at once, so the host sees the player go.
    if (session) session->close();
    co_return;
  }
  busy_ = false;
  waiting_ = false;
  if (session) {
    // Stored before response(), since the reader in run() takes it from here once the OK arrives.
    // The dialog may be gone after response(), so nothing of it is used afterwards.
    session_ = std::move(session);
    response(Gtk::RESPONSE_OK);
    co_return;
  }
  failed(error);
  rebuildSoon();
}

// Rethrows the stored exception to sort it by type, with the specific types ahead of
// std::exception. Messages meant for the player are shown as they are, and others are wrapped in a
// general line. A null pointer throws nothing and leaves error_ as it was.
void JoinDialog::failed(std::exception_ptr error) {
  const auto& m = L10n::current();
  try {
    if (error) std::rethrow_exception(error);
  } catch (const UserMessage& e) {
    error_ = e.what();
  } catch (const UpdateNeeded& e) {
    error_ = e.message();
    updateLink_ = e.url();
  } catch (const std::exception& e) {
    error_ = m.joinCouldNotJoin(e.what());
  } catch (...) {
    error_ = m.joinCouldNotJoin("?");
  }
}

void JoinDialog::hostAsks() {
  if (closed_) return;
  // Shows only while busy_ is also set, because rebuild puts the waiting line under the progress
  // bar. awaitJoin clears both.
  waiting_ = true;
  rebuildSoon();
}

// Opens a second dialog over this one and gives the typed text, or nothing for any response but
// OK.
Task<std::optional<std::string>> JoinDialog::askCode(std::string hostName) {
  const auto& m = L10n::current();
  KitDialog::Options o;
  o.icon = "lock";
  o.title = m.joinCodeForGame(streamer::shownName(settings_, hostName));
  o.width = 320;
  auto dialog = std::make_unique<KitDialog>(*this, o);
  dialog->set_name("join-code-prompt");
  auto* field = Gtk::make_managed<Gtk::Entry>();
  field->set_name("join-code-digits");
  addClass(*field, "join-digits-field");
  field->set_placeholder_text("0000");
  field->set_alignment(Gtk::ALIGN_CENTER);
  field->set_input_purpose(Gtk::INPUT_PURPOSE_DIGITS);
  field->set_size_request(280, -1);
  field->set_halign(Gtk::ALIGN_CENTER);
  // Shared with the handler, so the flag lives as long as the field can emit changed.
  auto filtering = std::make_shared<bool>(false);
  field->signal_changed().connect(
      [field, filtering] { filterField(*field, join_input::filterDigits, *filtering); });
  // Ownership moves into runDialog below, so this plain pointer is what the handler and closing()
  // use while the prompt is open.
  KitDialog* prompt = dialog.get();
  // Submitting gives the submitted text.
  field->signal_activate().connect([prompt] { prompt->response(Gtk::RESPONSE_OK); });
  dialog->content().pack_start(*field, false, false);
  auto* helper = wrappedLabel(m.joinCodeHelper(), dialog->contentWidth());
  TextStyles::caption(*helper);
  helper->set_margin_top(6);
  dialog->content().pack_start(*helper, false, false);
  dialog->content().show_all();
  dialog->addAction(m.commonCancel(), Gtk::RESPONSE_CANCEL, false).set_name("join-code-cancel");
  dialog->addAction(m.joinButton(), Gtk::RESPONSE_OK, true).set_name("join-code-join");
  field->grab_focus();
  // Lets closing() dismiss the prompt together with this dialog.
  prompt_ = prompt;
  promptField_ = field;
  auto alive = lifetime_.token();
  auto read = [](KitDialog& d, int response) -> std::optional<std::string> {
    if (response != Gtk::RESPONSE_OK) return std::nullopt;
    // After Enter the entry still has the focus, but after a click the button may have it. In that
    // case the entry is looked up among the content's children.
    auto* entry = dynamic_cast<Gtk::Entry*>(d.get_focus());
    if (!entry || entry->get_name() != "join-code-digits") {
      for (Gtk::Widget* child : d.content().get_children()) {
        if (auto* e = dynamic_cast<Gtk::Entry*>(child)) entry = e;
      }
    }
    return entry ? std::optional<std::string>(entry->get_text()) : std::nullopt;
  };
  Task<std::optional<std::string>> shown = runDialog(std::move(dialog), read);
  std::optional<std::string> typed = co_await shown;
  // If the dialog closed meanwhile, its members may be gone. The text is still returned, and
  // runJoin makes its own alive check.
  if (alive) {
    prompt_ = nullptr;
    promptField_ = nullptr;
  }
  co_return typed;
}

// ---- What the dialog shows.

void JoinDialog::rebuildSoon() {
  // The connection stays connected until the queued rebuild runs, so several state changes in a
  // row share one rebuild that shows the last state.
  if (closed_ || pending_.connected()) return;
  // Never inside the handler of a control that the rebuild replaces.
  pending_ = Glib::signal_idle().connect([this] {
    rebuild();
    return false;
  });
}

void JoinDialog::rebuild() {
  // A direct call does the work of a queued one, so that one is dropped.
  pending_.disconnect();
  const auto& m = L10n::current();
  const int width = contentWidth();
  // The focus is read before the fields are taken out, because removing a focused widget loses it.
  const bool codeFocus = codeField_->has_focus();
  const bool addressFocus = addressField_->has_focus() || focusAddress_;
  focusAddress_ = false;
  // A widget can have only one parent, and dropChildren clears the old rows, so the fields leave
  // first and are packed again by codeRow and addressRow. With the address row closed, its field
  // stays outside the window but keeps its text.
  if (Gtk::Container* p = codeField_->get_parent()) p->remove(*codeField_);
  if (Gtk::Container* p = addressField_->get_parent()) p->remove(*addressField_);
  Gtk::Box& column = content();
  dropChildren(column);

  column.pack_start(*heading(m.joinWithCodeHeading(), true), false, false);
  column.pack_start(*codeRow(), false, false);
  auto* note = wrappedLabel(m.joinOnlineNote(), width);
  TextStyles::caption(*note);
  note->set_margin_top(6);
  column.pack_start(*note, false, false);

  column.pack_start(*heading(m.joinNetworkHeading(), false), false, false);
  column.pack_start(*networkCard(), false, false);

  auto* toggle = Gtk::make_managed<Gtk::Button>();
  toggle->set_name("join-by-address");
  addClass(*toggle, "quillet-text-button");
  toggle->set_relief(Gtk::RELIEF_NONE);
  toggle->set_halign(Gtk::ALIGN_START);
  toggle->set_margin_top(8);
  auto* inside = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
  inside->pack_start(*Gtk::make_managed<Gtk::Label>(m.joinByAddress()), false, false);
  inside->pack_start(*themedIcon(addressOpen_ ? "keyboard_arrow_up" : "keyboard_arrow_down", 20,
                                 themeColors().primary),
                     false, false);
  toggle->add(*inside);
  toggle->signal_clicked().connect([this] { toggleAddress(); });
  column.pack_start(*toggle, false, false);
  if (addressOpen_) {
    column.pack_start(*addressRow(), false, false);
    auto* caption = wrappedLabel(m.joinAddressNote(), width);
    TextStyles::caption(*caption);
    caption->set_margin_top(6);
    column.pack_start(*caption, false, false);
  }

  if (busy_) {
    auto* progress = Gtk::make_managed<Gtk::ProgressBar>();
    progress->set_name("join-progress");
    progress->set_margin_top(14);
    progress->pulse();
    // Each rebuild makes a new bar with its own timer. The token dies with the bar, so the old
    // timer ends itself at its next tick.
    auto token = Lifetime::of(*progress);
    Glib::signal_timeout().connect(
        [progress, token] {
          if (!token) return false;
          progress->pulse();
          return true;
        },
        120);
    column.pack_start(*progress, false, false);
    if (waiting_) {
      auto* line = wrappedLabel(m.joinWaiting(), width);
      line->set_name("join-waiting");
      line->set_margin_top(8);
      column.pack_start(*line, false, false);
    }
  }
  if (error_) {
    auto* line = wrappedLabel(*error_, width);
    line->set_name("join-error");
    line->set_margin_top(12);
    TextStyles::error(*line);
    column.pack_start(*line, false, false);
    if (updateLink_) {
      auto* update = Gtk::make_managed<Gtk::Button>();
      update->set_name("join-update");
      addClass(*update, "quillet-outlined-button");
      update->set_halign(Gtk::ALIGN_START);
      update->set_margin_top(8);
      auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
      box->pack_start(*themedIcon("system_update_alt", 20, themeColors().primary), false, false);
      box->pack_start(*Gtk::make_managed<Gtk::Label>(m.joinUpdate()), false, false);
      update->add(*box);
      // The handler keeps its own copy, because updateLink_ can be reset while this button is
      // still on screen.
      const std::string link = *updateLink_;
      update->signal_clicked().connect([this, link] { openLink(*this, link); });
      column.pack_start(*update, false, false);
    }
    reveal(*line);
  }
  column.show_all();
  // The fields are not recreated like the buttons, so their sensitivity has to be set on every
  // rebuild.
  codeField_->set_sensitive(!busy_);
  addressField_->set_sensitive(!busy_);
  if (codeFocus && codeField_->get_sensitive()) codeField_->grab_focus();
  // While the address row is closed its field has no parent, so it must not be given the focus.
  if (addressFocus && addressOpen_ && addressField_->get_sensitive()) addressField_->grab_focus();
}

Gtk::Widget* JoinDialog::codeRow() {
  const auto& m = L10n::current();
  // The button moves under the field when the larger text would squeeze it: a width of 400 keeps
  // one row at text scale 1 (limit 330) but stacks at 1.5 (limit 495).
  const bool under = contentWidth() < 330 * platformTextScale();
  auto* row = Gtk::make_managed<Gtk::Box>(
      under ? Gtk::ORIENTATION_VERTICAL : Gtk::ORIENTATION_HORIZONTAL, 8);
  row->pack_start(*codeField_, true, true);
  auto* join = button(m.joinButton(), true, "join-code-button");
  join->set_size_request(-1, 44);
  if (under) join->set_halign(Gtk::ALIGN_END);
  join->set_sensitive(!busy_);
  join->signal_clicked().connect([this] { joinByCode(); });
  row->pack_start(*join, false, false);
  return row;
}

Gtk::Widget* JoinDialog::networkCard() {
  const auto& m = L10n::current();
  std::vector<Gtk::Widget*> rows;
  // An error takes the place of the whole list, even if the browser still holds games. Without
  // one, an empty list shows a spinner row.
  if (const auto& error = browser_->error()) {
    ListRow::Options o;
    o.leading = Gtk::make_managed<IconTile>("wifi_off", TileTone::error);
    o.title = m.joinCantLook();
    o.subtitle = *error;
    o.subtitleLines = 4;
    auto* row = Gtk::make_managed<ListRow>(o);
    row->set_name("join-cant-look");
    rows.push_back(row);
  } else {
    std::vector<GameAnnouncement> games = browser_->games();
    for (const GameAnnouncement& game : games) rows.push_back(gameRow(game));
    if (rows.empty()) {
      ListRow::Options o;
      auto* spinner = Gtk::make_managed<Spinner>(20);
      spinner->set_margin_start(10);
      spinner->set_margin_end(10);
      o.leading = spinner;
      o.title = m.joinLooking();
      o.subtitle = m.joinLookingLine();
      auto* row = Gtk::make_managed<ListRow>(o);
      row->set_name("join-looking");
      rows.push_back(row);
    }
  }
  return Gtk::make_managed<RowsCard>(rows, 68);
}

Gtk::Widget* JoinDialog::gameRow(const GameAnnouncement& game) {
  const auto& m = L10n::current();
  // Either setting alone hides the host's name in the row's line.
  const bool hide = settings_.streamerMode || !settings_.showOtherNames;
  const join_input::GameRow texts = join_input::gameRow(game, hide, m);
  ListRow::Options o;
  o.leading = Gtk::make_managed<PlayerAvatar>(texts.letter, texts.color, 20);
  o.title = texts.title;
  o.subtitle = texts.line;
  auto* end = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
  if (texts.locked) {
    auto* lock = themedIcon("lock", 20, themeColors().onSurfaceVariant);
    lock->set_name("join-game-lock");
    lock->set_tooltip_text(m.joinNeedsCode());
    end->pack_start(*lock, false, false);
  }
  end->pack_start(*Gtk::make_managed<RowChevron>(), false, false);
  o.trailing = end;
  o.enabled = !busy_;
  // The announcement belongs to a vector local to networkCard, which is gone by the time of a tap,
  // so the handler keeps a copy.
  const GameAnnouncement copy = game;
  o.onTap = [this, copy] { joinGame(copy); };
  auto* row = Gtk::make_managed<ListRow>(o);
  row->set_name("join-game-" + game.id);
  return row;
}

Gtk::Widget* JoinDialog::addressRow() {
  const auto& m = L10n::current();
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  row->set_margin_top(6);
  row->pack_start(*addressField_, true, true);
  auto* join = button(m.joinButton(), false, "join-address-button");
  join->set_sensitive(!busy_);
  join->signal_clicked().connect([this] { joinByAddress(); });
  row->pack_start(*join, false, false);
  return row;
}

}  // namespace quillet
