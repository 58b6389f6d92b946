/*
 * Lets a test play the far side of a joiner's session. admitWith starts a ClientSession on a
 * FakePipe and pushes the welcome; after that the test pushes messages, calls settle so the loop
 * can deliver them, and looks up what was sent by its "t". gridWelcome and stateText build the
 * JSON texts, the first using the second for its party part.
 */
#include "support/client_support.hpp"

#include "platform/crypto.hpp"
#include "platform/json_in.hpp"
#include "platform/user_message.hpp"
#include "support/host_support.hpp"
#include "support/loop_support.hpp"

namespace quillet::testing_support {

namespace {
std::optional<std::string> typeOf(const std::string& text) {
  std::optional<JsonDocument> doc = JsonDocument::parse(text, text.size() + 1);
  if (!doc || !doc->root()["t"].isString()) return std::nullopt;
  return std::string(doc->root()["t"].str());
}
}  // namespace

Task<void> FakePipe::close() {
  ++closes;
  incoming.end();
  co_return;
}

std::vector<std::string> FakePipe::types() const {
  std::vector<std::string> out;
  // A text without a string "t" is listed as "?", so positions match those in `sent`.
  for (const std::string& text : sent) out.push_back(typeOf(text).value_or("?"));
  return out;
}

int FakePipe::count(std::string_view t) const {
  int n = 0;
  // An unreadable text gives no type, which equals no `t`, not even an empty one.
  for (const std::string& text : sent) n += typeOf(text) == t;
  return n;
}

std::string FakePipe::last(std::string_view t) const {
  for (auto it = sent.rbegin(); it != sent.rend(); ++it) {
    if (typeOf(*it) == t) return *it;
  }
  return "";
}

void settle() {
  // Two idle turns: a pushed message resumes the reader, which may resume its awaiter.
  int turns = 0;
  runLoopUntil([&] { return ++turns > 3; }, std::chrono::seconds(1));
}

Joined admitWith(const std::string& welcome, bool direct, std::string* failure) {
  Joined joined;
  joined.pipe = std::make_shared<FakePipe>();
  Task<std::unique_ptr<ClientSession>> starting =
      ClientSession::_start(joined.pipe, R"({"t":"hello","v":4)", direct, {});
  joined.pipe->push(welcome);
  try {
    joined.session = awaitTask(starting);
  } catch (const std::exception& e) {
    // The session stays null here, but the pipe is still returned for inspection.
    if (failure) *failure = e.what();
  }
  return joined;
}

std::string stateText(const std::string& id, long epoch, long seq, const std::string& phase,
                      const std::string& puzzle, const std::string& extra) {
  std::string out = R"({"id":")" + id + R"(","epoch":)" + std::to_string(epoch) + R"(,"seq":)" +
                    std::to_string(seq) + R"(,"mode":"wifi","phase":")" + phase +
                    R"(","roster":[{"id":"h","name":"Host","host":true},{"id":"me","name":"Me"}])";
  if (!puzzle.empty()) out += R"(,"puzzle":)" + puzzle;
  // `extra` is pasted in as it is, so it must bring its own leading comma, as in `,"x":1`.
  return out + extra + "}";
}

// The nine fills and nine marks match the 3 × 3 grid; `extra` lands after the party object, at the
// top level.
std::string gridWelcome(const std::string& extra) {
  const std::string puz = crypto::toBase64(gridBytes());
  return R"({"t":"welcome","id":"me","puz":")" + puz +
         R"(","fill":["","","","","","","","",""],"marks":[0,0,0,0,0,0,0,0,0],)"
         R"("pencil":[],"verified":[],"markers":[],"elapsed":0,)"
         R"("players":[{"id":"h","name":"Host","host":true},{"id":"me","name":"Me"}],)"
         R"("assists":false,"autocheck":false,"rules":{},"party":)" +
         stateText("aaaabbbbccccdddd", 1, 1, "puzzle") + extra + "}";
}

}  // namespace quillet::testing_support
