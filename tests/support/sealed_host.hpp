#pragma once

// A LAN host double for the joiner's tests: it answers the joiner's key offer over a test
// WebSocket server on 127.0.0.1, then seals whatever the test tells it to send and opens
// what the joiner sends. It sends nothing on its own (no beats), so a test decides every
// message the joiner gets, silence included.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quillet::testing_support {

class SealedHost {
 public:
  // `code`: the join code the keys are derived with, when the host asks for one.
  explicit SealedHost(std::optional<std::string> code = {});
  ~SealedHost();
  SealedHost(const SealedHost&) = delete;
  SealedHost& operator=(const SealedHost&) = delete;

  int port() const;
  // The joiner's opened messages, in order (its session hello first).
  const std::vector<std::string>& received() const;
  // How many of the received messages have the type `t`.
  int count(const std::string& t) const;
  // Seals a text to the joiner that connected last.
  void send(const std::string& text);
  // Sends raw bytes as one binary frame, unsealed.
  void sendRaw(const std::vector<std::uint8_t>& bytes);
  // Ends the joiner's connection.
  void close();
  // Whether a joiner has agreed on keys.
  bool keyed() const;
  // How many connections ended.
  int closed() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace quillet::testing_support
