#pragma once

// The values of the PDF reader: objects as the lexer reads them, the reader's one failure
// type and the step and time budget that bounds a whole read.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "pdf_import/model/pdf_problem.hpp"
#include "platform/ordered_map.hpp"

namespace quillet {

struct PdfName {
  std::string name;  // Latin-1, without the slash
  bool operator==(const PdfName&) const = default;
  std::string toString() const { return "/" + name; }
};

struct PdfString {
  std::vector<std::uint8_t> bytes;
  // The bytes read as Latin-1, as UTF-8.
  std::string latin1Text() const;
  bool operator==(const PdfString&) const = default;
  std::string toString() const { return "(" + latin1Text() + ")"; }
};

struct PdfRef {
  std::int64_t num = 0;
  std::int64_t gen = 0;
  bool operator==(const PdfRef&) const = default;
  std::string toString() const { return std::to_string(num) + " " + std::to_string(gen) + " R"; }
};

struct PdfOp {
  std::string name;
  bool operator==(const PdfOp&) const = default;
};

struct PdfValue;
using PdfArray = std::vector<PdfValue>;
using PdfDict = InsertionOrderedMap<PdfValue>;
struct PdfStream;

// One PDF object. Null is the empty alternative; arrays, dictionaries and streams are
// shared and never changed once read, so copying a value is cheap.
struct PdfValue {
  using Variant = std::variant<std::monostate, bool, std::int64_t, double, PdfName, PdfString,
                               PdfRef, PdfOp, std::shared_ptr<const PdfArray>,
                               std::shared_ptr<const PdfDict>, std::shared_ptr<const PdfStream>>;
  Variant v;

  PdfValue() = default;
  template <typename T>
  requires std::constructible_from<Variant, T&&> PdfValue(T&& value) : v(std::forward<T>(value)) {}

  bool isNull() const { return std::holds_alternative<std::monostate>(v); }
  const std::int64_t* integer() const { return std::get_if<std::int64_t>(&v); }
  const double* real() const { return std::get_if<double>(&v); }
  const PdfName* name() const { return std::get_if<PdfName>(&v); }
  const PdfString* string() const { return std::get_if<PdfString>(&v); }
  const PdfRef* ref() const { return std::get_if<PdfRef>(&v); }
  const PdfOp* op() const { return std::get_if<PdfOp>(&v); }
  const PdfArray* array() const;
  const PdfDict* dict() const;
  const PdfStream* stream() const;
  bool isName(std::string_view text) const { return name() && name()->name == text; }
  bool isOp(std::string_view text) const { return op() && op()->name == text; }
};

// A stream object as read from the file: its dictionary and its still encoded bytes, a
// view of the file's bytes (the file outlives every value read from it).
struct PdfStream {
  std::shared_ptr<const PdfDict> dict;
  std::span<const std::uint8_t> raw;
};

}  // namespace quillet

template <>
struct std::hash<quillet::PdfName> {
  std::size_t operator()(const quillet::PdfName& name) const noexcept {
    return std::hash<std::string>{}(name.name);
  }
};

template <>
struct std::hash<quillet::PdfRef> {
  std::size_t operator()(const quillet::PdfRef& ref) const noexcept {
    const std::size_t num = std::hash<std::int64_t>{}(ref.num);
    return num ^
           (std::hash<std::int64_t>{}(ref.gen) + 0x9e3779b97f4a7c15ULL + (num << 6) + (num >> 2));
  }
};
