#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace quillet {

// Finds the position of a string in a list that the caller keeps (the insertion-ordered
// containers' item lists), without a copy of the string and without an allocation per
// entry: an open-addressing table of positions. Each position's hash is kept beside it,
// so that the rebuild after a removal hashes no string again.
class PositionIndex {
 public:
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);

  static std::size_t hashOf(std::string_view key) { return std::hash<std::string_view>{}(key); }

  // The position whose key (`keyAt(position)`) is `key`, or npos; `hash` is hashOf(key).
  template <class KeyAt>
  std::size_t find(std::string_view key, std::size_t hash, const KeyAt& keyAt) const {
    return findIf(hash, [&](std::size_t at) { return keyAt(at) == key; });
  }

  // The first position met under `hash` for which `matches(position)` holds, or npos: for
  // lists whose entries are known by more than one string, or that keep entries the
  // caller has set aside (`matches` passes over them).
  template <class Matches>
  std::size_t findIf(std::size_t hash, const Matches& matches) const {
    if (slots_.empty()) return npos;
    for (std::size_t i = hash & mask_;; i = (i + 1) & mask_) {
      const std::uint32_t slot = slots_[i];
      if (slot == 0) return npos;
      if (hashes_[slot - 1] == hash && matches(slot - 1)) return slot - 1;
    }
  }

  // Adds the next position (the current size) under `hash`; its key must be new (or the
  // entry it repeats one that `findIf`'s callers pass over).
  void append(std::size_t hash) {
    hashes_.push_back(hash);
    if (hashes_.size() * 2 > slots_.size()) {
      rebuild(slots_.empty() ? 16 : slots_.size() * 2);
    } else {
      place(hashes_.size() - 1);
    }
  }

  // The positions from `first` to `first + count` were removed from the list; the ones
  // after them move down.
  void remove(std::size_t first, std::size_t count) {
    hashes_.erase(hashes_.begin() + static_cast<std::ptrdiff_t>(first),
                  hashes_.begin() + static_cast<std::ptrdiff_t>(first + count));
    rebuild(slots_.size());
  }

  // The positions marked in `drop` (which may be shorter than the list) were removed; the
  // others move down, keeping their order.
  void removeMarked(const std::vector<bool>& drop) {
    std::size_t kept = 0;
    for (std::size_t at = 0; at < hashes_.size(); ++at) {
      if (at < drop.size() && drop[at]) continue;
      hashes_[kept++] = hashes_[at];
    }
    hashes_.resize(kept);
    rebuild(slots_.size());
  }

  void reserve(std::size_t count) {
    hashes_.reserve(count);
    std::size_t wanted = 16;
    while (wanted < count * 2) wanted *= 2;
    if (wanted > slots_.size()) rebuild(wanted);
  }

  void clear() {
    hashes_.clear();
    slots_.clear();
    mask_ = 0;
  }

  std::size_t size() const { return hashes_.size(); }

 private:
  void place(std::size_t position) {
    std::size_t i = hashes_[position] & mask_;
    while (slots_[i] != 0) i = (i + 1) & mask_;
    slots_[i] = static_cast<std::uint32_t>(position + 1);
  }

  void rebuild(std::size_t slotCount) {
    slots_.assign(slotCount, 0);
    mask_ = slotCount - 1;
    for (std::size_t p = 0; p < hashes_.size(); ++p) place(p);
  }

  std::vector<std::size_t> hashes_;   // by position
  std::vector<std::uint32_t> slots_;  // position + 1, or 0 for an empty slot
  std::size_t mask_ = 0;
};

}  // namespace quillet
