/*
 * Writes and reads the messages that turn a player away, and the player record. One table pairs
 * each refusal code with an English text for the wire and a localized one for the screen.
 * refused() sends the code with the English reason; reasonText() on the receiving side prefers its
 * own localized text for a code it knows and otherwise shows the cleaned reason, so a receiver
 * that lacks the code still has words to show. refusal() builds on that and adds the update link.
 */
#include "net/session/session_messages.hpp"

#include <array>

#include "about/web_site.hpp"
#include "l10n/app_localizations.hpp"
#include "l10n/l10n.hpp"
#include "net/names/name_filter.hpp"
#include "net/party_state/party_json.hpp"
#include "net/party_state/party_state.hpp"
#include "platform/env.hpp"
#include "puzzle/clean_text.hpp"

namespace quillet {

namespace {

constexpr const char* builtInRelay = "wss://relay.quillet.app";

// Both texts are functions, so they are built when asked for: the shown one follows the current
// language, and joinerOutOfDate() needs site::domain().
struct Refusal {
  std::string_view code;
  std::string (*english)();
  std::string (AppLocalizations::*shown)() const;
};

std::string joinerOutOfDate() {
  return "Your copy of QUILLET is out of date. Get the latest version at " + site::domain() +
         " to join.";
}

// Lets a string literal be a template argument, which a plain pointer to one can't be. N counts
// the closing zero, so `text` reads as a C string.
template <std::size_t N>
struct Fixed {
  char text[N];
  constexpr Fixed(const char (&s)[N]) {
    for (std::size_t i = 0; i < N; ++i) text[i] = s[i];
  }
};
// Gives one function per text, each fitting the plain pointer type of Refusal::english.
template <Fixed text>
std::string fixed() {
  return text.text;
}

const std::array<Refusal, 13>& refusals() {
  // The count must match the rows: a shorter list compiles but leaves rows with null function
  // pointers. Being static, the rows outlive the call, so refusalOf() can hand out pointers to
  // them.
  static const std::array<Refusal, 13> table{{
      {"joinerOutOfDate", &joinerOutOfDate, &AppLocalizations::netJoinerOutOfDate},
      {"hostOutOfDate",
       &fixed<"The host's copy of QUILLET is out of date, so you can't join until they update.">,
       &AppLocalizations::netHostOutOfDate},
      {"wrongCode", &fixed<"That code is not right. Check the code on the host's screen.">,
       &AppLocalizations::netWrongCode},
      {"tooManyWrongCodes", &fixed<"Too many wrong codes. Wait a minute and try again.">,
       &AppLocalizations::netTooManyWrongCodes},
      {"removed", &fixed<"The host removed you from this game.">,
       &AppLocalizations::netRemovedFromThisGame},
      {"removedEnd", &fixed<"The host removed you from the game.">,
       &AppLocalizations::netRemovedFromGame},
      {"wifiOnly", &fixed<"This game is only open to players on the same Wi-Fi.">,
       &AppLocalizations::netWifiOnly},
      {"notOpen", &fixed<"This game isn't open to other players.">, &AppLocalizations::netNotOpen},
      {"tooManyWaiting", &fixed<"The host has too many people waiting. Try again in a moment.">,
       &AppLocalizations::netTooManyWaiting},
      {"noAnswer", &fixed<"The host didn't answer. Try again in a moment.">,
       &AppLocalizations::netAskNoAnswer},
      {"notLetIn", &fixed<"The host didn't let you in this time.">, &AppLocalizations::netNotLetIn},
      {"full", &fixed<"This game is full.">, &AppLocalizations::netGameFull},
      {"tooManyScreens", &fixed<"Too many screens are already watching this game.">,
       &AppLocalizations::netTooManyScreens},
  }};
  return table;
}

const Refusal* refusalOf(std::string_view code) {
  for (const Refusal& r : refusals()) {
    if (r.code == code) return &r;
  }
  return nullptr;
}

}  // namespace

std::optional<Player> Player::parse(const JsonValue& value) {
  if (!value.isObject()) return std::nullopt;
  const JsonValue id = value["id"];
  // Only a bad id rejects an object; the other fields fall back, so a color of 9 becomes 0 and a
  // cursor of -5 becomes -1.
  if (!id.isString() || !session::isPlayerId(id.str())) return std::nullopt;
  Player p;
  p.id = std::string(id.str());
  p.name = names::cleanName(value["name"]);
  p.color = static_cast<int>(party_json::intIn(value["color"], 0, 7).value_or(0));
  p.host = party_json::boolOr(value["host"], false);
  p.cursor = static_cast<int>(party_json::intIn(value["cursor"], -1, 1048576).value_or(-1));
  p.across = party_json::boolOr(value["across"], true);
  return p;
}

// The keys must stay those that parse() reads, or a field silently takes its default on the other
// side.
void Player::appendJson(std::string& out) const {
  out.push_back('{');
  party_json::str(out, "id", id);
  party_json::str(out, "name", name);
  party_json::num(out, "color", color);
  party_json::flag(out, "host", host);
  party_json::num(out, "cursor", cursor);
  party_json::flag(out, "across", across);
  out.push_back('}');
}

std::string Player::toJson() const {
  std::string out;
  appendJson(out);
  return out;
}

namespace session {

std::string randomId(std::size_t length) {
  return party_state::randomId(length);
}

bool isPlayerId(std::string_view id) {
  if (id.empty() || id.size() > 16) return false;
  for (char c : id) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
  }
  return true;
}

std::optional<std::string> refusalText(std::string_view code) {
  const Refusal* r = refusalOf(code);
  if (!r) return std::nullopt;
  return r->english();
}

std::string refused(std::string_view code) {
  std::string out = "{";
  party_json::str(out, "t", "refused");
  party_json::str(out, "code", code);
  // A code outside the table still makes a complete message, with an empty reason.
  party_json::str(out, "reason", refusalText(code).value_or(""));
  out.push_back('}');
  return out;
}

std::string versionRefusal(std::string_view code) {
  std::string out = refused(code);
  // Drops the closing brace to add fields, so refused() must end with it.
  out.pop_back();
  party_json::flag(out, "update", true);
  party_json::str(out, "link", site::base());
  out.push_back('}');
  return out;
}

std::string removedText() {
  // Dereferenced without a check, so the "removedEnd" row must stay in the table.
  return *refusalText("removedEnd");
}

std::string reasonText(const JsonValue& message, const std::string& fallback, std::size_t max) {
  const JsonValue code = message["code"];
  if (code.isString()) {
    if (const Refusal* r = refusalOf(code.str())) return (L10n::current().*(r->shown))();
    // Handled apart from the table because its text takes a name; without a usable one the search
    // goes on to "reason".
    if (code.str() == "hostEnded") {
      const JsonValue name = message["name"];
      if (name.isString()) {
        std::string cleaned = puz::cleanText(name.str(), 24);
        if (!cleaned.empty()) return L10n::current().netHostEndedGame(names::cleanName(cleaned));
      }
    }
  }
  const JsonValue reason = message["reason"];
  if (reason.isString()) {
    std::string text = puz::cleanText(reason.str(), max);
    if (!text.empty()) return text;
  }
  return fallback;
}

std::variant<std::string, UpdateNeeded> refusal(const JsonValue& message) {
  std::string text = reasonText(message, L10n::current().netHostTurnedAway());
  // The link is this build's own; the one in the message is not read.
  if (message["update"].isTrue()) return UpdateNeeded(std::move(text), site::base());
  return text;
}

std::string relayUrl() {
  std::string value = env("QUILLET_RELAY").value_or("");
  // A variable set to nothing counts as unset.
  return value.empty() ? builtInRelay : value;
}

}  // namespace session

}  // namespace quillet
