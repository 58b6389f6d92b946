#pragma once

// The party's suggestions for every member: who suggested what, withdrawing what the party
// rule allows and "Play this" for whoever the rule lets start a puzzle; and playSuggestion,
// the one way the screens start a puzzle of the host's library for the party.

#include <memory>
#include <string>
#include <vector>

#include "kit/ui_kit.hpp"
#include "party/screens/bar/party_bar.hpp"
#include "platform/async.hpp"

namespace quillet {

class PartyController;

class SuggestionsDialog : public KitDialog, public FollowsParty {
 public:
  SuggestionsDialog(Gtk::Window& parent, std::shared_ptr<PartyController> controller);
  ~SuggestionsDialog() override;
  void rebuild() override;
  // The rows as shown now.
  const std::vector<party_bar_text::SuggestionRow>& rows() const { return rows_; }
  // The key whose "Play this" was pressed, once the dialog closes for it.
  const std::string& playing() const { return playing_; }

  static constexpr int playResponse = 1;

 private:
  std::vector<party_bar_text::SuggestionRow> rows_;
  std::string playing_;
};

// Opens the suggestions dialog over the window of `context`; completes when it closes.
Task<void> showSuggestions(Gtk::Widget& context, std::shared_ptr<PartyController> controller);

// Starts the puzzle `key` for the party; a refusal is shown as a short message.
Task<void> playSuggestion(Gtk::Widget& context, std::shared_ptr<PartyController> controller,
                          std::string key);

}  // namespace quillet
