// A joiner's session fed what a host sends: whatever arrives, the session keeps its bounds
// (16 players, 1,000 catalogue rows, 2,000 queued edits), never crashes, and ends cleanly.
//
// Input: lines. The first line is the host's answer to the hello (a welcome, a refusal or
// anything else); once admitted, a 3 × 3 game is attached and every further line is one
// message from the host, except that a line "~" types a letter at the game's cursor and
// moves it on, so that local edits meet the host's away, sync and play messages.

#include <glib.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "game/model/game.hpp"
#include "net/client/client_session.hpp"
#include "net/wire/joiner_pipe.hpp"
#include "puzzle/puz_file.hpp"
#include "puzzle/puz_writer.hpp"

namespace {

class Pipe : public quillet::JoinerPipe {
 public:
  quillet::MessageStream incoming;
  std::size_t sent = 0;
  quillet::MessageStream& stream() override { return incoming; }
  void add(std::string_view) override { ++sent; }
  quillet::Task<void> close() override {
    incoming.end();
    co_return;
  }
};

std::vector<std::uint8_t> puzzle() {
  quillet::PuzContent c{.width = 3, .height = 3};
  for (char ch : std::string("AB.CDEFGH")) {
    c.cells.push_back(ch == '.' ? std::nullopt : std::optional<std::string>(std::string(1, ch)));
  }
  c.circles.assign(c.cells.size(), false);
  c.clues = {"a1", "d1", "d2", "a3", "d4", "a5"};
  return quillet::ipuz::writePuz(c);
}

void drain() {
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

std::vector<std::string_view> lines(std::string_view rest) {
  std::vector<std::string_view> out;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    out.push_back(rest.substr(0, end));
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::vector<std::uint8_t> bytes = puzzle();
  const std::vector<std::string_view> input =
      lines(std::string_view(reinterpret_cast<const char*>(data), size));
  auto pipe = std::make_shared<Pipe>();
  quillet::Task<std::unique_ptr<quillet::ClientSession>> starting =
      quillet::ClientSession::_start(pipe, R"({"t":"hello","v":4)", true, {});
  if (!input.empty()) pipe->incoming.push(quillet::WireMessage{false, std::string(input[0])});
  drain();
  if (!starting.ready()) pipe->incoming.end();
  while (!starting.ready()) g_main_context_iteration(nullptr, TRUE);
  std::unique_ptr<quillet::ClientSession> session;
  try {
    session = starting.get();
  } catch (const std::exception&) {
    return 0;
  }
  quillet::Game game(quillet::PuzFile::parse(bytes));
  session->attach(game);
  for (std::size_t n = 1; n < input.size(); ++n) {
    if (input[n] == "~") {
      drain();
      if (session->attached()) {
        game.type("q");
        game.stepAlong();
      }
      continue;
    }
    pipe->incoming.push(quillet::WireMessage{false, std::string(input[n])});
  }
  drain();
  if (session->players().size() > 16) std::abort();
  if (session->catalog.size() > 1000) std::abort();
  if (session->pendingEdits().size() > quillet::ClientSession::maxPendingEdits) std::abort();
  session->close();
  drain();
  session->detach();
  session.reset();
  drain();
  return 0;
}
