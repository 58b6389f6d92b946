#pragma once

// TV screen codes as people type or paste them: the code a TV shows (ten characters from
// A-H, J, K, M, N, P-Z and 2-9), found in a TV claim link or typed with spaces and dashes,
// and the way a code field shows it while it is typed.

#include <optional>
#include <string>
#include <string_view>

namespace quillet {

// Whether `c` is a code character, in either case.
bool isCodeChar(char c);

// The `length` code characters at `at` in upper case when no letter or digit follows them;
// otherwise none.
std::optional<std::string> codeRunAt(std::string_view text, std::size_t at, std::size_t length);

// The text upper-cased with everything but A-Z and 0-9 removed, when that is a code of
// exactly ten code characters; otherwise none (a 0, 1, I, L or O makes it none).
std::optional<std::string> tvCodeOf(std::string_view text);

// The code of a TV claim link in `text` ("tv/claim/", "tv/claim#", "tv/claim//" or
// "claim=" followed by the code and no further letter or digit), in upper case.
std::optional<std::string> tvClaimCodeIn(std::string_view text);

// What a TV code field shows after an edit gave it `text`: the code of a pasted claim link,
// else the code characters of the text in upper case, at most ten, with a space after the
// fifth. The caret goes to the end.
std::string formatTvCode(std::string_view text);

}  // namespace quillet
