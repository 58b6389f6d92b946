#pragma once

// The dialog through which a player joins somebody else's party or game: by the six-character
// code of an online party, by picking a game announced on the local network (asking for its
// 4-digit code when it needs one), or by a host's typed address and port. It closes with the
// joined session, or with none when cancelled; a join that completes after it closed is
// closed at once, so the host sees the player go.

#include <gtkmm/entry.h>
#include <sigc++/connection.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/ui_kit.hpp"
#include "net/discovery/discovery.hpp"
#include "platform/async.hpp"

namespace Gtk {
class ProgressBar;
}

namespace quillet {

class ClientSession;
class GameBrowser;
class Settings;

class JoinDialog : public KitDialog {
 public:
  struct Options {
    // Makes the network list's browser; by default one listening on the discovery port.
    std::function<std::unique_ptr<GameBrowser>()> browser;
    // Looks a host name up to one IPv4 address; by default GIO's resolver.
    std::function<Task<std::string>(std::string)> resolve;
    // The session layer's joins; by default ClientSession::joinCode and ClientSession::join.
    using JoinCode = std::function<Task<std::unique_ptr<ClientSession>>(
        std::string code, int color, std::string name, std::function<void()> onWaiting)>;
    using JoinLan = std::function<Task<std::unique_ptr<ClientSession>>(
        std::string address, int port, std::optional<std::string> code, int color, std::string name,
        std::function<void()> onWaiting)>;
    JoinCode joinCode;
    JoinLan join;
  };

  // `code`: a join code from an invite link, joined with after the first frame.
  JoinDialog(Gtk::Window& parent, const Settings& settings, std::optional<std::string> code = {},
             Options options = {});
  ~JoinDialog() override;

  // Shows the dialog over `parent` and gives the joined session, or none.
  static Task<std::unique_ptr<ClientSession>> run(Gtk::Window& parent, const Settings& settings,
                                                  std::optional<std::string> code = {},
                                                  Options options = {});

  // What the dialog shows, for its tests.
  bool busy() const { return busy_; }
  bool waiting() const { return waiting_; }
  bool addressOpen() const { return addressOpen_; }
  const std::optional<std::string>& error() const { return error_; }
  const std::optional<std::string>& updateLink() const { return updateLink_; }
  Gtk::Entry& codeField() { return *codeField_; }
  Gtk::Entry& addressField() { return *addressField_; }
  GameBrowser& browser() { return *browser_; }
  // The code prompt while it is open.
  KitDialog* codePrompt() const { return prompt_; }
  Gtk::Entry* codePromptField() const { return promptField_; }
  // The session the dialog closed with (taken once).
  std::unique_ptr<ClientSession> takeSession();

  // What the controls do.
  void joinByCode();
  void joinByAddress();
  void toggleAddress();
  void joinGame(const GameAnnouncement& game);

 protected:
  void on_response(int response) override;

 private:
  Task<void> runJoinByCode();
  Task<void> runJoinByAddress();
  Task<void> runJoin(std::string address, int port, bool codeNeeded, std::string hostName);
  Task<void> awaitJoin(Task<std::unique_ptr<ClientSession>> joining);
  Task<std::optional<std::string>> askCode(std::string hostName);
  void hostAsks();
  void failed(std::exception_ptr error);
  void closing();
  void rebuildSoon();
  void rebuild();
  Gtk::Widget* codeRow();
  Gtk::Widget* networkCard();
  Gtk::Widget* gameRow(const GameAnnouncement& game);
  Gtk::Widget* addressRow();

  const Settings& settings_;
  Options options_;
  std::unique_ptr<GameBrowser> browser_;
  std::unique_ptr<Gtk::Entry> codeField_;
  std::unique_ptr<Gtk::Entry> addressField_;
  bool busy_ = false;
  bool waiting_ = false;
  bool addressOpen_ = false;
  bool focusAddress_ = false;
  std::optional<std::string> error_;
  std::optional<std::string> updateLink_;
  std::unique_ptr<ClientSession> session_;
  bool closed_ = false;
  bool filtering_ = false;
  KitDialog* prompt_ = nullptr;
  Gtk::Entry* promptField_ = nullptr;
  sigc::connection browserChanged_;
  sigc::connection pending_;
  sigc::connection firstFrame_;
  Lifetime lifetime_;
};

}  // namespace quillet
