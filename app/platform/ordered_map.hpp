#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace quillet {

// A map from strings that keeps its keys in insertion order (for saving and cutting in
// that order) and finds a key in constant time. Setting a known key keeps its place.
template <class Value>
class InsertionOrderedMap {
 public:
  using Item = std::pair<std::string, Value>;

  const Value* find(const std::string& key) const {
    auto it = index_.find(key);
    return it == index_.end() ? nullptr : &items_[it->second].second;
  }
  Value* find(const std::string& key) {
    auto it = index_.find(key);
    return it == index_.end() ? nullptr : &items_[it->second].second;
  }
  bool contains(const std::string& key) const { return index_.contains(key); }
  Value& set(const std::string& key, Value value) {
    if (Value* known = find(key)) return *known = std::move(value);
    index_.emplace(key, items_.size());
    items_.emplace_back(key, std::move(value));
    return items_.back().second;
  }
  // Removes `key`; false when it was not there. Linear in the size of the map.
  bool erase(const std::string& key) {
    auto it = index_.find(key);
    if (it == index_.end()) return false;
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(it->second));
    reindex();
    return true;
  }
  // Removes the oldest entries until at most `count` remain.
  void keepNewest(std::size_t count) {
    if (items_.size() <= count) return;
    items_.erase(items_.begin(), items_.end() - static_cast<std::ptrdiff_t>(count));
    reindex();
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
  void reindex() {
    index_.clear();
    for (std::size_t i = 0; i < items_.size(); ++i) index_.emplace(items_[i].first, i);
  }

  std::vector<Item> items_;
  std::unordered_map<std::string, std::size_t> index_;
};

}  // namespace quillet
