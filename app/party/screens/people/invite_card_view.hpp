#pragma once

// What the invite code card says for a hosted game: its label, the big line (the code
// spaced out, hidden in streamer mode unless peeked at), which buttons it offers, and the
// invite text that is copied, which always holds the real code.

#include <string>

namespace quillet {

class AppLocalizations;

struct InviteCardView {
  std::string label;          // "GAME CODE", "ROOM CODE" or "NO CODE NEEDED"
  std::string big;            // the code's characters with single spaces, dots, or a line
  bool isCode = false;        // the big line is a code (drawn larger)
  bool linkButton = false;    // online: "Copy link"
  bool peekButton = false;    // streamer mode with a code: "Hold to peek"
  bool streamerNote = false;  // streamer mode: the note under the buttons
  bool online = false;        // a globe, else the Wi-Fi icon
};

// `global`: an online party through the relay; `requireCode`: joiners give the code.
InviteCardView inviteCardView(bool global, bool requireCode, const std::string& code, bool streamer,
                              bool peek, const AppLocalizations& m);

// The invite text for friends: online with the join link and the code, on the Wi-Fi with
// the code when one is required, else without one.
std::string inviteText(bool global, bool requireCode, const std::string& code,
                       const AppLocalizations& m);

}  // namespace quillet
