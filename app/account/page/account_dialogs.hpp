#pragma once

// The account page's dialogs: the new recovery key with its end-of-key check, entering a
// saved key, the "continue in your browser" dialog that runs a browser sign-in or human
// check, the lists of ways to choose from, and saving a text as a file.

#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/progressbar.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "account/keys/recovery_key.hpp"
#include "account/signin/browser_sign_in.hpp"
#include "kit/ui_kit.hpp"
#include "platform/async.hpp"
#include "platform/value_notifier.hpp"

namespace quillet {

// The preparation of a new sync: a fraction below 1 while it runs, 1 when it ended well,
// none when it failed.
using KeyProgress = ValueNotifier<std::optional<double>>;

// Shows a new key; answers Gtk::RESPONSE_OK once the user typed the key's end and pressed
// the last button, Gtk::RESPONSE_CANCEL for Cancel.
class RecoveryKeyDialog : public KitDialog {
 public:
  RecoveryKeyDialog(Gtk::Window& parent, RecoveryKey key, std::shared_ptr<KeyProgress> progress,
                    bool adding);
  ~RecoveryKeyDialog() override;
  bool confirming() const { return confirming_; }
  Gtk::Entry& checkField() { return *field_; }
  const std::optional<std::string>& error() const { return error_; }
  // What the buttons do.
  void showCheck(bool on);
  void check();
  void copy();
  // The progress line's text now (empty without a progress).
  std::string progressText() const;
  double progressFraction() const;

 private:
  void build();
  void followProgress();

  RecoveryKey key_;
  std::shared_ptr<KeyProgress> progress_;
  bool adding_;
  bool confirming_ = false;
  std::optional<std::string> error_;
  Gtk::Entry* field_ = nullptr;
  std::string typed_;
  Gtk::Button* cancel_ = nullptr;
  Gtk::Button* saved_ = nullptr;
  Gtk::Button* back_ = nullptr;
  Gtk::Button* turnOn_ = nullptr;
  Gtk::ProgressBar* bar_ = nullptr;
  Gtk::Label* barLine_ = nullptr;
  sigc::connection progressChanged_;
  Lifetime lifetime_;
};

// Asks for a saved key; answers Gtk::RESPONSE_OK with `key()` set.
class EnterKeyDialog : public KitDialog {
 public:
  explicit EnterKeyDialog(Gtk::Window& parent);
  Gtk::Entry& field() { return *field_; }
  const std::optional<RecoveryKey>& key() const { return key_; }
  const std::optional<std::string>& error() const { return error_; }
  void done();

 private:
  Gtk::Entry* field_ = nullptr;
  Gtk::Label* errorLine_ = nullptr;
  std::optional<RecoveryKey> key_;
  std::optional<std::string> error_;
};

// One row of a choice dialog.
struct WayChoice {
  std::string answer;
  std::string icon;
  std::string title;
  std::optional<std::string> line;
};

// A list of ways to choose from, with Cancel; the chosen row's answer.
class WayChoiceDialog : public KitDialog {
 public:
  WayChoiceDialog(Gtk::Window& parent, const std::string& icon, const std::string& title,
                  const std::optional<std::string>& body, std::vector<WayChoice> rows);
  const std::optional<std::string>& chosen() const { return chosen_; }
  // Taps the row with that answer (what a click does).
  bool choose(const std::string& answer);

 private:
  std::vector<WayChoice> rows_;
  std::optional<std::string> chosen_;
};

// "Continue in your browser": a spinner with the line, and Cancel, which fires the cancel
// signal once and leaves the dialog open. A tap outside does not close it.
class BrowserDialog : public KitDialog {
 public:
  BrowserDialog(Gtk::Window& parent, const std::string& line, CancelSignal cancel);
  ~BrowserDialog() override;
  bool closed() const { return closed_; }
  // Closes it unless something else did.
  void finish();

 private:
  CancelSignal cancel_;
  bool closed_ = false;
};

// The browser dialog that is open now, if any (tests).
BrowserDialog* openBrowserDialog();

Gtk::Window* windowHolding(Gtk::Widget& widget);
// Shows a dialog over the window of `context` and answers the dialog's own answer.
Task<std::optional<bool>> askRecoveryKey(Watched<Gtk::Widget> context, RecoveryKey key,
                                         std::shared_ptr<KeyProgress> progress, bool adding);
Task<std::optional<RecoveryKey>> askEnterKey(Watched<Gtk::Widget> context);
Task<std::optional<std::string>> askChoice(Watched<Gtk::Widget> context, std::string icon,
                                           std::string title, std::optional<std::string> body,
                                           std::vector<WayChoice> rows);
Task<bool> askConfirm(Watched<Gtk::Widget> context, ConfirmDialog::Options options);

// Shows the browser dialog while `action` runs with its cancel signal; closes the dialog
// (unless it was closed otherwise) when the action ends and answers its result.
template <typename T>
Task<T> whileInBrowser(Watched<Gtk::Widget> context, std::string line,
                       std::function<Task<T>(CancelSignal)> action) {
  CancelSignal cancel;
  std::unique_ptr<BrowserDialog> dialog;
  if (Gtk::Widget* widget = context.get()) {
    if (Gtk::Window* window = windowHolding(*widget)) {
      dialog = std::make_unique<BrowserDialog>(*window, line, cancel);
      dialog->show();
    }
  }
  std::exception_ptr failure;
  std::optional<T> result;
  try {
    Task<T> running = action(cancel);
    result.emplace(co_await running);
  } catch (...) {
    failure = std::current_exception();
  }
  if (dialog) dialog->finish();
  dialog.reset();
  if (failure) std::rethrow_exception(failure);
  co_return std::move(*result);
}

// The human check of a new recovery-key sync, in the browser dialog.
Task<std::optional<std::vector<std::pair<std::string, std::string>>>> passTurnstile(
    Watched<Gtk::Widget> context, std::string id, HumanCheck check);

// Saves `text` where the user picks, proposing `suggestedName`; the extension is the
// name's (txt when it has none) and is added to a chosen name without it. The file is
// written owner-only. True when saved, false when cancelled; a failed write throws.
Task<bool> saveTextFile(std::string suggestedName, std::string text,
                        Watched<Gtk::Window> parent = nullptr);

}  // namespace quillet
