#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Sanitising of text that comes from outside the program (puzzle texts, names, feed
// texts, device names). Part of the puzzle module.
namespace quillet::puz {

// Collapses white space, drops control and invisible format characters, keeps at most
// one empty line when `multiline` (else line breaks become spaces) and trims the
// result. `max` is tested before each input code point, so a pending space and the
// character after it are written together and the result can hold `max` + 1 code points.
std::string cleanText(std::string_view text, std::size_t max, bool multiline = false);

// `cleanText` appended to `out`, for callers that keep many texts in one buffer. True when
// the text is appended as it stands and holds no quote or backslash: visible ASCII and
// single spaces, which a JSON string holds unchanged.
bool appendCleanText(std::string& out, std::string_view text, std::size_t max,
                     bool multiline = false);

// True for the code points removed by `trimText`: U+0009..U+000D, U+0020, U+0085,
// U+00A0, U+1680, U+2000..U+200A, U+2028, U+2029, U+202F, U+205F, U+3000, U+FEFF.
bool isTrimmed(char32_t c);

// `text` without the `isTrimmed` code points at both ends. The puzzle key depends on
// this exact set.
std::string_view trimText(std::string_view text);

}  // namespace quillet::puz
