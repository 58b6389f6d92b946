// Any answer of the account server (a status chosen by the first byte, the rest as body)
// reads as an object or ends in an AccountError of that status whose code (possibly empty)
// and message (never empty) are bounded clean text and whose text form holds neither; the
// sign-in and provider readers take any object. Any Steam ticket response (the same bytes)
// gives none or the lower-case hexadecimal of a ticket of 1 to 2560 bytes.

#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

#include "account/server/accounts_api.hpp"
#include "account/store/steam.hpp"
#include "platform/text.hpp"

namespace {
constexpr int kStatuses[] = {200, 204, 299, 400, 401, 403, 404, 409, 413, 429, 500, 503, 0, 302};
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quillet;
  const std::span<const std::uint8_t> bytes(data, size);
  if (const auto ticket = steam_api::ticketOfResponse(bytes)) {
    if (ticket->empty() || ticket->size() % 2 != 0 || ticket->size() > 2 * 2560) std::abort();
    for (char c : *ticket) {
      if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) std::abort();
    }
    if (ticket->size() / 2 + 12 > size) std::abort();
  }
  if (size == 0) return 0;
  const int status = kStatuses[data[0] % std::size(kStatuses)];
  const std::string_view body(reinterpret_cast<const char*>(data + 1), size - 1);
  try {
    const Json answer = AccountsApi::answerOf(status, body);
    if (status < 200 || status > 299 || !answer.is_object()) std::abort();
    const SignInResult result = SignInResult::fromAnswer(answer);
    if (!result.token.empty() && !answer.at("token").is_string()) std::abort();
    const auto [names, ticket] = AccountsApi::providersOf(answer);
    if (names.size() > 32) std::abort();
    if (ticket && !answer.at("steamTicket").is_boolean()) std::abort();
  } catch (const AccountError& error) {
    if (status >= 200 && status <= 299) std::abort();
    // The code is the answer's "error" text as the server sent it, which may be empty.
    if (error.status != status || error.message.empty()) std::abort();
    if (!text::isValidUtf8(error.code) || !text::isValidUtf8(error.message)) std::abort();
    if (text::codePointPrefix(error.code, 65).size() != error.code.size()) std::abort();
    if (text::codePointPrefix(error.message, 201).size() != error.message.size()) std::abort();
    const std::string shown = error.what();
    if (shown != "AccountError(" + std::to_string(status) + " " + error.code + ")") std::abort();
  }
  return 0;
}
