#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "platform/json_in.hpp"

// Reading helpers shared by the ipuz reader and its clue steps.
namespace quillet::ipuz {

// The text form of a scalar as `JsonValue::textForm` gives it, without allocating: a
// string's own text, or the number or boolean written into `buffer`, which the result may
// point into.
using TextBuffer = std::array<char, 32>;
std::optional<std::string_view> textView(const JsonValue& value, TextBuffer& buffer);

// `htmlEntities` appended to `out`.
void appendHtmlEntities(std::string& out, std::string_view text);

// An integer as it is; a text holding a decimal integer (optional sign); else nothing.
std::optional<std::int64_t> _int(const JsonValue& value);

// The text form of a puzzle text: line-break tags become line feeds, other tags are
// removed, HTML character references replaced, and the result cleaned to at most 4,000
// characters keeping line breaks. Anything but a text gives the empty text.
std::string _text(const JsonValue& value);
// `_text` appended to `out`.
void appendText(std::string& out, const JsonValue& value);

// The first member of the object `root`, in file order, whose lower-cased name equals
// one of `names` or ends with ":" + one of them, and whose value is a text.
std::optional<std::string> field(const JsonValue& root,
                                 std::initializer_list<std::string_view> names);

}  // namespace quillet::ipuz
