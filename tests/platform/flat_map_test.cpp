#include "platform/flat_map.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

using namespace quillet;

namespace {

std::vector<std::pair<std::string, int>> entriesOf(const FlatStringMap<int>& m) {
  return {m.begin(), m.end()};
}
std::vector<std::pair<std::string, int>> entriesOf(const std::map<std::string, int>& m) {
  return {m.begin(), m.end()};
}

// Random inserts, look-ups, writes and erases (keys in order, out of order, repeated, and
// with bytes above 0x7F, which sort after ASCII) do to the flat map what they do to a
// std::map. With few keys the map is walked after every step; with thousands it is walked
// rarely, so that out-of-order inserts pile up unmerged and look-ups, writes and erases
// meet entries that are still pending.
TEST(FlatStringMap, BehavesAsAStdMap) {
  struct Case {
    int extraKeys;  // generated keys besides the fixed ones
    int steps;
    int walkEvery;
  };
  const Case cases[] = {{0, 4000, 1}, {3000, 40000, 5000}, {200, 20000, 997}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.extraKeys);
    std::mt19937 random(7);
    std::vector<std::string> keys{"",
                                  "a",
                                  "ab",
                                  "b",
                                  "Feed/2026-01-02.puz",
                                  "Z",
                                  "caf\xC3\xA9",
                                  "\xFF",
                                  std::string("a\0b", 3),
                                  "zz"};
    for (int i = 0; i < c.extraKeys; ++i) keys.push_back("Feed/" + std::to_string(i) + ".puz");
    FlatStringMap<int> flat;
    std::map<std::string, int> tree;
    for (int step = 0; step < c.steps; ++step) {
      const std::string& key = keys[random() % keys.size()];
      const int value = static_cast<int>(random() % 100);
      switch (random() % 4) {
        case 0: {
          const auto [at, inserted] = flat.emplace(key, value);
          const auto [expectedAt, expectedInserted] = tree.emplace(key, value);
          ASSERT_EQ(inserted, expectedInserted) << key;
          ASSERT_EQ(at->first, key);
          ASSERT_EQ(at->second, expectedAt->second) << key;
          break;
        }
        case 1:
          flat[key] += value;
          tree[key] += value;
          break;
        case 2:
          ASSERT_EQ(flat.erase(key), tree.erase(key)) << key;
          break;
        default: {
          const auto found = flat.find(key);
          ASSERT_EQ(found != flat.end(), tree.contains(key)) << key;
          if (found != flat.end()) {
            ASSERT_EQ(found->second, tree.at(key));
          }
          ASSERT_EQ(flat.contains(key), tree.contains(key));
        }
      }
      ASSERT_EQ(flat.size(), tree.size());
      if (step % c.walkEvery == 0) {
        ASSERT_EQ(entriesOf(flat), entriesOf(tree)) << "after step " << step;
      }
    }
    EXPECT_EQ(entriesOf(flat), entriesOf(tree));
  }
}

// Inserts in descending order (each one before every other entry) leave the map sorted,
// equal to the same map filled in order, and a copy taken before the walk is equal too.
TEST(FlatStringMap, InsertsInAnyOrderWalkSorted) {
  FlatStringMap<int> backwards;
  FlatStringMap<int> forwards;
  for (int i = 5000; i-- > 0;) backwards[std::to_string(100000 + i)] = i;
  const FlatStringMap<int> copy = backwards;
  for (int i = 0; i < 5000; ++i) forwards.emplace(std::to_string(100000 + i), i);
  EXPECT_EQ(copy, forwards);
  EXPECT_TRUE(std::is_sorted(backwards.begin(), backwards.end()));
  EXPECT_EQ(backwards, forwards);
  EXPECT_EQ(backwards.find("100042")->second, 42);
}

TEST(FlatStringMap, ListKeepsTheFirstOfARepeatedKey) {
  const FlatStringMap<int> m{{"b", 1}, {"a", 2}, {"b", 3}};
  EXPECT_EQ(entriesOf(m), (std::vector<std::pair<std::string, int>>{{"a", 2}, {"b", 1}}));
  EXPECT_EQ(m, (FlatStringMap<int>{{"a", 2}, {"b", 1}}));
  EXPECT_FALSE(m == (FlatStringMap<int>{{"a", 2}, {"b", 3}}));
}

TEST(FlatStringMap, SettleSortsAppendedEntriesAndKeepsTheLastOfARepeatedKey) {
  struct Case {
    std::vector<std::pair<std::string, int>> appended, expected;
  };
  const Case cases[] = {
      {{}, {}},
      {{{"a", 1}, {"b", 2}, {"c", 3}}, {{"a", 1}, {"b", 2}, {"c", 3}}},
      {{{"c", 1}, {"a", 2}, {"b", 3}}, {{"a", 2}, {"b", 3}, {"c", 1}}},
      {{{"b", 1}, {"a", 2}, {"b", 3}}, {{"a", 2}, {"b", 3}}},
      {{{"a", 1}, {"a", 2}, {"a", 3}}, {{"a", 3}}},
      {{{"a", 1}, {"b", 2}, {"b", 3}}, {{"a", 1}, {"b", 3}}},
  };
  for (const auto& c : cases) {
    FlatStringMap<int> m;
    for (const auto& [k, v] : c.appended) m.append(k, v);
    m.settle();
    EXPECT_EQ(entriesOf(m), c.expected);
    // Settled, it finds and inserts as any map does.
    for (const auto& [k, v] : c.expected) EXPECT_EQ(m.find(k)->second, v);
    m.emplace("0", 0);
    EXPECT_EQ(m.begin()->first, "0");
  }
}

// Entries appended after out-of-order inserts still settle into one sorted map, the
// appended value winning over a pending one.
TEST(FlatStringMap, SettleAfterPendingInserts) {
  FlatStringMap<int> m;
  m["m"] = 1;
  m["c"] = 2;  // pending
  m["a"] = 3;  // pending
  m.append("c", 20);
  m.append("b", 30);
  m.settle();
  EXPECT_EQ(entriesOf(m),
            (std::vector<std::pair<std::string, int>>{{"a", 3}, {"b", 30}, {"c", 20}, {"m", 1}}));
}

}  // namespace
