#pragma once

// The first steps into a party: the start dialog (create a party or join one), the
// choices card it shares with the people dialog, and the create dialog in which a future
// host names the party and chooses where friends join. Nothing here starts hosting: the
// callers of askCreateParty do that with the options it gives.

#include <gtkmm/entry.h>
#include <gtkmm/switch.h>

#include <functional>
#include <optional>
#include <string>

#include "kit/ui_kit.hpp"
#include "party/screens/start/create_choice.hpp"
#include "platform/async.hpp"

namespace quillet {

class Settings;

// A card with the rows "Create a party" and "Join a party".
class PartyChoices : public OutlinedCard {
 public:
  struct Options {
    std::function<void()> onCreate;
    std::function<void()> onJoin;
    std::optional<std::string> createLine;  // none: the usual line
    std::optional<std::string> joinLine;    // none: the usual line
  };
  explicit PartyChoices(Options options);
  ListRow& createRow() { return *create_; }
  ListRow& joinRow() { return *join_; }

 private:
  PartyChoices(Options options, Gtk::Box& rows);
  ListRow* create_ = nullptr;
  ListRow* join_ = nullptr;
};

// Asks whether to create a party or to join one.
class StartPartyDialog : public KitDialog {
 public:
  explicit StartPartyDialog(Gtk::Window& parent);
  // The answer given; none until a row was chosen.
  const std::optional<PartyStart>& answer() const { return answer_; }
  PartyChoices& choices() { return *choices_; }

  // Shows the dialog over `parent`: the choice, or none when it was cancelled.
  static Task<std::optional<PartyStart>> ask(Gtk::Window& parent);

 private:
  std::optional<PartyStart> answer_;
  PartyChoices* choices_ = nullptr;
};

// Names a new party and chooses where friends join, whether the host lets each joiner
// in, and (on this Wi-Fi) whether joiners need the code.
class CreatePartyDialog : public KitDialog {
 public:
  CreatePartyDialog(Gtk::Window& parent, bool requireCode, bool forTv = false,
                    bool inPuzzle = false);

  // Checks the name: closes with the options, or shows the problem and stays open.
  // Says whether the dialog may close.
  bool start();
  // Proposes another random name.
  void dice();
  // A tap on the Wi-Fi (false) or online (true) row.
  void chooseOnline(bool online);

  const CreateChoice& choice() const { return choice_; }
  const std::optional<PartyOptions>& result() const { return result_; }
  const std::optional<std::string>& nameError() const { return nameError_; }
  Gtk::Entry& nameField() { return *name_; }
  Gtk::Switch& askSwitch() { return *ask_; }
  Gtk::Switch& codeSwitch() { return *code_; }
  // The require-code row, shown only for a party on this Wi-Fi.
  Gtk::Widget& codeRow() { return *codeRow_; }
  ListRow& kindRow(bool online) { return online ? *onlineRow_ : *wifiRow_; }
  // Whether a row of the where-friends-join choice shows as chosen.
  bool shownChosen(bool online) const;
  const std::string& intro() const { return intro_; }

  // Shows the dialog over `parent`: the options, or none when it was cancelled.
  static Task<std::optional<PartyOptions>> ask(Gtk::Window& parent, bool requireCode,
                                               bool forTv = false, bool inPuzzle = false);

 private:
  ListRow* kind(bool online);
  void refresh();
  void setNameError(std::optional<std::string> error);

  CreateChoice choice_;
  std::string intro_;
  std::optional<PartyOptions> result_;
  std::optional<std::string> nameError_;
  Gtk::Entry* name_ = nullptr;
  Gtk::Label* error_ = nullptr;
  Gtk::Switch* ask_ = nullptr;
  Gtk::Switch* code_ = nullptr;
  Gtk::Widget* codeRow_ = nullptr;
  ListRow* wifiRow_ = nullptr;
  ListRow* onlineRow_ = nullptr;
  Gtk::Image* wifiMark_ = nullptr;
  Gtk::Image* onlineMark_ = nullptr;
  bool settingSwitches_ = false;
};

// Opens the create dialog with the settings' code choice; on Start stores the party's
// name and the code choice in the settings, saves them and gives the options. None when
// the user cancelled (the settings are then untouched).
Task<std::optional<PartyOptions>> askCreateParty(Gtk::Window& parent, Settings& settings,
                                                 bool forTv = false, bool inPuzzle = false);

}  // namespace quillet
