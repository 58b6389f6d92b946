#pragma once

// A relay server for the party tests: a libsoup WebSocket server on 127.0.0.1 that keeps one
// room per party, the way the party's host and joiners expect the real one to.
//
// Hosts open rooms at "/host?v=4" (6-character room codes, 24-hex resume tokens), resume them
// with "&resume=CODE.TOKEN" and take TV rooms over with "&takeover=1"; joiners connect at
// "/join/CODE" and get connection ids. Host envelopes: "to", "all" (admitted joiners, minus
// "except"), "admit", "kick", "end", "line", "handover", "claim", "tvticket", "release". While
// the host is cut off its joiners get "away" and the room stays resumable; "back" when it
// returns. On "handover" (or, when asked, on the host's loss) the first live joiner of the last
// "line" gets "promote" and becomes the host connection; the others get "newhost".
//
// Fake TVs connect at "/screen" and are told their screen code ({"t":"screen","code":...});
// a host's "claim" of that code attaches them to its room as claimed joiners. A ticket from
// "tvticket" lets a TV join at "/tv/ROOM/TICKET".
//
// Tests can make it refuse, stall or cut, and read the log of every frame.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quillet::testing_support {

class TestRelay {
 public:
  struct Options {
    // The longest frame taken from anybody.
    std::size_t maxIncoming = 4u << 20;
    // How long a room whose host was cut off stays resumable.
    unsigned resumeWindowMs = 60000;
    // Promote a joiner at once when the host's connection is lost (else wait for a resume).
    bool promoteOnHostLoss = false;
    // Listen on 127.0.0.1 (else on every address: only inside a test's own namespace).
    bool loopbackOnly = true;
    // A fixed port; 0 takes a free one.
    int port = 0;
    // Log the text of every frame sent (benchmarks leave it off).
    bool keepLog = true;
  };

  // One frame that crossed the relay: who sent it ("host ROOM", "cid X", "tv CODE" or "relay"),
  // to whom ("relay", "host ROOM", "cid X", "tv CODE") and its text.
  struct Frame {
    std::string from;
    std::string to;
    std::string text;
  };

  explicit TestRelay(Options options);
  TestRelay() : TestRelay(Options{}) {}
  ~TestRelay();
  TestRelay(const TestRelay&) = delete;
  TestRelay& operator=(const TestRelay&) = delete;

  int port() const;
  // "ws://127.0.0.1:<port>": the value for QUILLET_RELAY.
  std::string url() const;

  // The next host opening (new room, resume or take-over) is refused with this reason.
  void refuseNextHost(std::string reason, bool moved = false);
  // Host openings get no "room" answer while set.
  void stallRooms(bool stall);
  // The next TV at "/screen" is told this code (unless another screen shows it already), the
  // way a real TV shows the code the relay gave it earlier.
  void giveNextScreen(std::string code);
  // Claims and ticket requests get no answer while set.
  void stallTvAnswers(bool stall);
  // Cuts the host connection of a room (the room stays resumable), or every connection.
  void cutHost(const std::string& room);
  void cutEverything();
  // Promotes a joiner of the room as if its host were lost.
  void promoteNow(const std::string& room);

  // The open rooms' codes, the connection ids of a room's joiners (in arrival order), and
  // whether a room's host is connected.
  std::vector<std::string> rooms() const;
  std::vector<std::string> joiners(const std::string& room) const;
  std::vector<std::string> admitted(const std::string& room) const;
  bool hostConnected(const std::string& room) const;
  // The resume token of a room, the last "line" its host sent.
  std::string resumeToken(const std::string& room) const;
  std::vector<std::string> line(const std::string& room) const;

  const std::vector<Frame>& log() const;
  // How many connections were accepted in all.
  int accepted() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// A TV screen for the relay tests: connects at "/screen" and learns its code, then sends and
// receives what the test tells it. Runs on the test's main loop.
class FakeTvScreen {
 public:
  // Connects; `path` "/screen" for a screen waiting for a claim, or "/tv/ROOM/TICKET".
  FakeTvScreen(const std::string& relayUrl, const std::string& path = "/screen");
  ~FakeTvScreen();
  FakeTvScreen(const FakeTvScreen&) = delete;
  FakeTvScreen& operator=(const FakeTvScreen&) = delete;

  bool open() const;
  bool closed() const;
  // The screen code the relay gave, once it has.
  std::optional<std::string> code() const;
  void send(const std::string& text);
  void close();
  // Every text received, in order (the relay's "screen" message included).
  const std::vector<std::string>& received() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace quillet::testing_support
