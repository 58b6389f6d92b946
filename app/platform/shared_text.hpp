#pragma once

// A read-only text that may share its bytes with other texts. Texts read together, such as
// the titles and names of one party state, are written one after another into a
// `SharedText::Pool` and cost its one buffer instead of an allocation each. A copy shares
// the buffer, which goes with the last text that uses it. A text reads as a
// std::string_view, converts to std::string and compares with either and with C strings,
// so it stands in for a std::string member that is read far more than it is changed.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/text_operators.hpp"

namespace quillet {

class SharedText : public TextOperators<SharedText> {
  struct Buffer {
    std::atomic<std::size_t> users{1};
    std::string bytes;
  };

 public:
  // Texts written one after another into shared buffers, each text keeping its own buffer
  // alive. A buffer is never moved: a text that may not fit in the room left starts the
  // next one, twice as large as the one before. While the pool writes into a buffer, the
  // buffer's count of users starts from a number no count of texts reaches, so that a
  // text it hands out costs no change of the count; when it lets the buffer go, it takes
  // back what it did not hand out.
  class Pool {
   public:
    // Room for `bytes` bytes of texts in the first buffer.
    explicit Pool(std::size_t bytes) : room_(std::max<std::size_t>(bytes, 64)) {}
    ~Pool() { close(); }
    Pool(const Pool&) = delete;
    Pool& operator=(const Pool&) = delete;

    SharedText add(std::string_view text) {
      return write(text.size(), [&](std::string& out) { out.append(text); });
    }
    // The text that `append(std::string& out)` appends to the end of `out`: at most `most`
    // bytes. An `append` that returns a bool tells with it whether the text is JSON-plain
    // (see jsonPlain).
    // (Inlined, so that the text is made where the caller keeps it.)
    template <typename Append>
    [[gnu::always_inline]] SharedText write(std::size_t most, Append&& append) {
      if (buffer_ == nullptr || buffer_->bytes.capacity() - buffer_->bytes.size() < most) {
        close();
        buffer_ = new Buffer;
        buffer_->users.store(unreached, std::memory_order_relaxed);
        buffer_->bytes.reserve(std::max(most, room_));
        room_ *= 2;
      }
      std::string& bytes = buffer_->bytes;
      const std::size_t from = bytes.size();
      std::size_t plain = 0;
      if constexpr (std::is_same_v<std::invoke_result_t<Append, std::string&>, bool>) {
        plain = append(bytes) ? plainBit : 0;
      } else {
        append(bytes);
      }
      if (bytes.size() == from) return SharedText();
      ++handedOut_;
      return SharedText(buffer_, from, (bytes.size() - from) | plain);
    }

   private:
    static constexpr std::size_t unreached = std::size_t{1} << 62;

    // Lets the buffer go: what stays of its count is the number of texts that use it.
    void close() {
      if (buffer_ == nullptr) return;
      drop(buffer_, unreached - handedOut_);
      buffer_ = nullptr;
      handedOut_ = 0;
    }

    Buffer* buffer_ = nullptr;
    std::size_t handedOut_ = 0;
    std::size_t room_;
  };

  SharedText() noexcept = default;
  SharedText(std::string_view text) { init(text); }
  SharedText(const std::string& text) { init(text); }
  SharedText(const char* text) { init(text); }
  SharedText(const SharedText& other) noexcept
      : buffer_(other.buffer_), from_(other.from_), size_(other.size_) {
    if (buffer_ != nullptr) buffer_->users.fetch_add(1, std::memory_order_relaxed);
  }
  SharedText(SharedText&& other) noexcept
      : buffer_(other.buffer_), from_(other.from_), size_(other.size_) {
    other.buffer_ = nullptr;
    other.size_ = 0;
  }
  ~SharedText() { drop(buffer_); }

  SharedText& operator=(const SharedText& other) noexcept {
    SharedText copy(other);
    swap(copy);
    return *this;
  }
  SharedText& operator=(SharedText&& other) noexcept {
    SharedText taken(std::move(other));
    swap(taken);
    return *this;
  }
  SharedText& operator=(std::string_view text) { return *this = SharedText(text); }
  SharedText& operator=(const std::string& text) { return *this = SharedText(text); }
  SharedText& operator=(const char* text) { return *this = SharedText(text); }

  void swap(SharedText& other) noexcept {
    std::swap(buffer_, other.buffer_);
    std::swap(from_, other.from_);
    std::swap(size_, other.size_);
  }
  void clear() { *this = SharedText(); }

  const char* data() const { return buffer_ != nullptr ? buffer_->bytes.data() + from_ : ""; }
  std::size_t size() const { return size_ & ~plainBit; }
  // True for a text known to hold only visible ASCII and spaces, with no quote or
  // backslash: what a JSON string holds as it stands, so a writer copies it unchecked.
  // Only texts from a pool's writer that checked say so.
  bool jsonPlain() const { return (size_ & plainBit) != 0; }

 private:
  static constexpr std::size_t plainBit = std::size_t{1} << 63;

  // `size` may carry plainBit.
  SharedText(Buffer* buffer, std::size_t from, std::size_t size)
      : buffer_(buffer), from_(from), size_(size) {}

  // A text with a buffer of its own; none for an empty one.
  void init(std::string_view text) {
    if (text.empty()) return;
    buffer_ = new Buffer;
    buffer_->bytes.assign(text);
    size_ = text.size();
  }
  static void drop(Buffer* buffer, std::size_t users = 1) {
    if (buffer != nullptr && buffer->users.fetch_sub(users, std::memory_order_acq_rel) == users)
      delete buffer;
  }

  Buffer* buffer_ = nullptr;
  std::size_t from_ = 0;
  std::size_t size_ = 0;  // with plainBit for a JSON-plain text
};

}  // namespace quillet

template <>
struct std::hash<quillet::SharedText> {
  std::size_t operator()(const quillet::SharedText& text) const noexcept {
    return std::hash<std::string_view>{}(text.view());
  }
};
