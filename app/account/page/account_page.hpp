#pragma once

// The account page: what sync is and the ways to turn it on while this device is signed
// out; once signed in, how sync is doing, the ways to sign in, the signed-in devices, this
// device's switches and the user's data. Every control starts its work through `run`,
// which disables the controls while it runs and shows an AccountError's message as the
// page's error line. The page rebuilds whenever the sync engine changes.

#include <gtkmm/box.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "account/page/account_dialogs.hpp"
#include "account/signin/sign_in_option.hpp"
#include "account/sync/account_sync.hpp"
#include "platform/async.hpp"
#include "platform/json.hpp"

namespace quillet {

class PageBody;

class AccountPage : public Gtk::Box {
 public:
  // How the page asks the user and reaches the browser; tests replace them. Empty members
  // use the page's dialogs and the system browser.
  struct Hooks {
    std::function<Task<std::optional<SignInResult>>(SignInOption, std::optional<std::string>,
                                                    bool reauth)>
        startSignIn;
    std::function<Task<std::optional<RecoveryKey>>()> enterKey;
    std::function<Task<std::optional<bool>>(RecoveryKey, std::shared_ptr<KeyProgress>, bool)>
        showKey;
    std::function<Task<bool>(ConfirmDialog::Options)> confirm;
    std::function<Task<std::optional<std::string>>(std::string icon, std::string title,
                                                   std::optional<std::string> body,
                                                   std::vector<WayChoice> rows)>
        choose;
    std::function<Task<bool>(std::string name, std::string text)> saveText;
    AccountsApi::PassHuman passHuman;
  };

  explicit AccountPage(AccountSync& sync, Hooks hooks = {});
  ~AccountPage() override;

  AccountSync& sync() const { return sync_; }
  bool busy() const { return busy_; }
  const std::optional<std::string>& error() const { return error_; }
  const std::optional<std::vector<std::string>>& providers() const { return providers_; }
  const std::optional<Json>& account() const { return account_; }
  bool signedInView() const { return shownSignedIn_; }

  // The one way a control starts work (see the file comment).
  Task<void> run(std::function<Task<void>()> operation);
  // Fetches the account details again (signed in only); a 401 signs this device out.
  Task<void> refresh();
  // Starts an operation through `run` without waiting (what a control does).
  void start(std::function<Task<void>()> operation);

  // What the controls run.
  Task<void> signInWith(SignInOption option);
  Task<void> enterKeySignIn();
  Task<void> makeKey();
  Task<void> giveKey();
  Task<void> syncNow();
  Task<void> addMethod(bool enc, bool hasKey);
  Task<void> removeMethod(Json method);
  Task<void> removeSession(std::string id);
  Task<void> signOutHere();
  Task<void> signOutEverywhere();
  Task<void> download();
  Task<void> deleteSync();
  // The feed-links switch (outside `run`).
  Task<void> setFeedLinks(bool on);
  Task<bool> whenFresh(std::function<Task<void>()> operation);
  Task<bool> confirmItsYou();

  // Builds the view again from the engine and the page's state.
  void rebuild();

 private:
  Task<void> load();
  std::vector<Gtk::Widget*> view();
  std::vector<Gtk::Widget*> signedOut();
  std::vector<Gtk::Widget*> signedIn();
  Gtk::Widget* statusCard();
  void waysToSignIn(std::vector<Gtk::Widget*>& out);
  void devices(std::vector<Gtk::Widget*>& out);
  void thisDevice(std::vector<Gtk::Widget*>& out);
  void yourData(std::vector<Gtk::Widget*>& out);
  void tail(std::vector<Gtk::Widget*>& out);
  void toast(const std::string& text);
  Task<std::optional<SignInResult>> startOption(SignInOption option,
                                                std::optional<std::string> linkToken, bool reauth);
  Task<std::optional<RecoveryKey>> askKey();
  Task<bool> confirm(ConfirmDialog::Options options);
  std::optional<std::string> token() const;

  AccountSync& sync_;
  Hooks hooks_;
  std::optional<std::vector<std::string>> providers_;
  std::optional<Json> account_;
  std::optional<std::string> error_;
  // The last request for the account details failed: nothing is loading any more.
  bool accountFailed_ = false;
  bool busy_ = false;
  bool shownSignedIn_ = false;
  PageBody* body_ = nullptr;
  sigc::connection changed_;
  Lifetime lifetime_;
};

}  // namespace quillet
