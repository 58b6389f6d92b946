#pragma once

// A joiner's session as the tests drive it: a pipe whose incoming messages the test pushes
// and whose sent messages it reads, and an admission through a given welcome.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "net/client/client_session.hpp"
#include "net/wire/joiner_pipe.hpp"

namespace quillet::testing_support {

class FakePipe : public JoinerPipe {
 public:
  MessageStream incoming;
  std::vector<std::string> sent;
  int closes = 0;

  MessageStream& stream() override { return incoming; }
  void add(std::string_view text) override { sent.emplace_back(text); }
  Task<void> close() override;

  void push(const std::string& text) { incoming.push(WireMessage{false, text}); }
  // The "t" of every message sent, and how many of type `t` were sent.
  std::vector<std::string> types() const;
  int count(std::string_view t) const;
  // The last sent message of type `t`, or "".
  std::string last(std::string_view t) const;
};

struct Joined {
  std::shared_ptr<FakePipe> pipe;
  std::unique_ptr<ClientSession> session;
};

// Starts a joiner on a fake pipe and answers its hello with `welcome` (a JSON text); the
// session, or none when the welcome was refused (`failure` then holds the text thrown).
Joined admitWith(const std::string& welcome, bool direct = true, std::string* failure = nullptr);

// Runs the loop until the pipe's messages so far have been read.
void settle();

// A welcome for the 3 × 3 grid of `gridBytes` with the file, an empty board, two players
// (host "h" and joiner "me") and a Wi-Fi party state in play; `extra` (a JSON fragment)
// is appended.
std::string gridWelcome(const std::string& extra = "");
// A party state object text: party id, epoch, seq, phase, optional puzzle object text.
std::string stateText(const std::string& id, long epoch, long seq, const std::string& phase,
                      const std::string& puzzle = "", const std::string& extra = "");

}  // namespace quillet::testing_support
