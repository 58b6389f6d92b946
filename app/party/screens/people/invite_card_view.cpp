/*
 * Turns a hosted game's flags and code into the plain values the invite card draws and the text
 * that gets copied, masking only the card's big line in streamer mode.
 */
#include "party/screens/people/invite_card_view.hpp"

#include "l10n/app_localizations.hpp"
#include "party/invite/invite.hpp"
#include "platform/text.hpp"

namespace quillet {

InviteCardView inviteCardView(bool global, bool requireCode, const std::string& code, bool streamer,
                              bool peek, const AppLocalizations& m) {
  InviteCardView v;
  v.online = global;
  // An online game shows its code even when `requireCode` is false.
  const bool needsCode = global || requireCode;
  v.label =
      global ? m.peopleGameCode() : (requireCode ? m.peopleRoomCode() : m.peopleNoCodeNeeded());
  if (needsCode) {
    v.isCode = true;
    // Split by code point, so "AB12" reads "A B 1 2", or four spaced dots when masked. An empty
    // code leaves the line empty with `isCode` still true.
    const std::u32string chars = text::codePoints(code);
    for (std::size_t i = 0; i < chars.size(); ++i) {
      if (i) v.big += ' ';
      if (streamer && !peek) {
        v.big += "\u2022";
      } else {
        text::appendUtf8(v.big, chars[i]);
      }
    }
  } else {
    v.big = m.peopleOpenToNetwork();
  }
  v.linkButton = global;
  v.peekButton = streamer && needsCode;
  v.streamerNote = streamer;
  return v;
}

std::string inviteText(bool global, bool requireCode, const std::string& code,
                       const AppLocalizations& m) {
  if (global) return m.inviteTextOnline(invite::inviteLink(code), code);
  if (requireCode) return m.inviteTextWifiCode(code);
  return m.inviteTextWifi();
}

}  // namespace quillet
