/*
 * Puts one question to a host over a sealed pipe and turns what comes back into a GameInfo or an
 * exception. The reading step hands back its failure as a value, which lets the pipe be closed
 * before anything is rethrown. The overload without a reader supplies the joiner's own.
 */
#include "net/discovery/ask_game_info.hpp"

#include <variant>

#include "l10n/app_localizations.hpp"
#include "l10n/l10n.hpp"
#include "l10n/message_codes.hpp"
#include "net/session/session_messages.hpp"
#include "net/wire/party_timing.hpp"
#include "platform/user_message.hpp"

namespace quillet {

namespace {

// A refusal as the joiner reads any: the localised message of its code, and an update to
// get when the host says one is needed.
std::exception_ptr joinerRefusal(const JsonValue& refusal) {
  std::variant<std::string, UpdateNeeded> read = session::refusal(refusal);
  if (auto* update = std::get_if<UpdateNeeded>(&read)) return std::make_exception_ptr(*update);
  return std::make_exception_ptr(UserMessage(std::get<std::string>(std::move(read))));
}

// The first answer read into a GameInfo, or the failure to throw.
std::variant<GameInfo, std::exception_ptr> readAnswer(const std::optional<WireMessage>& answer,
                                                      const SealedPipe::RefusalReader& refusal) {
  const auto noGame = [] {
    return std::make_exception_ptr(UserMessage(msg::netNoGameAtAddress()));
  };
  // Empty after a timeout, so silence ends in the same message as an answer that cannot be read.
  if (!answer) return noGame();
  std::optional<JsonDocument> doc = wire::decode(*answer);
  if (!doc) return noGame();
  const JsonValue root = doc->root();
  const JsonValue t = root["t"];
  // Checked before "app", so a refusal counts even when it does not name the program.
  if (t.isString() && t.str() == "refused") return refusal(root);
  const JsonValue app = root["app"];
  if (!t.isString() || t.str() != "info" || !app.isString() || app.str() != "quillet")
    return noGame();
  std::optional<GameInfo> info = GameInfo::parse(root);
  if (!info) return noGame();
  return std::move(*info);
}

}  // namespace

Task<GameInfo> askGameInfo(std::string address, int port, SealedPipe::RefusalReader refusal) {
  // The reader is not moved into the call, because readAnswer needs it again below.
  Task<std::unique_ptr<SealedPipe>> opening =
      SealedPipe::open(std::move(address), port, "info", L10n::current().netNoGameAtAddress(),
                       std::nullopt, refusal);
  std::unique_ptr<SealedPipe> pipe = co_await opening;
  pipe->add(R"({"t":"info"})");
  std::optional<WireMessage> answer;
  try {
    answer = co_await pipe->stream().nextWithin(PartyTiming::current().info);
  } catch (const WireTimedOut&) {
    answer.reset();
  }
  // C++ allows no co_await inside a catch handler, so the failure is carried as a value past the
  // close and thrown only afterwards.
  std::variant<GameInfo, std::exception_ptr> outcome = readAnswer(answer, refusal);
  Task<void> closing = pipe->close();
  co_await closing;
  if (auto* failure = std::get_if<std::exception_ptr>(&outcome)) std::rethrow_exception(*failure);
  GameInfo info = std::get<GameInfo>(std::move(outcome));
  co_return info;
}

Task<GameInfo> askGameInfo(std::string address, int port) {
  Task<GameInfo> asking = askGameInfo(std::move(address), port, joinerRefusal);
  GameInfo info = co_await asking;
  co_return info;
}

}  // namespace quillet
