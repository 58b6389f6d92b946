/*
 * Shows and runs the account page: a signed-out view offering ways to turn sync on, and a
 * signed-in view with status, sign-in methods, devices and data. A click hands an operation to
 * start(), and run() marks the page busy, awaits the operation, keeps its AccountError as the
 * error line and rebuilds. A rebuild refreshes the body, which calls view() to make new widgets
 * from the sync engine's state, the details loaded by refresh() and the offered providers.
 * Operations are coroutines that can outlast the page, so they take a lifetime token before
 * waiting and test it before touching members again.
 */
#include "account/page/account_page.hpp"

#include <glibmm/main.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/progressbar.h>
#include <gtkmm/stylecontext.h>
#include <gtkmm/switch.h>
#include <sigc++/adaptors/track_obj.h>

#include <set>

#include "about/shell_pages.hpp"
#include "about/web_site.hpp"
#include "account/page/account_labels.hpp"
#include "account/store/steam.hpp"
#include "kit/ui_kit.hpp"
#include "l10n/app_localizations.hpp"
#include "l10n/l10n.hpp"

namespace quillet {

namespace {

// A missing member and one that is not a string both give an empty string, so the views can read
// the server's answer without checking types first.
std::string textOf(const Json& object, const char* name) {
  const auto it = object.find(name);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Only an integer counts: a missing member, a string or a number such as 19723.0 gives nullopt,
// and the callers then leave the date out. The integer 19723 is 1 January 2024.
std::optional<std::int64_t> dayOf(const Json& object, const char* name) {
  const auto it = object.find(name);
  if (it == object.end() || !it->is_number_integer()) return std::nullopt;
  return it->get<std::int64_t>();
}

// The objects of a list member (none or not a list: empty).
std::vector<Json> objectsOf(const std::optional<Json>& account, const char* name) {
  std::vector<Json> out;
  if (!account || !account->is_object()) return out;
  const auto it = account->find(name);
  if (it == account->end() || !it->is_array()) return out;
  for (const Json& item : *it) {
    // Entries that are not objects are skipped and do not use up the limit. From a list of 130
    // objects the first 100 are kept, which bounds the number of rows the page builds.
    if (item.is_object() && out.size() < 100) out.push_back(item);
  }
  return out;
}

// True only when the details hold an "account" object whose "enc" is the boolean true. Details not
// loaded yet, a missing member or another type all read as false.
bool accountEnc(const std::optional<Json>& account) {
  if (!account || !account->is_object()) return false;
  const auto it = account->find("account");
  if (it == account->end() || !it->is_object()) return false;
  const auto enc = it->find("enc");
  return enc != it->end() && enc->is_boolean() && enc->get<bool>();
}

// The button is managed, so the container it is put in owns and deletes it. The caller connects
// the click; passing !busy_ as enabled greys it out while an operation runs.
Gtk::Button* textButton(const std::string& text, const std::string& name, bool enabled) {
  auto* button = Gtk::make_managed<Gtk::Button>(text);
  button->get_style_context()->add_class("quillet-text-button");
  button->set_valign(Gtk::ALIGN_CENTER);
  button->set_name(name);
  button->set_sensitive(enabled);
  return button;
}

Gtk::Widget* heading(const std::string& text) {
  auto* widget = Gtk::make_managed<SectionHeading>(text, false, true, 4);
  widget->set_margin_top(20);
  return widget;
}

// An indeterminate progress bar that moves while it is shown.
Gtk::Widget* busyBar() {
  auto* bar = Gtk::make_managed<Gtk::ProgressBar>();
  bar->set_name("account-busy");
  bar->set_margin_top(16);
  bar->set_pulse_step(0.1);
  // track_obj ties the timer to the bar, so destroying the bar in a rebuild also ends the timer.
  // Without it the lambda would pulse a deleted widget. Returning true keeps the timer going every
  // 100 ms.
  Glib::signal_timeout().connect(sigc::track_obj(
                                     [bar] {
                                       bar->pulse();
                                       return true;
                                     },
                                     *bar),
                                 100);
  return bar;
}

}  // namespace

AccountPage::AccountPage(AccountSync& sync, Hooks hooks)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), sync_(sync), hooks_(std::move(hooks)) {
  useShellPagesStyle();
  get_style_context()->add_class("quillet-page");
  set_name("account-page");
  pack_start(*Gtk::make_managed<QuilletAppBar>(L10n::current().accountPageTitle(),
                                               std::vector<Gtk::Widget*>{}, true),
             false, false);
  // The body gets its content from view() and calls it again on refresh, so a change of state
  // needs only a rebuild() to reach the screen.
  body_ = Gtk::make_managed<PageBody>([this](bool) { return view(); }, 720);
  pack_start(*body_, true, true);
  auto alive = lifetime_.token();
  // The engine is held by reference and reports changes of its own, such as a new phase. The
  // handler carries the lifetime token and does nothing once the page is gone.
  changed_ = sync_.signal_changed().connect([this, alive] {
    if (alive) rebuild();
  });
  show_all();
  // Runs on by itself after the constructor returns. Until it has stored the providers, the
  // signed-out view shows the checking card.
  load().detach();
}

AccountPage::~AccountPage() {
  // The engine is not owned by the page, so its signal must let go of the handler that captures
  // this page.
  changed_.disconnect();
}

void AccountPage::rebuild() {
  if (body_) body_->refresh();
}

// Returns a copy, so an operation can hold the token over its waits even if the engine drops the
// sign-in meanwhile. Nullopt means signed out, and the operations then end quietly.
std::optional<std::string> AccountPage::token() const {
  if (!sync_.signIn()) return std::nullopt;
  return sync_.signIn()->token;
}

void AccountPage::toast(const std::string& text) {
  showMessageBar(*this, text);
}

// ---------------------------------------------------------------------------------------
// Loading, refreshing and the one way to run an operation

Task<void> AccountPage::load() {
  // Asks for the providers first and the account details second, since the signed-out view needs
  // only the providers. When nobody is signed in, refresh() returns at once.
  auto alive = lifetime_.token();
  const AccountsApi api = sync_.api();
  std::optional<std::vector<std::string>> offered;
  try {
    auto answer = co_await api.providers();
    offered = std::move(answer.first);
  } catch (const AccountError&) {
    // With no answer from the server the page falls back to "key" alone. providers_ is then still
    // set, so the checking card gives way to the rows instead of spinning on.
    offered = std::vector<std::string>{"key"};
  }
  if (!alive) co_return;
  providers_ = std::move(offered);
  rebuild();
  co_await refresh();
}

Task<void> AccountPage::refresh() {
  auto alive = lifetime_.token();
  // A local reference to the engine, because the page may be gone after a wait while the sign-in
  // must still be forgotten if the server has ended it.
  AccountSync& engine = sync_;
  const std::optional<std::string> tok = token();
  if (!tok) co_return;
  const AccountsApi api = engine.api();
  std::optional<AccountError> failure;
  try {
    Json answer = co_await api.account(*tok);
    if (alive) {
      account_ = std::move(answer);
      accountFailed_ = false;
      rebuild();
    }
  } catch (const AccountError& error) {
    // The error is kept for later because a co_await is not allowed inside a catch handler, and
    // the handling below has to wait for forget().
    failure = error;
  }
  if (!failure) co_return;
  // Done before the lifetime check on purpose: the engine has to drop an ended sign-in whether or
  // not the page is still open.
  if (failure->signedOut()) {
    Task<void> forgetting = engine.forget(false);
    co_await forgetting;
  }
  if (!alive) co_return;
  // An ended sign-in shows no error line, since the page turns to its signed-out view. For other
  // failures accountFailed_ also stops the devices section from showing its loading card.
  error_ = failure->signedOut() ? std::nullopt : std::optional(failure->message);
  accountFailed_ = true;
  rebuild();
}

// Wraps an operation with the busy state and the error line. It does not refuse a second operation
// while one runs; that is left to the views, which disable their controls while busy_ is set. The
// operation lives in this coroutine's frame, so its captures last until it has finished.
Task<void> AccountPage::run(std::function<Task<void>()> operation) {
  auto alive = lifetime_.token();
  busy_ = true;
  error_.reset();
  rebuild();
  std::optional<std::string> message;
  std::exception_ptr other;
  try {
    Task<void> running = operation();
    co_await running;
  } catch (const AccountError& error) {
    message = error.message;
  } catch (...) {
    other = std::current_exception();
  }
  if (alive) {
    // error_ is written only if the operation itself threw. refresh() catches its own failures and
    // sets error_, and that text must survive when the operation around it ends normally.
    if (message) error_ = message;
    busy_ = false;
    rebuild();
  }
  // Anything but an AccountError goes on to the caller, but only after busy_ is cleared, so that
  // the page does not stay greyed out.
  if (other) std::rethrow_exception(other);
}

// Takes the operation by value: run() rebuilds the page at once, which can drop the widget whose
// handler made this call, so the operation must carry its own copies of ids and options.
void AccountPage::start(std::function<Task<void>()> operation) {
  run(std::move(operation)).detach();
}

// ---------------------------------------------------------------------------------------
// Asking

Task<std::optional<SignInResult>> AccountPage::startOption(SignInOption option,
                                                           std::optional<std::string> linkToken,
                                                           bool reauth) {
  // Tries three ways in order: the hook if one is set, the store client's ticket for "steam", then
  // the browser. In each case nullopt means that no sign-in came about, and callers end without an
  // error. A linkToken joins the method to the account of that token, and reauth only confirms who
  // the user is.
  if (hooks_.startSignIn) {
    Task<std::optional<SignInResult>> started = hooks_.startSignIn(option, linkToken, reauth);
    std::optional<SignInResult> result = co_await started;
    co_return result;
  }
  const AccountsApi api = sync_.api();
  // Where the store client runs, its ticket signs in: no browser and no dialog.
  if (option.kind == "steam" && steamTicketAvailable()) {
    Task<SignInResult> signing = steamTicketSignIn(api, linkToken, reauth);
    SignInResult result = co_await signing;
    co_return result;
  }
  // True for an option that creates something and for linking, but not for a confirmation. A plain
  // sign-in with a non-create option and no linkToken gives false; the same option with a
  // linkToken gives true; with reauth it is false whatever the rest says.
  const bool registerNew = !reauth && (option.create || linkToken.has_value());
  using Result = std::optional<SignInResult>;
  // Captures by value, with the kind copied into a string of its own, because the action runs
  // while this coroutine waits on the dialog. It is named apart from the co_await, for the reason
  // given at prepare().
  std::function<Task<Result>(CancelSignal)> action = [api, kind = std::string(option.kind),
                                                      linkToken, reauth,
                                                      registerNew](CancelSignal cancelled) {
    return browserSignIn(api, kind, std::move(cancelled), linkToken, reauth, registerNew);
  };
  Task<Result> shown = whileInBrowser<Result>(
      Watched<Gtk::Widget>(*this), option.browserLine(L10n::current()), std::move(action));
  Result result = co_await shown;
  co_return result;
}

// Nullopt means the user gave no key; the callers take that as giving up and change nothing.
Task<std::optional<RecoveryKey>> AccountPage::askKey() {
  Task<std::optional<RecoveryKey>> asked =
      hooks_.enterKey ? hooks_.enterKey() : askEnterKey(Watched<Gtk::Widget>(*this));
  std::optional<RecoveryKey> key = co_await asked;
  co_return key;
}

Task<bool> AccountPage::confirm(ConfirmDialog::Options options) {
  Task<bool> asked = hooks_.confirm ? hooks_.confirm(std::move(options))
                                    : askConfirm(Watched<Gtk::Widget>(*this), std::move(options));
  const bool yes = co_await asked;
  co_return yes;
}

// ---------------------------------------------------------------------------------------
// Signing in

Task<void> AccountPage::signInWith(SignInOption option) {
  auto alive = lifetime_.token();
  // The engine is reached through a local reference and given the result before the lifetime
  // check, so a sign-in finished in the browser still counts if the page was closed meanwhile.
  // Only the refresh needs the page.
  AccountSync& engine = sync_;
  Task<std::optional<SignInResult>> started = startOption(option, std::nullopt, false);
  const std::optional<SignInResult> result = co_await started;
  if (!result) co_return;
  Task<void> taking = engine.signedInWith(*result);
  co_await taking;
  if (!alive) co_return;
  co_await refresh();
}

Task<void> AccountPage::enterKeySignIn() {
  auto alive = lifetime_.token();
  AccountSync& engine = sync_;
  Task<std::optional<RecoveryKey>> asked = askKey();
  const std::optional<RecoveryKey> key = co_await asked;
  if (!key) co_return;
  const AccountsApi api = engine.api();
  const SignInResult result = co_await api.signInWithKey(*key);
  // The key goes to the engine together with the result, unlike in signInWith(), where there is no
  // key to hand over.
  Task<void> taking = engine.signedInWith(result, *key);
  co_await taking;
  if (!alive) co_return;
  co_await refresh();
}

namespace {

// The preparation of a new key sync, run while the key dialog is open.
struct Preparation {
  // Shared by prepare() and makeKey(). Once done is true, exactly one of creation, error and other
  // is set.
  std::optional<KeyCreation> creation;
  std::optional<AccountError> error;
  std::exception_ptr other;
  bool done = false;
  // Given once, after done, to wake a makeKey() that got its answer from the dialog before the
  // work was over.
  Later<bool> finished;
};

// Runs detached beside makeKey(), which may return first when the user gives up. So it takes its
// arguments by value or shared pointer, and catches every exception to leave the outcome in prep
// instead of throwing where nobody waits.
Task<void> prepare(AccountsApi api, RecoveryKey key, std::function<bool()> shouldStop,
                   std::shared_ptr<KeyProgress> progress, std::shared_ptr<Preparation> prep) {
  try {
    // The callback and the task are named apart from the await (see async.hpp on g++ 12:
    // a capturing lambda made inside the co_await would be destroyed twice).
    std::function<void(double)> onProgress = [progress](double fraction) {
      progress->set(fraction);
    };
    Task<KeyCreation> preparing = api.prepareKeyCreation(key, shouldStop, onProgress);
    KeyCreation creation = co_await preparing;
    prep->creation = std::move(creation);
    progress->set(1.0);
  } catch (const AccountError& error) {
    prep->error = error;
    // A failure takes the fraction away, so the dialog does not stay at the last value reached.
    // The error itself is shown later, through makeKey().
    progress->set(std::nullopt);
  } catch (...) {
    prep->other = std::current_exception();
    progress->set(std::nullopt);
  }
  // done is set before finished is given: makeKey() tests done first and waits only if it is
  // false, so whichever side comes first, the outcome is already in place when it is read.
  prep->done = true;
  prep->finished.give(true);
}

}  // namespace

Task<void> AccountPage::makeKey() {
  auto alive = lifetime_.token();
  AccountSync& engine = sync_;
  const AccountsApi api = engine.api();
  const RecoveryKey key = RecoveryKey::generate();
  auto progress = std::make_shared<KeyProgress>(std::optional<double>(0.0));
  auto stop = std::make_shared<bool>(false);
  auto prep = std::make_shared<Preparation>();
  // The work stops when the user gives up or the page closes.
  std::function<bool()> shouldStop = [stop, alive] { return *stop || !alive; };
  // The preparation starts before the dialog opens, so the work goes on while the user is busy
  // saving the key. Progress passes to the dialog through the shared KeyProgress.
  prepare(api, key, shouldStop, progress, prep).detach();

  Task<std::optional<bool>> shown =
      hooks_.showKey ? hooks_.showKey(key, progress, false)
                     : askRecoveryKey(Watched<Gtk::Widget>(*this), key, progress, false);
  const std::optional<bool> answer = co_await shown;
  // Covers both a closed dialog (nullopt) and an answer of false. The key is given up, the stop
  // flag ends the preparation, and nothing has reached finishKeyCreation().
  if (answer != true) {
    *stop = true;
    co_return;
  }
  // Skips the wait when the preparation ended while the dialog was open.
  if (!prep->done) {
    Later<bool> finished = prep->finished;
    co_await finished;
  }
  // A failed preparation comes to light only here, after the user has confirmed the key, and run()
  // turns it into the error line. If the user gave up, it is dropped with prep.
  if (prep->error) throw *prep->error;
  if (prep->other) std::rethrow_exception(prep->other);
  if (!alive) co_return;
  AccountsApi::PassHuman passHuman = hooks_.passHuman;
  if (!passHuman) {
    // The widget is passed as a Watched context rather than a bare pointer, since the check for a
    // human can come up after the page has closed.
    passHuman = [context = Watched<Gtk::Widget>(*this)](std::string id, HumanCheck check) {
      return passTurnstile(context, std::move(id), std::move(check));
    };
  }
  // creation is sure to be set here, because both kinds of failure were rethrown above. The engine
  // then gets the result and the key together, before the lifetime check.
  const SignInResult result = co_await api.finishKeyCreation(key, *prep->creation, passHuman);
  Task<void> taking = engine.signedInWith(result, key);
  co_await taking;
  if (!alive) co_return;
  co_await refresh();
  // Tested again because refresh() waits too, and the page may have closed in that time.
  if (alive) toast(L10n::current().accountKeySyncOnToast());
}

// ---------------------------------------------------------------------------------------
// Signed in

Task<void> AccountPage::giveKey() {
  // Hands the typed key to the engine for the sign-in that already exists; no new sign-in is made.
  // Nothing after the question touches the page, so no lifetime token is needed.
  AccountSync& engine = sync_;
  Task<std::optional<RecoveryKey>> asked = askKey();
  const std::optional<RecoveryKey> key = co_await asked;
  if (!key) co_return;
  Task<void> using_ = engine.useKey(*key);
  co_await using_;
}

Task<void> AccountPage::syncNow() {
  auto alive = lifetime_.token();
  Task<void> running = sync_.syncNow();
  co_await running;
  if (!alive) co_return;
  // The sync changes the engine's state only. The methods and devices on the page come from
  // account_, which needs its own request.
  co_await refresh();
}

// The id is taken by value, because the row it came from can be replaced by a rebuild while the
// request is under way.
Task<void> AccountPage::removeSession(std::string id) {
  auto alive = lifetime_.token();
  const std::optional<std::string> tok = token();
  if (!tok) co_return;
  const AccountsApi api = sync_.api();
  co_await api.removeSession(*tok, id);
  if (!alive) co_return;
  co_await refresh();
}

// enc and hasKey are what the view knew when its row was built. The method picked is linked to the
// current account by sending the current token along, and the existing sign-in stays in place.
Task<void> AccountPage::addMethod(bool enc, bool hasKey) {
  auto alive = lifetime_.token();
  const AppLocalizations& m = L10n::current();
  const std::vector<std::string> offered = providers_.value_or(std::vector<std::string>{"key"});
  std::vector<WayChoice> rows;
  for (const SignInOption& option : signInOptions()) {
    // Passkeys have a create and a non-create option. Adding one means making a new passkey, so
    // only the create option gets a row, and it carries the "add" title.
    if (option.kind == "passkey" && !option.create) continue;
    if (std::find(offered.begin(), offered.end(), option.kind) == offered.end()) continue;
    rows.push_back({std::string(option.kind), std::string(option.icon),
                    option.kind == "passkey" ? m.accountAddPasskey() : option.title(m),
                    option.line(m)});
  }
  // A key is offered only to an account that has none and is not marked enc. With hasKey false and
  // enc true, for example, there is no key row.
  if (!hasKey && !enc)
    rows.push_back({"key", "key", m.accountAddKeyTitle(), m.accountAddKeyLine()});
  Task<std::optional<std::string>> asked =
      hooks_.choose ? hooks_.choose("add_link", m.accountAddMethodDialogTitle(), std::nullopt, rows)
                    : askChoice(Watched<Gtk::Widget>(*this), "add_link",
                                m.accountAddMethodDialogTitle(), std::nullopt, rows);
  const std::optional<std::string> kind = co_await asked;
  if (!kind || !alive) co_return;
  const std::optional<std::string> tok = token();
  if (!tok) co_return;
  const AccountsApi api = sync_.api();
  if (*kind == "key") {
    // The new key is shown first and sent only after the user has confirmed it. Closing the dialog
    // drops a key that the server has never seen. There is no preparation to follow, hence the
    // null progress.
    const RecoveryKey key = RecoveryKey::generate();
    Task<std::optional<bool>> shown =
        hooks_.showKey ? hooks_.showKey(key, nullptr, true)
                       : askRecoveryKey(Watched<Gtk::Widget>(*this), key, nullptr, true);
    const std::optional<bool> kept = co_await shown;
    if (kept != true) co_return;
    co_await api.signInWithKey(key, *tok);
  } else {
    const SignInOption* chosen = nullptr;
    for (const SignInOption& option : signInOptions()) {
      // Must match the filter used for the rows above: a choice of "passkey" has to lead to the
      // create option, not to the first option of that kind.
      if (option.kind == *kind && (option.kind != "passkey" || option.create)) {
        chosen = &option;
        break;
      }
    }
    if (!chosen || !alive) co_return;
    Task<std::optional<SignInResult>> started = startOption(*chosen, *tok, false);
    // Only whether a result came back matters. It is not passed to the engine, because the device
    // keeps the sign-in it has.
    const std::optional<SignInResult> result = co_await started;
    if (!result) co_return;
  }
  if (!alive) co_return;
  co_await refresh();
  if (alive) toast(m.accountAddedToast());
}

Task<void> AccountPage::removeMethod(Json method) {
  auto alive = lifetime_.token();
  const AppLocalizations& m = L10n::current();
  const std::string kind = textOf(method, "kind");
  const std::string id = textOf(method, "id");
  const std::optional<std::string> label = methodKindLabel(kind, m);
  ConfirmDialog::Options options;
  options.icon = "link_off";
  options.title = label ? m.accountRemoveMethodTitle(*label) : m.accountRemoveUnknownMethodTitle();
  // The condition is the whole of "kind is key and the account is enc"; && binds tighter than ?:.
  // Removing a Google method from an enc account, for instance, shows the ordinary text.
  options.body = kind == "key" && accountEnc(account_) ? m.accountRemoveKeyEncBody()
                                                       : m.accountRemoveMethodBody();
  options.confirmLabel = m.commonRemove();
  Task<bool> asked = confirm(options);
  if (!co_await asked || !alive) co_return;
  const std::optional<std::string> tok = token();
  if (!tok) co_return;
  const AccountsApi api = sync_.api();
  // Captures copies because whenFresh() may call it twice, with a whole confirmation dialog in
  // between.
  std::function<Task<void>()> removing = [api, tok, id] { return api.removeMethod(*tok, id); };
  Task<bool> fresh = whenFresh(removing);
  const bool done = co_await fresh;
  if (done && alive) co_await refresh();
}

// Tries the operation, and if the server answers "reauth_needed", has the user confirm who they
// are and tries once more. False means the user did not confirm; other errors, and a second
// "reauth_needed", go on to run(). The operation must therefore be fit to be called twice.
Task<bool> AccountPage::whenFresh(std::function<Task<void>()> operation) {
  bool reauth = false;
  try {
    Task<void> first = operation();
    co_await first;
  } catch (const AccountError& error) {
    if (error.code != "reauth_needed") throw;
    // Only noted here, since the confirmation has to be awaited and a catch handler cannot do
    // that.
    reauth = true;
  }
  if (!reauth) co_return true;
  Task<bool> confirming = confirmItsYou();
  if (!co_await confirming) co_return false;
  Task<void> again = operation();
  co_await again;
  co_return true;
}

Task<bool> AccountPage::confirmItsYou() {
  auto alive = lifetime_.token();
  const AppLocalizations& m = L10n::current();
  const std::optional<std::string> tok = token();
  if (!tok) co_return false;
  const AccountsApi api = sync_.api();
  // A key held on this device that still parses confirms the user without a question. If it does
  // not parse, the dialog is used instead.
  if (sync_.signIn()->key) {
    if (const auto key = RecoveryKey::parse(*sync_.signIn()->key)) {
      co_await api.signInWithKey(*key, *tok, true);
      co_return true;
    }
  }
  // Only kinds already on the account can prove who the user is, so the rows are the options whose
  // kind is among its methods. Create options are left out, since a passkey made now would prove
  // nothing.
  std::set<std::string> kinds;
  for (const Json& method : objectsOf(account_, "methods")) kinds.insert(textOf(method, "kind"));
  std::vector<WayChoice> rows;
  for (const SignInOption& option : signInOptions()) {
    if (option.create || !kinds.contains(std::string(option.kind))) continue;
    rows.push_back({std::string(option.kind), std::string(option.icon), option.title(m), {}});
  }
  if (kinds.contains("key")) rows.push_back({"key", "key", m.accountConfirmMyKey(), {}});
  Task<std::optional<std::string>> asked =
      hooks_.choose ? hooks_.choose("verified_user", m.accountConfirmItsYouTitle(),
                                    m.accountConfirmItsYouBody(), rows)
                    : askChoice(Watched<Gtk::Widget>(*this), "verified_user",
                                m.accountConfirmItsYouTitle(), m.accountConfirmItsYouBody(), rows);
  const std::optional<std::string> kind = co_await asked;
  if (!kind || !alive) co_return false;
  if (*kind == "key") {
    Task<std::optional<RecoveryKey>> typed = askKey();
    const std::optional<RecoveryKey> key = co_await typed;
    if (!key) co_return false;
    co_await api.signInWithKey(*key, *tok, true);
    co_return true;
  }
  // Repeats the filter of the rows, so "passkey" leads to the existing one. A sign-in given up
  // here returns false, and whenFresh() then does not repeat the operation.
  for (const SignInOption& option : signInOptions()) {
    if (option.kind != *kind || option.create) continue;
    Task<std::optional<SignInResult>> started = startOption(option, *tok, true);
    const std::optional<SignInResult> result = co_await started;
    co_return result.has_value();
  }
  co_return false;
}

Task<void> AccountPage::signOutHere() {
  const AppLocalizations& m = L10n::current();
  AccountSync& engine = sync_;
  Task<bool> asked =
      confirm({"logout", m.accountSignOutHereConfirmTitle(), m.accountSignOutHereConfirmBody(),
               m.accountSignOutHereConfirm(), std::nullopt});
  if (!co_await asked) co_return;
  Task<void> forgetting = engine.forget();
  co_await forgetting;
}

Task<void> AccountPage::signOutEverywhere() {
  const AppLocalizations& m = L10n::current();
  AccountSync& engine = sync_;
  Task<bool> asked = confirm({"devices", m.accountSignOutEverywhereConfirmTitle(),
                              m.accountSignOutEverywhereConfirmBody(),
                              m.accountSignOutEverywhereConfirm(), std::nullopt});
  if (!co_await asked) co_return;
  const std::optional<std::string> tok = token();
  if (!tok) co_return;
  const AccountsApi api = engine.api();
  // The server comes first: if this call fails, the exception skips forget() and the device stays
  // signed in, with the error shown. The other order would throw away the token the call needs.
  co_await api.signOutEverywhere(*tok);
  Task<void> forgetting = engine.forget(false);
  co_await forgetting;
}

Task<void> AccountPage::download() {
  // The export is complete before the user is asked where to put it, so a failed export opens no
  // save dialog. The toast comes only for a save that reported success.
  auto alive = lifetime_.token();
  AccountSync& engine = sync_;
  Task<std::string> exporting = engine.exportText();
  std::string text = co_await exporting;
  Task<bool> saving = hooks_.saveText ? hooks_.saveText("QUILLET sync data.json", std::move(text))
                                      : saveTextFile("QUILLET sync data.json", std::move(text),
                                                     Watched<Gtk::Window>(windowHolding(*this)));
  const bool saved = co_await saving;
  if (saved && alive) toast(L10n::current().accountDownloadSaved());
}

Task<void> AccountPage::deleteSync() {
  auto alive = lifetime_.token();
  const AppLocalizations& m = L10n::current();
  AccountSync& engine = sync_;
  Task<bool> asked = confirm({"delete", m.accountDeleteConfirmTitle(), m.accountDeleteConfirmBody(),
                              m.accountDeleteConfirm(), std::nullopt});
  if (!co_await asked) co_return;
  // Captures the engine rather than the page, and may be called a second time by whenFresh() after
  // a confirmation. Unlike removeMethod(), no refresh follows.
  std::function<Task<void>()> deleting = [&engine] { return engine.deleteAccount(); };
  Task<bool> fresh = whenFresh(deleting);
  const bool done = co_await fresh;
  if (done && alive) toast(m.accountDeletedToast());
}

Task<void> AccountPage::setFeedLinks(bool on) {
  auto alive = lifetime_.token();
  const AppLocalizations& m = L10n::current();
  AccountSync& engine = sync_;
  if (on) {
    Task<bool> asked =
        confirm({"link", m.accountFeedLinksConfirmTitle(), m.accountFeedLinksConfirmBody(),
                 m.accountFeedLinksConfirm(), std::nullopt});
    const bool yes = co_await asked;
    if (!yes) {
      // The switch has already moved when the question appears. Declining changes nothing in the
      // engine, so a rebuild is needed to put the switch back to the stored value.
      if (alive) rebuild();
      co_return;
    }
  }
  // Turning the setting off comes straight here without a question; only turning it on is
  // confirmed.
  engine.setSyncFeedLinks(on);
}

// ---------------------------------------------------------------------------------------
// The views

std::vector<Gtk::Widget*> AccountPage::view() {
  // body_ is tested below because this function is reached through the PageBody itself, which
  // could ask for its content before the pointer has been assigned.
  const bool nowSignedIn = sync_.signIn().has_value();
  // The other view starts at its top, not where the old one had been scrolled to.
  if (body_ && nowSignedIn != shownSignedIn_) body_->get_vadjustment()->set_value(0);
  shownSignedIn_ = nowSignedIn;
  std::vector<Gtk::Widget*> out = shownSignedIn_ ? signedIn() : signedOut();
  // New GTK 3 widgets start hidden, so every rebuild has to show the ones it made.
  for (Gtk::Widget* widget : out) widget->show_all();
  return out;
}

// Ends both views with the busy bar and the error line. The error stays through rebuilds until the
// next run() clears it or refresh() replaces it.
void AccountPage::tail(std::vector<Gtk::Widget*>& out) {
  if (busy_) out.push_back(busyBar());
  if (error_) {
    auto* label = textLabel(*error_, "");
    TextStyles::error(*label);
    label->set_xalign(0);
    label->set_margin_top(12);
    label->set_name("account-error");
    out.push_back(label);
  }
}

std::vector<Gtk::Widget*> AccountPage::signedOut() {
  const AppLocalizations& m = L10n::current();
  std::vector<Gtk::Widget*> out;
  auto* intro = textLabel(m.accountIntro(), "quillet-page-intro");
  intro->set_xalign(0);
  out.push_back(intro);
  auto* privacy = textLabel(m.accountPrivacySummary(), "");
  TextStyles::secondary(*privacy);
  privacy->set_xalign(0);
  privacy->set_margin_top(8);
  out.push_back(privacy);
  out.push_back(heading(m.accountTurnOnHeading()));
  // No value means the providers are still being asked for. An empty list would be an answer, and
  // leads to the rows.
  if (!providers_) {
    auto* checking = Gtk::make_managed<StatusCard>(
        StatusCard::Options{std::nullopt, true, m.accountCheckingWays(), std::nullopt, false});
    checking->set_name("account-checking");
    out.push_back(checking);
  } else {
    std::vector<Gtk::Widget*> rows;
    auto addRow = [&](const std::string& name, std::string_view icon, const std::string& title,
                      const std::string& subtitle, std::function<Task<void>()> operation) {
      ListRow::Options row;
      row.leading = Gtk::make_managed<IconTile>(icon, TileTone::normal);
      row.title = title;
      row.subtitle = subtitle;
      row.subtitleLines = 2;
      row.trailing = Gtk::make_managed<RowChevron>();
      row.enabled = !busy_;
      // Holds its own copy of the operation: the references that addRow takes are gone once the
      // view is built, while the tap comes later.
      row.onTap = [this, operation] { start(operation); };
      auto* widget = Gtk::make_managed<ListRow>(std::move(row));
      widget->set_name(name);
      rows.push_back(widget);
    };
    for (const SignInOption& option : signInOptions()) {
      if (std::find(providers_->begin(), providers_->end(), option.kind) == providers_->end()) {
        continue;
      }
      // Keeps the two passkey rows apart: the create option becomes "account-option-passkey-new",
      // the other "account-option-passkey". Other kinds get no suffix.
      const std::string name = "account-option-" + std::string(option.kind) +
                               (option.kind == "passkey" ? (option.create ? "-new" : "") : "");
      addRow(name, option.icon, option.title(m), option.line(m),
             [this, option] { return signInWith(option); });
    }
    // The two key rows are added whatever the server offers, so there is always a way to begin,
    // even after the request for providers has failed.
    addRow("account-make-key", "key", m.accountMakeKeyTitle(), m.accountMakeKeyLine(),
           [this] { return makeKey(); });
    addRow("account-have-key", "key", m.accountHaveKeyTitle(), m.accountHaveKeyLine(),
           [this] { return enterKeySignIn(); });
    out.push_back(Gtk::make_managed<RowsCard>(rows, 68));
  }
  tail(out);
  const std::string address = site::domain() + "/security";
  auto* caption = textLabel(m.accountSecurityLink(address) + "\n" + m.commonEnglishOfficial(), "");
  TextStyles::caption(*caption);
  caption->set_xalign(0);
  caption->set_margin_top(24);
  out.push_back(caption);
  return out;
}

Gtk::Widget* AccountPage::statusCard() {
  const AppLocalizations& m = L10n::current();
  const SyncPhase phase = sync_.phase();
  const std::optional<std::string>& problem = sync_.problem();
  ListRow::Options row;
  TileTone tone = TileTone::normal;
  switch (phase) {
    case SyncPhase::syncing:
      row.leading = Gtk::make_managed<Spinner>(24);
      row.title = m.syncStatusSyncing();
      row.subtitle = m.syncStatusSyncingLine();
      break;
    case SyncPhase::failed:
      tone = TileTone::error;
      row.leading = Gtk::make_managed<IconTile>("sync_problem", tone);
      row.title = m.syncStatusFailed();
      row.subtitle = problem ? *problem : m.syncStatusFailedLine();
      break;
    case SyncPhase::needsKey:
      tone = TileTone::error;
      row.leading = Gtk::make_managed<IconTile>("lock", tone);
      row.title = m.syncStatusNeedsKey();
      // This phase has no standard line to fall back on, so without a problem text the subtitle is
      // empty.
      row.subtitle = problem.value_or("");
      break;
    // Both phases look alike here: the card belongs to the signed-in view. The line gives the time
    // of the last sync if there was one, else the general text.
    case SyncPhase::idle:
    case SyncPhase::off:
      row.leading = Gtk::make_managed<IconTile>("cloud_done", tone);
      row.title = m.syncStatusOn();
      row.subtitle = sync_.lastSynced() ? m.syncStatusUpToDate(clockTime(*sync_.lastSynced()))
                                        : m.syncStatusOnLine();
      break;
  }
  row.subtitleLines = 3;
  auto* button = Gtk::make_managed<Gtk::Button>(m.syncNow());
  button->get_style_context()->add_class("quillet-outlined-button");
  button->set_valign(Gtk::ALIGN_CENTER);
  button->set_name("account-sync-now");
  // Disabled during a sync the engine started by itself as well as during an operation of this
  // page; the two are separate states.
  button->set_sensitive(phase != SyncPhase::syncing && !busy_);
  button->signal_clicked().connect([this] { start([this] { return syncNow(); }); });
  row.trailing = button;
  auto* status = Gtk::make_managed<ListRow>(std::move(row));
  status->set_name("account-status");
  std::vector<Gtk::Widget*> rows{status};
  // The note belongs to a failure with a text of its own; the general failure line stands without
  // it.
  if (phase == SyncPhase::failed && problem) {
    auto* note = textLabel(m.syncFailedNote(), "");
    TextStyles::caption(*note);
    note->set_xalign(0);
    note->set_margin_start(16);
    note->set_margin_bottom(12);
    note->set_name("account-failed-note");
    rows.push_back(note);
  }
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  for (auto* widget : rows) column->pack_start(*widget, false, false);
  return Gtk::make_managed<OutlinedCard>(*column);
}

void AccountPage::waysToSignIn(std::vector<Gtk::Widget*>& out) {
  // Until the details have loaded there is no heading either; devices() shows the loading card for
  // the whole page.
  if (!account_) return;
  const AppLocalizations& m = L10n::current();
  const std::vector<Json> methods = objectsOf(account_, "methods");
  const bool enc = accountEnc(account_);
  bool hasKey = false;
  bool recoverable = false;
  out.push_back(heading(m.accountWaysHeading()));
  std::vector<Gtk::Widget*> rows;
  for (const Json& method : methods) {
    const std::string kind = textOf(method, "kind");
    const std::string id = textOf(method, "id");
    hasKey = hasKey || kind == "key";
    // One of these four kinds is enough. An account with only a key and a passkey leaves this
    // false and gets the note under the card.
    recoverable = recoverable || kind == "google" || kind == "microsoft" || kind == "apple" ||
                  kind == "steam";
    ListRow::Options row;
    row.leading = Gtk::make_managed<IconTile>(methodKindIcon(kind), TileTone::normal);
    row.title = methodKindLabel(kind, m).value_or(m.accountMethodUnknown());
    if (const auto day = dayOf(method, "added_day"))
      row.subtitle = m.accountMethodAdded(dayLabel(*day));
    // The last method gets no remove button, so the page offers no way to leave an account without
    // a sign-in. With two methods both have the button; after one is removed, the refresh takes it
    // from the other.
    if (methods.size() >= 2) {
      auto* remove = textButton(m.commonRemove(), "account-remove-" + id, !busy_);
      remove->signal_clicked().connect(
          [this, method] { start([this, method] { return removeMethod(method); }); });
      row.trailing = remove;
    }
    auto* widget = Gtk::make_managed<ListRow>(std::move(row));
    widget->set_name("account-method-" + id);
    rows.push_back(widget);
  }
  ListRow::Options add;
  add.leading = Gtk::make_managed<IconTile>("add", TileTone::normal);
  add.title = m.accountAddMethod();
  add.subtitle = m.accountAddMethodLine();
  add.trailing = Gtk::make_managed<RowChevron>();
  add.enabled = !busy_;
  // Built after the loop, because hasKey is complete only then, and captured by value, because the
  // locals are gone when the row is tapped.
  add.onTap = [this, enc, hasKey] {
    start([this, enc, hasKey] { return addMethod(enc, hasKey); });
  };
  auto* addRow = Gtk::make_managed<ListRow>(std::move(add));
  addRow->set_name("account-add-method");
  rows.push_back(addRow);
  out.push_back(Gtk::make_managed<RowsCard>(rows, 68));
  if (!recoverable) {
    auto* note = textLabel(m.accountNotRecoverableNote(), "");
    TextStyles::secondary(*note);
    note->set_xalign(0);
    note->set_margin_top(8);
    note->set_name("account-not-recoverable");
    out.push_back(note);
  }
}

void AccountPage::devices(std::vector<Gtk::Widget*>& out) {
  const AppLocalizations& m = L10n::current();
  // The heading stands over the loading card or the devices, never over nothing.
  const auto devicesHeading = [&] { out.push_back(heading(m.accountDevicesHeading())); };
  if (!account_) {
    // Once the details failed, the error line says so and nothing spins beside it.
    if (!accountFailed_) {
      devicesHeading();
      out.push_back(Gtk::make_managed<StatusCard>(
          StatusCard::Options{std::nullopt, true, m.accountLoading(), std::nullopt, false}));
    }
    return;
  }
  // Details that loaded with no sessions give no heading and no card.
  if (objectsOf(account_, "sessions").empty()) return;
  devicesHeading();
  std::vector<Gtk::Widget*> rows;
  for (const Json& session : objectsOf(account_, "sessions")) {
    const std::string platform = textOf(session, "platform");
    const std::string id = textOf(session, "id");
    const auto current = session.find("current");
    const bool isCurrent =
        current != session.end() && current->is_boolean() && current->get<bool>();
    ListRow::Options row;
    row.leading = Gtk::make_managed<IconTile>(platformIcon(platform), TileTone::normal);
    const std::string label = platformLabel(platform, m);
    row.title = isCurrent ? m.accountDeviceThisOne(label) : label;
    if (const auto day = dayOf(session, "last_used_day"))
      row.subtitle = m.accountLastUsed(dayLabel(*day));
    // The device in use has no button here; it signs out through its own row in thisDevice(),
    // which also makes the engine forget the sign-in.
    if (!isCurrent) {
      auto* signOut =
          textButton(m.accountSignOutDevice(), "account-session-sign-out-" + id, !busy_);
      signOut->signal_clicked().connect(
          [this, id] { start([this, id] { return removeSession(id); }); });
      row.trailing = signOut;
    }
    auto* widget = Gtk::make_managed<ListRow>(std::move(row));
    widget->set_name("account-session-" + id);
    rows.push_back(widget);
  }
  out.push_back(Gtk::make_managed<RowsCard>(rows, 68));
}

void AccountPage::thisDevice(std::vector<Gtk::Widget*>& out) {
  const AppLocalizations& m = L10n::current();
  out.push_back(heading(m.accountThisDeviceHeading()));
  std::vector<Gtk::Widget*> rows;
  {
    ListRow::Options row;
    row.leading = Gtk::make_managed<IconTile>("link", TileTone::normal);
    row.title = m.accountFeedLinksTitle();
    row.subtitle = m.accountFeedLinksLine();
    auto* toggle = Gtk::make_managed<Gtk::Switch>();
    toggle->set_name("account-feed-links");
    toggle->set_valign(Gtk::ALIGN_CENTER);
    // Set before the handler is connected, so that building the view does not count as the user
    // flipping the switch.
    toggle->set_active(sync_.signIn() && sync_.signIn()->syncFeedLinks);
    toggle->set_sensitive(!busy_);
    toggle->property_active().signal_changed().connect([this, toggle] {
      const bool on = toggle->get_active();
      // A change to the value already stored is no request, so flipping the switch back asks
      // nothing and sets nothing.
      if (sync_.signIn() && on == sync_.signIn()->syncFeedLinks) return;
      // Does not go through start(): run() would rebuild the page at once and reset the switch to
      // its stored value while the question is still open.
      setFeedLinks(on).detach();
    });
    row.trailing = toggle;
    rows.push_back(Gtk::make_managed<ListRow>(std::move(row)));
  }
  auto tapRow = [&](const std::string& name, std::string_view icon, const std::string& title,
                    const std::string& subtitle, std::function<Task<void>()> operation,
                    TileTone tone = TileTone::normal) {
    ListRow::Options row;
    row.leading = Gtk::make_managed<IconTile>(icon, tone);
    row.title = title;
    row.subtitle = subtitle;
    row.enabled = !busy_;
    // Copies the operation for the same reason as the rows of the signed-out view; busy_ greys
    // these rows out as well.
    row.onTap = [this, operation] { start(operation); };
    auto* widget = Gtk::make_managed<ListRow>(std::move(row));
    widget->set_name(name);
    return widget;
  };
  rows.push_back(tapRow("account-sign-out-here", "logout", m.accountSignOutHereTitle(),
                        m.accountSignOutHereLine(), [this] { return signOutHere(); }));
  rows.push_back(tapRow("account-sign-out-everywhere", "devices", m.accountSignOutEverywhereTitle(),
                        m.accountSignOutEverywhereLine(), [this] { return signOutEverywhere(); }));
  out.push_back(Gtk::make_managed<RowsCard>(rows, 68));

  out.push_back(heading(m.accountDataHeading()));
  std::vector<Gtk::Widget*> data;
  data.push_back(tapRow("account-download", "download", m.accountDownloadTitle(),
                        m.accountDownloadLine(), [this] { return download(); }));
  data.push_back(tapRow(
      "account-delete", "delete", m.accountDeleteTitle(), m.accountDeleteLine(),
      [this] { return deleteSync(); }, TileTone::error));
  out.push_back(Gtk::make_managed<RowsCard>(data, 68));
}

void AccountPage::yourData(std::vector<Gtk::Widget*>& out) {
  if (!account_ || !account_->is_object()) return;
  const auto inner = account_->find("account");
  if (inner == account_->end() || !inner->is_object()) return;
  // The day sits in the nested "account" object, not at the top level. Without it, or with a value
  // that is not an integer, nothing is shown.
  if (const auto day = dayOf(*inner, "kept_until_day")) {
    auto* kept = textLabel(L10n::current().accountKeptUntil(dayLabel(*day)), "");
    TextStyles::secondary(*kept);
    kept->set_xalign(0);
    kept->set_margin_top(12);
    kept->set_name("account-kept-until");
    out.push_back(kept);
  }
}

std::vector<Gtk::Widget*> AccountPage::signedIn() {
  const AppLocalizations& m = L10n::current();
  std::vector<Gtk::Widget*> out;
  out.push_back(statusCard());
  // The button appears only in this phase, when the engine lacks a key it can use; giveKey() hands
  // it one, and the next rebuild leaves the button out if the phase has changed.
  if (sync_.phase() == SyncPhase::needsKey) {
    auto* button = Gtk::make_managed<Gtk::Button>();
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    row->pack_start(*glyph("key", 18, Gdk::RGBA("white")), false, false);
    // A long label (German, enlarged text) wraps inside the button rather than widening
    // the window.
    auto* label = Gtk::make_managed<Gtk::Label>(m.accountEnterMyKey());
    label->set_name("account-enter-key-label");
    label->set_line_wrap(true);
    // Breaks between words where it can, and inside a word that is wider than the button.
    label->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
    label->set_xalign(0);
    row->pack_start(*label, false, false);
    button->add(*row);
    button->get_style_context()->add_class("quillet-filled-button");
    button->set_name("account-enter-key");
    button->set_halign(Gtk::ALIGN_START);
    button->set_margin_top(12);
    button->set_sensitive(!busy_);
    button->signal_clicked().connect([this] { start([this] { return giveKey(); }); });
    out.push_back(button);
  }
  waysToSignIn(out);
  devices(out);
  thisDevice(out);
  yourData(out);
  tail(out);
  return out;
}

}  // namespace quillet
