/*
 * Finds party codes in links and plain text and holds them in two notifiers. A route given at
 * start and one pushed later go through the same two finders. `startRoute` stores nothing; its
 * result has to be passed to `listenForInvites` for the codes to reach the notifiers.
 */
#include "party/invite/invite.hpp"

#include "about/web_site.hpp"
#include "party/tv_code.hpp"

namespace quillet::invite {

namespace {

constexpr std::size_t joinCodeLength = 6;

// Needs `at` below `text.size()`: the subtraction is unsigned and would wrap past the end.
bool joinAt(std::string_view text, std::size_t at) {
  static constexpr std::string_view word = "join";
  if (text.size() - at < word.size() + 1) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    char c = text[at + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != word[i]) return false;
  }
  const char separator = text[at + word.size()];
  return separator == '/' || separator == '=';
}

}  // namespace

std::string inviteLink(std::string_view code) {
  std::string link = site::url("/join/");
  link.append(code);
  return link;
}

std::optional<std::string> joinCodeIn(std::string_view text) {
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (!joinAt(text, at)) continue;
    // The 5 skips "join" and its separator. A mark without a valid code after it doesn't end the
    // search, so a later one can still match.
    if (auto code = codeRunAt(text, at + 5, joinCodeLength)) return code;
  }
  return std::nullopt;
}

std::optional<std::string> tvClaimCodeIn(std::string_view text) {
  return quillet::tvClaimCodeIn(text);
}

ValueNotifier<std::optional<std::string>>& pendingJoin() {
  static ValueNotifier<std::optional<std::string>> pending;
  return pending;
}

ValueNotifier<std::optional<std::string>>& pendingClaim() {
  static ValueNotifier<std::optional<std::string>> pending;
  return pending;
}

std::string startRoute(const std::vector<std::string>& arguments) {
  for (const std::string& argument : arguments) {
    if (joinCodeIn(argument) || tvClaimCodeIn(argument)) return argument;
  }
  return "/";
}

void listenForInvites(std::string_view startRoute) {
  pendingJoin().set(joinCodeIn(startRoute));
  pendingClaim().set(tvClaimCodeIn(startRoute));
}

bool didPushRoute(std::string_view route) {
  // The claim is tried first; a route with both codes leaves `pendingJoin` as it was.
  if (auto claim = tvClaimCodeIn(route)) {
    pendingClaim().set(std::move(claim));
    return true;
  }
  if (auto join = joinCodeIn(route)) {
    pendingJoin().set(std::move(join));
    return true;
  }
  return false;
}

}  // namespace quillet::invite
