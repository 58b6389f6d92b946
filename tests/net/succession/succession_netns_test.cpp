// Reliability of Wi-Fi succession on a LAN of network namespaces the test makes
// (succession_netns.sh under `unshare -rnm`): a host and fifteen guests type, the host is
// killed with SIGKILL mid-typing, and the party must carry on as one, with equal boards and
// no echoed letter lost. QUILLET_RELIABILITY_SEEDS (a list of numbers) sets the seeds of
// longer local runs; CI runs a few.

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/netns_run.hpp"

namespace {

using quillet::testing_support::env;
using quillet::testing_support::run;

constexpr int guests = 15;
const std::string letters = "ABCDEFGHIJKLMNOPQRST";

struct PartyRun {
  std::map<int, std::vector<std::string>> lines;  // by peer, p0 the host
  std::string all;

  std::vector<std::string> starting(int peer, const std::string& prefix) const {
    std::vector<std::string> out;
    if (!lines.contains(peer)) return out;
    for (const std::string& l : lines.at(peer)) {
      if (l.starts_with(prefix)) out.push_back(l.substr(prefix.size()));
    }
    return out;
  }
  std::vector<std::string> board(int peer) const {
    std::vector<std::string> b = starting(peer, "board ");
    if (b.empty()) return {};
    std::vector<std::string> cells;
    std::istringstream in(b.back());
    for (std::string cell; std::getline(in, cell, ',');) cells.push_back(cell);
    return cells;
  }
  // The last letter of each cell the peer typed that came back from the host.
  std::map<int, std::string> lastEchoed(int peer) const {
    std::map<int, std::string> out;
    for (const std::string& l : starting(peer, "echoed ")) {
      std::istringstream in(l);
      int cell = -1;
      std::string v;
      in >> cell >> v;
      out[cell] = v;
    }
    return out;
  }
};

bool namespacesWork() {
  return std::system("unshare -rnm ip link add lan0 type bridge >/dev/null 2>&1") == 0;
}

PartyRun runParty(int count, int seed, const std::string& mode) {
  PartyRun r;
  r.all = run("unshare -rnm " + env("QUILLET_SUCCESSION_NETNS") + " " + env("QUILLET_PARTY_PEER") +
              " " + env("QUILLET_FIXTURES") + "/ipuz/written/daily.puz " + std::to_string(count) +
              " " + std::to_string(seed) + " " + mode + " 2>&1");
  std::istringstream in(r.all);
  for (std::string line; std::getline(in, line);) {
    const std::size_t colon = line.find(": ");
    if (!line.starts_with("p") || colon == std::string::npos) continue;
    const std::string who = line.substr(1, colon - 1);
    if (who.find("(stderr)") != std::string::npos) {
      EXPECT_EQ(line.find("Sanitizer"), std::string::npos) << line;
      EXPECT_EQ(line.find("CRITICAL"), std::string::npos) << line;
      continue;
    }
    // What follows a peer's board is the party ending as the peers quit one by one.
    std::vector<std::string>& lines = r.lines[std::atoi(who.c_str())];
    if (lines.empty() || !lines.back().starts_with("board "))
      lines.push_back(line.substr(colon + 2));
  }
  return r;
}

std::vector<int> seeds(std::vector<int> fallback) {
  const std::string text = env("QUILLET_RELIABILITY_SEEDS");
  if (text.empty()) return fallback;
  std::vector<int> out;
  std::istringstream in(text);
  for (int s; in >> s;) out.push_back(s);
  return out;
}

// Rank 1 hosts at once on the old port; every other guest rejoins it there; nobody gives up
// or hosts besides; every guest ends with the same board.
void expectOneSuccessor(const PartyRun& r, int count) {
  EXPECT_EQ(r.starting(1, "took over "), (std::vector<std::string>{"47900 2"})) << r.all;
  for (int k = 2; k <= count; ++k) {
    EXPECT_TRUE(r.starting(k, "took over ").empty()) << "p" << k << "\n" << r.all;
    EXPECT_TRUE(r.starting(k, "gave up").empty()) << "p" << k;
    const std::vector<std::string> back = r.starting(k, "rejoined ");
    ASSERT_EQ(back.size(), 1u) << "p" << k << "\n" << r.all;
    EXPECT_TRUE(back.front().ends_with(" 47900")) << back.front();
  }
  const std::vector<std::string> first = r.board(1);
  ASSERT_FALSE(first.empty()) << r.all;
  for (int k = 2; k <= count; ++k) EXPECT_EQ(r.board(k), first) << "p" << k;
}

// The final letter of a cell is the writer's last echoed letter or a later one of its own.
void expectNoEchoLost(const PartyRun& r, int writer, const std::string& sequence) {
  const std::vector<std::string> board = r.board(1);
  for (const auto& [cell, echoed] : r.lastEchoed(writer)) {
    ASSERT_LT(static_cast<std::size_t>(cell), board.size());
    const std::string& now = board[static_cast<std::size_t>(cell)];
    if (sequence.find(now) == std::string::npos) continue;  // the other writer's
    EXPECT_GE(sequence.find(now), sequence.find(echoed))
        << "p" << writer << " cell " << cell << ": " << now << " after " << echoed;
  }
}

}  // namespace

