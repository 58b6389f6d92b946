#pragma once

// A map from strings to small values kept as one sorted vector of pairs: no tree node per
// entry (only a long key has an allocation of its own), so that a map of tens of
// thousands of entries (the settings' finished puzzles and ratings) is read, walked and
// let go quickly. Look-ups are binary searches.
//
// An insert in key order appends. An insert out of order goes into a short sorted run
// kept at the end of the same vector (the pending entries), moving only that run; once
// the run grows past about the square root of the map's size it is merged into the rest
// in one linear pass. So n inserts in any order cost about n·√n moves, not n². Walking the
// map merges the pending run first, so iteration is always in key order; a const walk
// does this merge in place, so a map is used by one thread at a time, as the settings are.

#include <algorithm>
#include <initializer_list>
#include <iterator>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

namespace quillet {

template <typename V>
class FlatStringMap {
 public:
  using value_type = std::pair<std::string, V>;
  using iterator = typename std::vector<value_type>::iterator;
  using const_iterator = typename std::vector<value_type>::const_iterator;

  FlatStringMap() = default;
  // Later entries of the same key are dropped, as a std::map built from the list does.
  FlatStringMap(std::initializer_list<value_type> entries) {
    for (const auto& [k, v] : entries) emplace(k, v);
  }

  iterator begin() {
    merge();
    return items_.begin();
  }
  iterator end() { return items_.end(); }
  const_iterator begin() const {
    merge();
    return items_.begin();
  }
  const_iterator end() const { return items_.end(); }
  std::size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }
  void clear() {
    items_.clear();
    sorted_ = 0;
  }
  void reserve(std::size_t count) { items_.reserve(count); }

  // An entry found in the pending run is returned where it lies; `end()` never merges,
  // so comparing with it is cheap.
  iterator find(std::string_view key) {
    auto it = lowerBound(items_.begin(), items_.begin() + sorted(), key);
    if (it != items_.begin() + sorted() && it->first == key) return it;
    it = lowerBound(items_.begin() + sorted(), items_.end(), key);
    return it != items_.end() && it->first == key ? it : items_.end();
  }
  const_iterator find(std::string_view key) const {
    return const_cast<FlatStringMap*>(this)->find(key);
  }
  bool contains(std::string_view key) const { return find(key) != end(); }

  // The value of `key`, inserted as V() when it is missing.
  V& operator[](std::string_view key) { return emplace(key, V()).first->second; }

  // Inserts when `key` is missing; otherwise leaves the entry as it is. Returns the
  // entry and whether it was inserted.
  template <typename K, typename... A>
  std::pair<iterator, bool> emplace(K&& key, A&&... value) {
    const std::string_view k(key);
    // Entries read from a file come in key order: appending needs no search.
    if (items_.empty() || (sorted() == items_.size() && items_.back().first < k)) {
      items_.emplace_back(std::piecewise_construct, std::forward_as_tuple(std::forward<K>(key)),
                          std::forward_as_tuple(std::forward<A>(value)...));
      sorted_ = items_.size();
      return {items_.end() - 1, true};
    }
    if (auto found = find(k); found != items_.end()) return {found, false};
    if (items_.size() - sorted() >= pendingLimit()) {
      merge();
      // After the merge the new entry may again fall after every other.
      if (items_.back().first < k) {
        items_.emplace_back(std::piecewise_construct, std::forward_as_tuple(std::forward<K>(key)),
                            std::forward_as_tuple(std::forward<A>(value)...));
        sorted_ = items_.size();
        return {items_.end() - 1, true};
      }
    }
    auto at = lowerBound(items_.begin() + sorted(), items_.end(), k);
    at = items_.emplace(at, std::piecewise_construct, std::forward_as_tuple(std::forward<K>(key)),
                        std::forward_as_tuple(std::forward<A>(value)...));
    return {at, true};
  }

  // Bulk filling from a source in any key order (a JSON object read from a file): entries
  // are appended as they come and `settle` then sorts them once, so that a file whose keys
  // are out of order costs n log n rather than n² moves. Of entries with one key the last
  // appended counts, as in a JSON object that repeats a key.
  template <typename K, typename... A>
  void append(K&& key, A&&... value) {
    items_.emplace_back(std::piecewise_construct, std::forward_as_tuple(std::forward<K>(key)),
                        std::forward_as_tuple(std::forward<A>(value)...));
  }
  void settle() {
    const auto before = [](const value_type& a, const value_type& b) { return a.first < b.first; };
    // A file written by this program is in strict key order already.
    if (std::adjacent_find(items_.begin(), items_.end(), [&](const auto& a, const auto& b) {
          return !before(a, b);
        }) == items_.end()) {
      sorted_ = items_.size();
      return;
    }
    std::stable_sort(items_.begin(), items_.end(), before);
    // Keep the last of each run of equal keys.
    auto out = items_.begin();
    for (auto it = items_.begin(); it != items_.end(); ++it) {
      auto next = std::next(it);
      if (next != items_.end() && next->first == it->first) continue;
      if (out != it) *out = std::move(*it);
      ++out;
    }
    items_.erase(out, items_.end());
    sorted_ = items_.size();
  }

  // Removes the entry of `key`; how many were removed (0 or 1).
  std::size_t erase(std::string_view key) {
    auto it = find(key);
    if (it == items_.end()) return 0;
    if (it < items_.begin() + sorted()) --sorted_;
    items_.erase(it);
    return 1;
  }

  bool operator==(const FlatStringMap& other) const {
    merge();
    other.merge();
    return items_ == other.items_;
  }

 private:
  static iterator lowerBound(iterator from, iterator to, std::string_view key) {
    return std::lower_bound(from, to, key,
                            [](const value_type& e, std::string_view k) { return e.first < k; });
  }

  // How many entries from the front are in the main sorted run; `append` leaves entries
  // past it until `settle`.
  std::size_t sorted() const { return std::min(sorted_, items_.size()); }

  // The longest pending run: about √size, and at least a few dozen.
  std::size_t pendingLimit() const {
    std::size_t root = 32;
    while (root * root < items_.size()) root *= 2;
    return root;
  }

  // Merges the pending run into the main run (both sorted, keys distinct).
  void merge() const {
    if (sorted_ >= items_.size()) return;
    std::inplace_merge(items_.begin(), items_.begin() + static_cast<std::ptrdiff_t>(sorted_),
                       items_.end(),
                       [](const value_type& a, const value_type& b) { return a.first < b.first; });
    sorted_ = items_.size();
  }

  mutable std::vector<value_type> items_;
  mutable std::size_t sorted_ = 0;
};

}  // namespace quillet
