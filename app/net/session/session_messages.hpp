#pragma once

// The session layer's own records and messages: a player as the roster of a session holds
// it, random ids, the refusal codes with their fixed English texts and the joiner's
// reading of a refusal or an end message, and where the relay server is.

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>

namespace quillet {

class JsonValue;

struct Player {
  std::string id;
  std::string name;  // may be empty
  int color = 0;     // a colour number 0 to 7
  bool host = false;
  int cursor = -1;  // a cell index; -1 when the player has none
  bool across = true;

  // None unless the value is an object whose "id" is a player id; the other fields take
  // their defaults when unusable, and the name is cleaned.
  static std::optional<Player> parse(const JsonValue& value);
  // {"id","name","color","host","cursor","across"}.
  void appendJson(std::string& out) const;
  std::string toJson() const;
  bool operator==(const Player&) const = default;
};

// The host or the joiner must update: the text to show and where to get the newer version.
class UpdateNeeded : public std::runtime_error {
 public:
  UpdateNeeded(std::string message, std::string url)
      : std::runtime_error(message), message_(std::move(message)), url_(std::move(url)) {}
  const std::string& message() const { return message_; }
  const std::string& url() const { return url_; }

 private:
  std::string message_;
  std::string url_;
};

namespace session {

inline constexpr int protocolVersion = 4;
// The longest message text a host reads from a joiner.
inline constexpr std::size_t hostMessageLimit = 65536;

// `length` characters drawn evenly from a-z and 0-9 by the secure random source.
std::string randomId(std::size_t length = 10);
// 1 to 16 of a-z and 0-9: every player id read from a message.
bool isPlayerId(std::string_view id);

// The English "reason" of a refusal code ("wrongCode" …), or none for an unknown code.
std::optional<std::string> refusalText(std::string_view code);
// {"t":"refused","code","reason"}.
std::string refused(std::string_view code);
// The same with "update": true and "link": the product's web site.
std::string versionRefusal(std::string_view code);
// The English text of the "removedEnd" end message.
std::string removedText();

// What a joiner shows for a refusal or an end message: the localised message of a known
// code, the host's cleaned name for "hostEnded", else the cleaned "reason" cut to `max`
// characters, else `fallback`.
std::string reasonText(const JsonValue& message, const std::string& fallback,
                       std::size_t max = 200);
// A refusal read into what the joiner throws: an UpdateNeeded when the message asks for
// an update, else the text.
std::variant<std::string, UpdateNeeded> refusal(const JsonValue& message);

// QUILLET_RELAY when set and not empty, else the built-in relay server.
std::string relayUrl();

}  // namespace session

}  // namespace quillet
