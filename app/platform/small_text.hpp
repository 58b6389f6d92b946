#pragma once

// A text kept inside the object while it is short, on the heap only when it is longer:
// for the many identifiers and keys of 16 characters, one more than std::string keeps in
// place, which would each cost an allocation. It reads as a std::string_view, converts to
// std::string, compares with either and with C strings, so it stands in for a std::string
// member that holds such texts.

#include <cstddef>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>

#include "platform/text_operators.hpp"

namespace quillet {

class SmallText : public TextOperators<SmallText> {
 public:
  // The longest text kept in place.
  static constexpr std::size_t inlineSize = 23;

  SmallText() noexcept { inline_[0] = '\0'; }
  SmallText(std::string_view text) { init(text); }
  SmallText(const std::string& text) { init(text); }
  SmallText(const char* text) { init(text); }
  SmallText(const SmallText& other) { init(other.view()); }
  SmallText(SmallText&& other) noexcept { take(other); }
  ~SmallText() { release(); }

  SmallText& operator=(const SmallText& other) {
    assign(other.view());
    return *this;
  }
  SmallText& operator=(SmallText&& other) noexcept {
    if (this != &other) {
      release();
      take(other);
    }
    return *this;
  }
  SmallText& operator=(std::string_view text) {
    assign(text);
    return *this;
  }
  SmallText& operator=(const std::string& text) {
    assign(text);
    return *this;
  }
  SmallText& operator=(const char* text) {
    assign(text);
    return *this;
  }

  // Replaces the text; `text` may lie in this one.
  void assign(std::string_view text) {
    if (text.size() <= inlineSize) {
      char* const old = onHeap() ? heap_ : nullptr;
      std::memmove(inline_, text.data(), text.size());
      inline_[text.size()] = '\0';
      size_ = text.size();
      delete[] old;
      return;
    }
    char* const block = new char[text.size() + 1];
    std::memcpy(block, text.data(), text.size());
    block[text.size()] = '\0';
    release();
    heap_ = block;
    size_ = text.size();
  }
  void clear() { assign({}); }

  const char* data() const { return onHeap() ? heap_ : inline_; }
  const char* c_str() const { return data(); }
  std::size_t size() const { return size_; }

 private:
  bool onHeap() const { return size_ > inlineSize; }

  // Fills a fresh object.
  void init(std::string_view text) {
    size_ = text.size();
    char* const to = onHeap() ? (heap_ = new char[size_ + 1]) : inline_;
    std::memcpy(to, text.data(), size_);
    to[size_] = '\0';
  }
  // Moves `other`'s text into this fresh (or released) object and empties `other`.
  void take(SmallText& other) noexcept {
    size_ = other.size_;
    if (other.onHeap()) {
      heap_ = other.heap_;
    } else {
      std::memcpy(inline_, other.inline_, sizeof inline_);
    }
    other.size_ = 0;
    other.inline_[0] = '\0';
  }
  void release() {
    if (onHeap()) delete[] heap_;
  }

  std::size_t size_ = 0;
  union {
    char inline_[inlineSize + 1];
    char* heap_;
  };
};

}  // namespace quillet

template <>
struct std::hash<quillet::SmallText> {
  std::size_t operator()(const quillet::SmallText& text) const noexcept {
    return std::hash<std::string_view>{}(text.view());
  }
};
