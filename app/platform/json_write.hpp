#pragma once

// Pieces for the state files' own JSON writers, which write straight into a string.

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace quillet::json_write {

// Appends `text` as a JSON string, as nlohmann writes it (malformed UTF-8 replaced).
void appendJsonString(std::string& out, std::string_view text);

// Appends to a string the way a large file's writer wants: each piece first makes room
// for its longest form, so that a JSON string is scanned and copied in one pass without a
// capacity check per byte. The string holds spare bytes past what is written until
// `finish` (or the destructor) cuts it to the written length.
class Writer {
 public:
  explicit Writer(std::string& out) : out_(out), start_(out.size()), used_(out.size()) {}
  ~Writer() { finish(); }
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  void put(char c) {
    *room(1) = c;
    ++used_;
  }
  // Inline, so that a literal's copy is a few moves of a known size.
  void raw(std::string_view text) {
    std::memcpy(room(text.size()), text.data(), text.size());
    used_ += text.size();
  }
  // `value` in decimal.
  void integer(std::int64_t value) {
    char* const p = room(20);
    used_ += static_cast<std::size_t>(std::to_chars(p, p + 20, value).ptr - p);
  }
  // `text` as a JSON string, the same bytes as appendJsonString.
  void string(std::string_view text);

  // What is written so far; valid until the next write.
  std::string_view written() const { return {out_.data(), used_}; }
  // Forgets what is written (after the caller has passed it on), keeping the room.
  void clear() { used_ = 0; }
  void finish() { out_.resize(used_); }

 private:
  // Room for `count` bytes at the end of what is written.
  char* room(std::size_t count) {
    if (out_.size() - used_ < count) grow(count);
    return out_.data() + used_;
  }
  void grow(std::size_t count);

  std::string& out_;
  std::size_t start_;  // the string's length when the writer began
  std::size_t used_;
};

}  // namespace quillet::json_write
