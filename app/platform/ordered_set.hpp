#pragma once

#include <string>
#include <unordered_set>
#include <vector>

namespace quillet {

// A set of strings that keeps insertion order (for saving and cutting in that order)
// and answers `contains` in constant time.
class InsertionOrderedSet {
 public:
  using const_iterator = std::vector<std::string>::const_iterator;

  // Adds `value` at the end; false when it was already there.
  bool insert(const std::string& value) {
    if (!index_.insert(value).second) return false;
    items_.push_back(value);
    return true;
  }
  // Removes `value`; false when it was not there.
  bool erase(const std::string& value) {
    if (index_.erase(value) == 0) return false;
    std::erase(items_, value);
    return true;
  }
  bool contains(const std::string& value) const { return index_.contains(value); }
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
  std::vector<std::string> items_;
  std::unordered_set<std::string> index_;
};

}  // namespace quillet
