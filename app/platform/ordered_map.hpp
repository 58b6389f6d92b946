#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/position_index.hpp"

namespace quillet {

// A map from strings that keeps its keys in insertion order (for saving and cutting in
// that order) and finds a key in constant time. Setting a known key keeps its place.
template <class Value>
class InsertionOrderedMap {
 public:
  using Item = std::pair<std::string, Value>;

  const Value* find(const std::string& key) const {
    const std::size_t at = positionOf(key);
    return at == PositionIndex::npos ? nullptr : &items_[at].second;
  }
  Value* find(const std::string& key) {
    const std::size_t at = positionOf(key);
    return at == PositionIndex::npos ? nullptr : &items_[at].second;
  }
  bool contains(const std::string& key) const { return positionOf(key) != PositionIndex::npos; }
  Value& set(const std::string& key, Value value) {
    const std::size_t hash = PositionIndex::hashOf(key);
    const std::size_t at = positionOf(key, hash);
    if (at != PositionIndex::npos) return items_[at].second = std::move(value);
    return append(std::string(key), std::move(value), hash);
  }
  Value& set(std::string&& key, Value value) {
    const std::size_t hash = PositionIndex::hashOf(key);
    const std::size_t at = positionOf(key, hash);
    if (at != PositionIndex::npos) return items_[at].second = std::move(value);
    return append(std::move(key), std::move(value), hash);
  }
  // Removes `key`; false when it was not there. Linear in the size of the map.
  bool erase(const std::string& key) {
    const std::size_t at = positionOf(key);
    if (at == PositionIndex::npos) return false;
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(at));
    index_.remove(at, 1);
    return true;
  }
  // For readers that fold entries in as they come: the position of `key` in `items()`, or
  // PositionIndex::npos (`hash` is PositionIndex::hashOf(key)); the value at a position;
  // appending a key known to be new; and removing the entries at the positions marked in
  // `drop` (which may be shorter than the map), all in one pass.
  std::size_t position(std::string_view key, std::size_t hash) const {
    return positionOf(key, hash);
  }
  Value& valueAt(std::size_t position) { return items_[position].second; }
  Value& appendNew(std::string&& key, Value value, std::size_t hash) {
    return append(std::move(key), std::move(value), hash);
  }
  void eraseMarked(const std::vector<bool>& drop) {
    std::size_t kept = 0;
    for (std::size_t at = 0; at < items_.size(); ++at) {
      if (at < drop.size() && drop[at]) continue;
      if (kept != at) items_[kept] = std::move(items_[at]);
      ++kept;
    }
    if (kept == items_.size()) return;
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(kept), items_.end());
    index_.removeMarked(drop);
  }
  // Removes the oldest entries until at most `count` remain.
  void keepNewest(std::size_t count) {
    if (items_.size() <= count) return;
    const std::size_t drop = items_.size() - count;
    items_.erase(items_.begin(), items_.begin() + static_cast<std::ptrdiff_t>(drop));
    index_.remove(0, drop);
  }
  void reserve(std::size_t count) {
    items_.reserve(count);
    index_.reserve(count);
  }
  std::size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }
  const std::vector<Item>& items() const { return items_; }
  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }

  bool operator==(const InsertionOrderedMap& other) const { return items_ == other.items_; }

 private:
  std::size_t positionOf(const std::string& key) const {
    return positionOf(key, PositionIndex::hashOf(key));
  }
  std::size_t positionOf(std::string_view key, std::size_t hash) const {
    return index_.find(key, hash,
                       [this](std::size_t at) -> const std::string& { return items_[at].first; });
  }
  Value& append(std::string&& key, Value&& value, std::size_t hash) {
    items_.emplace_back(std::move(key), std::move(value));
    try {
      index_.append(hash);
    } catch (...) {
      items_.pop_back();
      throw;
    }
    return items_.back().second;
  }

  std::vector<Item> items_;
  PositionIndex index_;
};

}  // namespace quillet
