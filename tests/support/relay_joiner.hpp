#pragma once

// For the host's relay tests: a joiner connected to the tests' relay server that collects
// every text it gets.

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "net/wire/wire_io.hpp"
#include "support/host_support.hpp"
#include "support/loop_support.hpp"

namespace quillet::testing_support {

// How many of the texts are messages of type `t`.
inline int countOfType(const std::vector<std::string>& texts, std::string_view t) {
  int n = 0;
  for (const std::string& text : texts) {
    auto doc = parsed(text);
    n += doc && doc->root()["t"].str() == t;
  }
  return n;
}

struct RelayJoiner {
  std::optional<Wire> wire;
  std::shared_ptr<std::vector<std::string>> got = std::make_shared<std::vector<std::string>>();
  std::shared_ptr<bool> ended = std::make_shared<bool>(false);

  static Task<void> collect(std::shared_ptr<MessageStream> stream,
                            std::shared_ptr<std::vector<std::string>> got,
                            std::shared_ptr<bool> ended) {
    while (std::optional<WireMessage> m = co_await stream->next()) got->push_back(m->data);
    *ended = true;
  }
  static RelayJoiner to(const std::string& url) {
    RelayJoiner j;
    j.wire.emplace(awaitTask(Wire::connect(url)));
    collect(j.wire->sharedStream(), j.got, j.ended).detach();
    return j;
  }
  int count(std::string_view t) const { return countOfType(*got, t); }
  bool waitFor(std::string_view t, int n = 1) {
    return runLoopUntil([&] { return count(t) >= n; }, std::chrono::seconds(15));
  }
  // The last message of type `t`, or "".
  std::string lastOf(std::string_view t) const {
    for (auto it = got->rbegin(); it != got->rend(); ++it) {
      auto doc = parsed(*it);
      if (doc && doc->root()["t"].str() == t) return *it;
    }
    return "";
  }
};

}  // namespace quillet::testing_support
