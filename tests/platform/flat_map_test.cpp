#include "platform/flat_map.hpp"

#include <gtest/gtest.h>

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
// std::map.
TEST(FlatStringMap, BehavesAsAStdMap) {
  std::mt19937 random(7);
  const std::vector<std::string> keys{"",
                                      "a",
                                      "ab",
                                      "b",
                                      "Feed/2026-01-02.puz",
                                      "Z",
                                      "caf\xC3\xA9",
                                      "\xFF",
                                      std::string("a\0b", 3),
                                      "zz"};
  FlatStringMap<int> flat;
  std::map<std::string, int> tree;
  for (int step = 0; step < 4000; ++step) {
    const std::string& key = keys[random() % keys.size()];
    const int value = static_cast<int>(random() % 100);
    switch (random() % 4) {
      case 0: {
        const auto [at, inserted] = flat.emplace(key, value);
        const auto [expectedAt, expectedInserted] = tree.emplace(key, value);
        ASSERT_EQ(inserted, expectedInserted) << key;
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
    ASSERT_EQ(entriesOf(flat), entriesOf(tree)) << "after step " << step;
  }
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

}  // namespace
