#pragma once

#include <string>
#include <string_view>

namespace quillet {

class AppLocalizations;
struct Locale;

// Where translation reports go.
inline constexpr std::string_view kSupportAddress = "support@quillet.app";

// The mail link of a report about the translation into `locale`, its body in that
// language (`messages`). A locale without a language of its own reports as English (US).
std::string translationReportUri(const AppLocalizations& messages, const Locale& locale);

// `text` encoded as a URI component: UTF-8, every byte percent-encoded except ASCII
// letters, digits and - _ . ! ~ * ' ( ).
std::string encodeUriComponent(std::string_view text);

}  // namespace quillet