TEST(SuccessionLan, TheKilledHostsGuestsCarryOnWithOneSuccessorAndLoseNoEchoedLetter) {
  if (!namespacesWork()) GTEST_FAIL() << "network namespaces are not available";
  for (int seed : seeds({1})) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const PartyRun r = runParty(guests, seed, "disjoint");
    expectOneSuccessor(r, guests);
    for (int k = 1; k <= guests; ++k) {
      const bool echoed = !r.lastEchoed(k).empty();
      EXPECT_TRUE(echoed) << "p" << k << " typed nothing that came back\n" << r.all;
      if (!echoed) continue;
      expectNoEchoLost(r, k, letters);
      // The writer's cell ends with its last letter: nobody else wrote there.
      EXPECT_EQ(r.board(1)[static_cast<std::size_t>(r.lastEchoed(k).begin()->first)], "T")
          << "p" << k;
    }
  }
}

TEST(SuccessionLan, TwoWritersPerCellNeverSeeAnEchoedLetterGiveWayToAnOlderOne) {
  if (!namespacesWork()) GTEST_FAIL() << "network namespaces are not available";
  for (int seed : seeds({3})) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const PartyRun r = runParty(guests, seed, "shared");
    expectOneSuccessor(r, guests);
    const std::vector<std::string> board = r.board(1);
    for (int k = 1; k <= guests; ++k) {
      const std::string own = k % 2 ? "ABCDEFGHIJKLM" : "NOPQRSTUVWXYZ";
      expectNoEchoLost(r, k, own);
    }
    // Every shared cell holds a letter one of its writers typed there. (A peer logs the echo
    // of its latest letter only: a letter it typed over before its echo came back, and that
    // the new host kept because the later one was made without seeing it, has no echo line.)
    for (int k = 1; k + 1 <= guests; k += 2) {
      const std::vector<std::string> typed = r.starting(k, "typed ");
      ASSERT_FALSE(typed.empty()) << "p" << k;
      const int cell = std::atoi(typed.front().c_str());
      std::set<std::string> written;
      for (int writer : {k, k + 1}) {
        for (const std::string& l : r.starting(writer, "typed ")) {
          if (std::atoi(l.c_str()) == cell) written.insert(l.substr(l.find(' ') + 1));
        }
      }
      EXPECT_TRUE(written.contains(board[static_cast<std::size_t>(cell)]))
          << "cell " << cell << " holds " << board[static_cast<std::size_t>(cell)];
    }
  }
}

TEST(SuccessionLan, ASplitSuccessionMergesIntoOneParty) {
  if (!namespacesWork()) GTEST_FAIL() << "network namespaces are not available";
  const PartyRun r = runParty(3, 4, "split");
  // The first of the line could not take the old port and hosts on another.
  const std::vector<std::string> first = r.starting(1, "took over ");
  ASSERT_EQ(first.size(), 1u) << r.all;
  const std::string port = first.front().substr(0, first.front().find(' '));
  EXPECT_NE(port, "47900");
  EXPECT_TRUE(first.front().ends_with(" 2"));
  // The second took the old port at its turn, then gave way to the first.
  EXPECT_EQ(r.starting(2, "took over "), (std::vector<std::string>{"47900 2"})) << r.all;
  EXPECT_EQ(r.starting(2, "merged "), (std::vector<std::string>{port})) << r.all;
  // The third joined the second, then followed it to the first. On a slow machine the
  // second may not be serving yet when the third's turn comes: the third then hosts on the
  // old port at its own turn and gives way to the first the same way.
  const std::vector<std::string> third = r.starting(3, "rejoined ");
  if (r.starting(3, "took over ").empty()) {
    ASSERT_EQ(third.size(), 2u) << r.all;
    EXPECT_TRUE(third[0].ends_with(" 47900"));
    EXPECT_TRUE(third[1].ends_with(" " + port));
  } else {
    EXPECT_EQ(r.starting(3, "took over "), (std::vector<std::string>{"47900 2"})) << r.all;
    EXPECT_EQ(r.starting(3, "merged "), (std::vector<std::string>{port})) << r.all;
    EXPECT_TRUE(third.empty()) << r.all;
  }
  EXPECT_EQ(r.starting(1, "players ").back(), "3") << r.all;
  // One board; a merge fills only the cells the other host left empty, so letters of the
  // generation that gave way may be gone.
  EXPECT_EQ(r.board(2), r.board(1));
  EXPECT_EQ(r.board(3), r.board(1));
}
