#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/position_index.hpp"

namespace quillet {

// A set of strings that keeps insertion order (for saving and cutting in that order)
// and answers `contains` in constant time.
class InsertionOrderedSet {
 public:
  using const_iterator = std::vector<std::string>::const_iterator;

  // Adds `value` at the end; false when it was already there.
  bool insert(const std::string& value) {
    const std::size_t hash = PositionIndex::hashOf(value);
    if (positionOf(value, hash) != PositionIndex::npos) return false;
    append(std::string(value), hash);
    return true;
  }
  bool insert(std::string&& value) {
    const std::size_t hash = PositionIndex::hashOf(value);
    if (positionOf(value, hash) != PositionIndex::npos) return false;
    append(std::move(value), hash);
    return true;
  }
  // Removes `value`; false when it was not there.
  bool erase(const std::string& value) {
    const std::size_t at = positionOf(value);
    if (at == PositionIndex::npos) return false;
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(at));
    index_.remove(at, 1);
    return true;
  }
  bool contains(const std::string& value) const { return positionOf(value) != PositionIndex::npos; }
  // Drops the oldest values until at most `count` are left.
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
  void clear() {
    items_.clear();
    index_.clear();
  }
  const std::vector<std::string>& items() const { return items_; }
  const_iterator begin() const { return items_.begin(); }
  const_iterator end() const { return items_.end(); }

  bool operator==(const InsertionOrderedSet& other) const { return items_ == other.items_; }

 private:
  std::size_t positionOf(const std::string& value) const {
    return positionOf(value, PositionIndex::hashOf(value));
  }
  std::size_t positionOf(const std::string& value, std::size_t hash) const {
    return index_.find(value, hash,
                       [this](std::size_t at) -> const std::string& { return items_[at]; });
  }
  void append(std::string&& value, std::size_t hash) {
    items_.push_back(std::move(value));
    try {
      index_.append(hash);
    } catch (...) {
      items_.pop_back();
      throw;
    }
  }

  std::vector<std::string> items_;
  PositionIndex index_;
};

}  // namespace quillet
