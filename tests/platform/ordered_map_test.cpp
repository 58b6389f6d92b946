/*
 * Runs the insertion-ordered map and set through the same random steps as a plain vector and
 * compares them. Map, set and model hold the same keys after every step, so each branch of the
 * switch has to change all three alike. Lookups and return values are compared along the way, the
 * map's size after every step, and the full contents with their order at the end of each run. A
 * second test covers reserving, clearing and the empty key.
 */
#include "platform/ordered_map.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "platform/ordered_set.hpp"

using namespace quillet;

namespace {

// The plain model both containers must behave as: a list in insertion order, searched
// from the front.
struct Model {
  std::vector<std::pair<std::string, int>> items;
  // Gives the end iterator for an unknown key, so callers compare with items.end() before they use
  // the result.
  auto at(const std::string& key) {
    return std::find_if(items.begin(), items.end(), [&](const auto& i) { return i.first == key; });
  }
};

}  // namespace

// Random runs of every operation against the model, with few enough distinct keys that
// keys come back after they were removed, and enough entries that the index grows and
// is rebuilt many times.
TEST(InsertionOrdered, MapAndSetBehaveAsAListInInsertionOrder) {
  // The fixed seed repeats the same steps on every run, so a failure can be reproduced.
  std::mt19937 random(7);
  for (const auto& [keyCount, steps] : {std::pair{3, 3000}, {40, 6000}, {3000, 6000}}) {
    SCOPED_TRACE(keyCount);
    InsertionOrderedMap<int> map;
    InsertionOrderedSet set;
    Model model;
    for (int step = 0; step < steps; ++step) {
      // Half the keys get a long tail, which doubles the number of distinct keys: a count of 3
      // gives up to 6.
      const std::string key = "key " + std::to_string(random() % keyCount) +
                              (random() % 2 ? std::string(20, 'x') : std::string());
      switch (random() % 9) {
        case 0:
        case 1:
        case 2: {
          const int value = step;
          map.set(key, value);
          const bool fresh = model.at(key) == model.items.end();
          if (fresh) {
            model.items.emplace_back(key, value);
          } else {
            // Setting a known key changes its value and leaves its place in the order.
            model.at(key)->second = value;
          }
          ASSERT_EQ(set.insert(key), fresh);
          break;
        }
        case 3: {
          // The same operation with a key that is moved in; key itself stays whole for the model
          // and the set.
          std::string moved = key;
          map.set(std::move(moved), -step);
          if (auto it = model.at(key); it != model.items.end()) {
            it->second = -step;
          } else {
            model.items.emplace_back(key, -step);
            ASSERT_TRUE(set.insert(std::string(key)));
          }
          break;
        }
        case 4: {
          const bool known = model.at(key) != model.items.end();
          if (known) model.items.erase(model.at(key));
          ASSERT_EQ(map.erase(key), known);
          ASSERT_EQ(set.erase(key), known);
          break;
        }
        case 5: {
          // Reaches one past the size, so keeping everything and asking for more than there is
          // both occur: with 5 entries, keep runs from 0 to 6.
          const std::size_t keep = random() % (model.items.size() + 2);
          map.keepNewest(keep);
          if (model.items.size() > keep) {
            // The set drops the oldest keys one by one, read from the model, so this has to come
            // before the model's own erase.
            for (std::size_t i = 0; i < model.items.size() - keep; ++i)
              set.erase(model.items[i].first);
            model.items.erase(model.items.begin(), model.items.end() - keep);
          }
          break;
        }
        case 6: {
          // Entries at random places dropped in one pass; the marks may end before the map.
          std::vector<bool> drop(random() % (model.items.size() + 1));
          for (std::size_t i = 0; i < drop.size(); ++i) drop[i] = random() % 4 == 0;
          map.eraseMarked(drop);
          // Goes from the back so that the marks still fit the model: with places 0 and 2 marked,
          // erasing 0 first would move the third entry to place 1.
          for (std::size_t i = drop.size(); i-- > 0;) {
            if (!drop[i]) continue;
            ASSERT_TRUE(set.erase(model.items[i].first));
            model.items.erase(model.items.begin() + static_cast<std::ptrdiff_t>(i));
          }
          break;
        }
        default: {
          const auto it = model.at(key);
          const std::size_t position = map.position(key, PositionIndex::hashOf(key));
          ASSERT_EQ(position, it == model.items.end()
                                  ? PositionIndex::npos
                                  : static_cast<std::size_t>(it - model.items.begin()));
          const int* found = map.find(key);
          ASSERT_EQ(found != nullptr, it != model.items.end());
          if (found) {
            ASSERT_EQ(*found, it->second);
          }
          ASSERT_EQ(map.contains(key), found != nullptr);
          ASSERT_EQ(set.contains(key), found != nullptr);
        }
      }
      ASSERT_EQ(map.size(), model.items.size());
    }
    ASSERT_EQ(map.items(), model.items);
    std::vector<std::string> keys;
    for (const auto& [key, value] : model.items) keys.push_back(key);
    ASSERT_EQ(set.items(), keys);
    // Every key is found at its place, and a copy is equal and searchable by itself.
    const InsertionOrderedMap<int> copy = map;
    EXPECT_EQ(copy, map);
    for (const auto& [key, value] : model.items) {
      ASSERT_NE(copy.find(key), nullptr) << key;
      EXPECT_EQ(*copy.find(key), value);
    }
  }
}

TEST(InsertionOrdered, ReservingAndClearingKeepWhatIsThere) {
  InsertionOrderedSet set;
  set.insert("a");
  set.insert("b");
  set.reserve(10'000);
  EXPECT_TRUE(set.contains("a"));
  EXPECT_FALSE(set.insert("b"));
  set.clear();
  EXPECT_TRUE(set.empty());
  EXPECT_FALSE(set.contains("a"));
  EXPECT_TRUE(set.insert("a"));

  InsertionOrderedMap<std::string> map;
  map.set("k", "one");
  map.reserve(5000);
  map.set("k", "two");
  EXPECT_EQ(map.items(), (std::vector<std::pair<std::string, std::string>>{{"k", "two"}}));
  EXPECT_FALSE(map.contains(""));
  map.set("", "empty key");
  EXPECT_EQ(*map.find(""), "empty key");
}
