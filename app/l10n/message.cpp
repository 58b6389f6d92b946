/*
 * Keeps messages as a catalogue index with arguments and renders them on demand. byKey() and
 * recognise() find the index by name and hand it to coded(); in() later renders it with whichever
 * catalogue it is given, so one message can be shown in several languages. Plain texts have no
 * index and skip all this.
 */
#include "l10n/message.hpp"

#include <memory>

#include "l10n/app_localizations.hpp"
#include "l10n/l10n.hpp"
#include "l10n/message_codes.hpp"

namespace quillet {

namespace {

// The index of a key (the keys are in alphabetical order), or keyCount.
std::size_t keyIndex(std::string_view name) {
  // Finds the first key not less than `name`; the check after the loop tells a real match from a
  // mere neighbour.
  std::size_t low = 0, high = AppLocalizations::keyCount;
  while (low < high) {
    const std::size_t middle = low + (high - low) / 2;
    if (AppLocalizations::keyName(middle) < name) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return low < AppLocalizations::keyCount && AppLocalizations::keyName(low) == name
             ? low
             : AppLocalizations::keyCount;
}

// These letters are compared with the key's signature, one for each argument.
char letterOf(const Message::Value& value) {
  if (std::holds_alternative<std::string>(value)) return 's';
  return std::holds_alternative<long long>(value) ? 'i' : 'd';
}

}  // namespace

Message Message::text(std::string text) {
  Message message;
  message.text_ = std::move(text);
  return message;
}

std::optional<Message> Message::byKey(std::string_view key, std::vector<Value> args) {
  const std::size_t index = keyIndex(key);
  if (index >= AppLocalizations::keyCount) return std::nullopt;
  const std::string_view signature = message_keys::signature(index);
  if (signature.size() != args.size()) return std::nullopt;
  for (std::size_t i = 0; i < args.size(); ++i) {
    // A whole number stands for a real one; nothing else stands for another kind.
    const char letter = letterOf(args[i]);
    if (letter == signature[i]) continue;
    if (letter == 'i' && signature[i] == 'd') {
      // The value itself is converted, so the stored arguments have the kinds the signature names:
      // 3 becomes 3.0.
      args[i] = static_cast<double>(std::get<long long>(args[i]));
      continue;
    }
    return std::nullopt;
  }
  return coded(index, std::move(args));
}

Message Message::recognise(std::string_view text, const std::vector<std::string_view>& keys) {
  for (const LanguageEntry& language : L10n::languages()) {
    // Each language's catalogue is looked up afresh, up to the one that matches, so a call with an
    // unknown text goes through them all.
    const std::unique_ptr<AppLocalizations> catalogue = lookupAppLocalizations(language.locale);
    for (std::string_view key : keys) {
      const std::size_t index = keyIndex(key);
      // Keys with parameters are passed over, since their text can't be rendered without
      // arguments; unknown keys are as well.
      if (index >= AppLocalizations::keyCount || !message_keys::signature(index).empty()) {
        continue;
      }
      if (message_keys::render(*catalogue, index, {}) == text) return coded(index, {});
    }
  }
  return Message::text(std::string(text));
}

// Takes the index and arguments unchecked: the caller must make sure that they fit, as byKey()
// does.
Message Message::coded(std::size_t key, std::vector<Value> args) {
  Message message;
  message.key_ = key;
  message.args_ = std::move(args);
  return message;
}

std::string Message::in(const AppLocalizations& messages) const {
  // The index decides, not the text: a message without one gives its text in any language.
  if (!key_) return text_;
  return message_keys::render(messages, *key_, args_);
}

std::string Message::inCurrent() const {
  return in(L10n::current());
}

std::string_view Message::key() const {
  return key_ ? AppLocalizations::keyName(*key_) : std::string_view();
}

}  // namespace quillet
