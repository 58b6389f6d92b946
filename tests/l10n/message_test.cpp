/*
 * Checks that a message made of a key and arguments becomes words only when a catalogue is handed
 * to it, while a plain text reads the same in each one. Expected values come mostly from the msg
 * factories and from the catalogues, so rewording a translation leaves these tests passing. The
 * middle tests go the other way, from a key or a stored sentence back to a message, and compare it
 * with what a factory builds. The last test depends on the current locale held by L10n, which it
 * changes and then puts back.
 */
#include "l10n/message.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "l10n/app_localizations.hpp"
#include "l10n/l10n.hpp"
#include "l10n/message_codes.hpp"
#include "platform/user_message.hpp"

using namespace quillet;

namespace {

std::unique_ptr<AppLocalizations> catalogue(const char* locale) {
  return lookupAppLocalizations(locale);
}

TEST(MessageTest, ACodeIsTranslatedWhereItIsShown) {
  const Message error = msg::netDownloadHttpError(404);
  EXPECT_FALSE(error.isText());
  EXPECT_EQ(error.key(), "netDownloadHttpError");
  for (const char* locale : {"en_US", "de", "fr_CA", "pl", "ru"}) {
    SCOPED_TRACE(locale);
    const auto messages = catalogue(locale);
    EXPECT_EQ(error.in(*messages), messages->netDownloadHttpError(404));
  }
  // The loop above would also pass if every locale held the same sentence, so one pair has to
  // differ.
  EXPECT_NE(error.in(*catalogue("de")), error.in(*catalogue("en_US")));
  const Message named = msg::castCouldNotReach("Den");
  EXPECT_EQ(named.in(*catalogue("sv")), catalogue("sv")->castCouldNotReach("Den"));
  // A text is shown as it is, in every language.
  EXPECT_EQ(Message::text("Room is full.").in(*catalogue("de")), "Room is full.");
}

TEST(MessageTest, AKeyWithArgumentsIsTakenOnlyWhenTheyFit) {
  using V = std::vector<Message::Value>;
  struct Case {
    const char* what;
    std::string key;
    V args;
    // An empty optional means the key and arguments must be refused; "404" as text is not
    // converted to fit a number.
    std::optional<Message> want;
  } cases[] = {
      {"no arguments", "fetchCouldntReach", {}, msg::fetchCouldntReach()},
      {"a number", "netDownloadHttpError", {404LL}, msg::netDownloadHttpError(404)},
      {"a text", "castCouldNotReach", {std::string("Den")}, msg::castCouldNotReach("Den")},
      {"unknown key", "noSuchMessageAnywhere", {}, std::nullopt},
      {"empty key", "", {}, std::nullopt},
      {"argument missing", "netDownloadHttpError", {}, std::nullopt},
      {"argument too many", "fetchCouldntReach", {1LL}, std::nullopt},
      {"text for a number", "netDownloadHttpError", {std::string("404")}, std::nullopt},
      {"number for a text", "castCouldNotReach", {5LL}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Message::byKey(c.key, c.args), c.want);
  }
}

TEST(MessageTest, AStoredTextOfAKnownMessageInAnyLanguageBecomesItsCode) {
  const std::vector<std::string_view> keys = {"fetchCouldntReach", "netDownloadTimeout",
                                              "netDownloadHttpError"};
  // Nothing tells recognise() that this text is German; it has to find that out itself.
  EXPECT_EQ(Message::recognise(catalogue("de")->fetchCouldntReach(), keys),
            msg::fetchCouldntReach());
  EXPECT_EQ(Message::recognise(catalogue("pt_BR")->netDownloadTimeout(), keys),
            msg::netDownloadTimeout());
  // Only the keys given count, and only those without arguments.
  EXPECT_EQ(Message::recognise(catalogue("en_US")->netDownloadFailed(), keys),
            Message::text(catalogue("en_US")->netDownloadFailed()));
  // The 500 is already part of this sentence, so it stays a text although its key is in the list.
  const std::string withNumber = catalogue("en_US")->netDownloadHttpError(500);
  EXPECT_EQ(Message::recognise(withNumber, keys), Message::text(withNumber));
  EXPECT_EQ(Message::recognise("Die Seite antwortet nicht", keys),
            Message::text("Die Seite antwortet nicht"));
}

TEST(MessageTest, AUserMessageKeepsItsCodeBesideTheTextOfTheMoment) {
  // Kept for the last line, since later tests in the same process would otherwise run in English.
  const Locale before = L10n::currentLocale();
  L10n::setCurrent(L10n::resolve("de"));
  const UserMessage raised(msg::netDownloadTimeout());
  L10n::setCurrent(L10n::resolve("en_US"));
  // what() was fixed while German was current; message() kept the code, so its wording follows the
  // switch to English.
  EXPECT_EQ(std::string(raised.what()), catalogue("de")->netDownloadTimeout());
  EXPECT_EQ(raised.message().inCurrent(), catalogue("en_US")->netDownloadTimeout());
  const UserMessage plain("Room is full.");
  EXPECT_EQ(plain.message(), Message::text("Room is full."));
  L10n::setCurrent(before);
}

}  // namespace
