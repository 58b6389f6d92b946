/*
 * Builds a read-only string interface on top of a type's data() and size(). The other members and
 * operators reach the derived object through text(), and comparisons, joins and printing work on
 * the view made from it. No terminating zero is needed, because lengths come from size(). Views
 * and iterators borrow the object's characters, while str() and operator+ return strings of their
 * own.
 */
#pragma once

// Reading, comparison, concatenation and printing for the program's own string-like types
// (the class `Text` names itself): each offers `data()` and `size()`, and deriving from
// TextOperators<Text> gives it the rest of what a std::string member offers its readers.

#include <compare>
#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>

namespace quillet {

template <typename Text>
class TextOperators {
 public:
  std::size_t length() const { return text().size(); }
  bool empty() const { return text().size() == 0; }
  const char* begin() const { return text().data(); }
  const char* end() const { return text().data() + text().size(); }
  char operator[](std::size_t i) const { return text().data()[i]; }

  // Valid only while the object lives and its text is unchanged.
  std::string_view view() const { return {text().data(), text().size()}; }
  std::string str() const { return std::string(view()); }
  operator std::string_view() const { return view(); }
  operator std::string() const { return str(); }

  friend bool operator==(const Text& a, const Text& b) { return a.view() == b.view(); }
  friend bool operator==(const Text& a, std::string_view b) { return a.view() == b; }
  friend bool operator==(const Text& a, const std::string& b) { return a.view() == b; }
  // Since the type converts to both std::string_view and std::string, the exact overloads spare
  // the compiler a choice between conversions. C++20 also derives != and the swapped order from
  // these, so "abc" == text works. `b` must not be null.
  friend bool operator==(const Text& a, const char* b) { return a.view() == b; }
  friend std::strong_ordering operator<=>(const Text& a, const Text& b) {
    return a.view() <=> b.view();
  }
  friend std::strong_ordering operator<=>(const Text& a, std::string_view b) {
    return a.view() <=> b;
  }
  friend std::strong_ordering operator<=>(const Text& a, const std::string& b) {
    return a.view() <=> std::string_view(b);
  }
  friend std::strong_ordering operator<=>(const Text& a, const char* b) {
    return a.view() <=> std::string_view(b);
  }

  friend std::string operator+(const Text& a, std::string_view b) {
    std::string out;
    // Reserving the joined length first means at most one allocation for the two appends.
    out.reserve(a.size() + b.size());
    out.append(a.view()).append(b);
    return out;
  }
  friend std::string operator+(std::string_view a, const Text& b) {
    std::string out;
    out.reserve(a.size() + b.size());
    out.append(a).append(b.view());
    return out;
  }
  friend std::string operator+(const Text& a, const char* b) { return a + std::string_view(b); }
  friend std::string operator+(const char* a, const Text& b) { return std::string_view(a) + b; }
  friend std::string operator+(const Text& a, const std::string& b) {
    return a + std::string_view(b);
  }
  friend std::string operator+(const std::string& a, const Text& b) {
    return std::string_view(a) + b;
  }

  friend std::ostream& operator<<(std::ostream& out, const Text& text) {
    return out << text.view();
  }

 private:
  // Valid because Text derives from TextOperators<Text>; naming another class there would make
  // this cast undefined behaviour.
  const Text& text() const { return static_cast<const Text&>(*this); }
};

}  // namespace quillet
