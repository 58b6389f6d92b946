/*
 * Finds a crossword object in JSON or in a web page and turns it into .puz bytes. Bytes become
 * UTF-8 text, and the text is either parsed whole or searched for attributes and script bodies
 * that hold JSON; the first object with an "entries" list and a "dimensions" object is taken.
 * Conversion writes each entry's solution into a shared array of letters, treats squares left
 * empty as blocks, and numbers the grid afresh. Clues are then looked up by starting square and
 * direction, so all entries must be placed before the numbering begins.
 */
#include "formats/unofficial_formats.hpp"

#include <algorithm>
#include <map>

#include "formats/page_text.hpp"
#include "formats/text_formats.hpp"
#include "platform/text.hpp"
#include "puzzle/clean_text.hpp"
#include "puzzle/ipuz.hpp"
#include "puzzle/puz_writer.hpp"

namespace quillet::unofficial_formats {

namespace {

constexpr std::size_t pageLimit = 4'194'304;

bool isCrossword(const JsonValue& v) {
  return v.isObject() && v["entries"].isArray() && v["dimensions"].isObject();
}

// The first crossword object at most 8 levels below `v`, depth first.
JsonValue _findGuardian(const JsonValue& v, int depth) {
  // The root is depth 0, so depth 8 is the last one examined. The empty value returned here is no
  // object, which callers read as "not found". The bound also limits the recursion on deeply
  // nested input.
  if (depth >= 9) return {};
  if (isCrossword(v)) return v;
  if (v.isObject()) {
    for (std::size_t i = 0; i < v.size(); ++i) {
      if (JsonValue found = _findGuardian(v.valueAt(i), depth + 1); found.isObject()) return found;
    }
  } else if (v.isArray()) {
    // Only the first 200 elements of an array are searched, while objects are searched through all
    // their members.
    for (std::size_t i = 0; i < std::min<std::size_t>(v.size(), 200); ++i) {
      if (JsonValue found = _findGuardian(v.at(i), depth + 1); found.isObject()) return found;
    }
  }
  return {};
}

std::optional<GuardianData> fromJson(std::string_view text) {
  auto document = JsonDocument::parse(text, pageLimit * 2);
  if (!document) return std::nullopt;
  const JsonValue found = _findGuardian(document->root(), 0);
  if (!found.isObject()) return std::nullopt;
  // The document travels with the value found in it, so the two stay alive together.
  return GuardianData{std::move(*document), found};
}

// Values of `name` written name, optional white space, "=", optional white space and a
// double-quoted value.
std::vector<std::string_view> attributeValues(std::string_view page, std::string_view name) {
  std::vector<std::string_view> values;
  std::size_t at = 0;
  while ((at = page.find(name, at)) != std::string_view::npos) {
    std::size_t i = at + name.size();
    // The next search starts after this name even if no value follows, so each failed match still
    // moves forward and the loop ends.
    at = i;
    auto skip = [&] {
      while (i < page.size() && formats::isJsSpace(static_cast<unsigned char>(page[i]))) ++i;
    };
    skip();
    if (i >= page.size() || page[i] != '=') continue;
    ++i;
    skip();
    if (i >= page.size() || page[i] != '"') continue;
    const std::size_t close = page.find('"', i + 1);
    // With no closing quote from here on, no later value could be closed either, so the search
    // stops.
    if (close == std::string_view::npos) break;
    values.push_back(page.substr(i + 1, close - i - 1));
    // Continuing after the closing quote keeps the name from being matched inside the value just
    // taken.
    at = close + 1;
  }
  return values;
}

// Bodies of script elements whose tag declares a JSON type.
std::vector<std::string_view> jsonScripts(std::string_view page) {
  std::vector<std::string_view> bodies;
  std::size_t at = 0;
  while ((at = page.find("<script", at)) != std::string_view::npos) {
    // 7 is the length of "<script", so `tag` holds only what stands between the element's name and
    // ">".
    const std::size_t tagEnd = page.find('>', at + 7);
    if (tagEnd == std::string_view::npos) break;
    const std::string_view tag = page.substr(at + 7, tagEnd - at - 7);
    at = tagEnd + 1;
    bool json = false;
    for (std::string_view type : {"type=\"application/json\"", "type=\"application/ld+json\""}) {
      const std::size_t p = tag.find(type);
      // The type must be written exactly as listed, with at most 200 bytes of the tag before it
      // and 200 after it.
      if (p != std::string_view::npos && p <= 200 && tag.size() - p - type.size() <= 200)
        json = true;
    }
    if (!json) continue;
    const std::size_t end = page.find("</script>", at);
    if (end == std::string_view::npos) break;
    const std::string_view body = page.substr(at, end - at);
    // A crossword needs an "entries" key, so bodies without that word are dropped before the cost
    // of parsing them.
    if (body.find("entries") != std::string_view::npos) bodies.push_back(body);
    at = end + 9;
  }
  return bodies;
}

// One word of the grid: `x` and `y` count from 0 at its first square, and `group` lists the ids of
// the entries that share one clue, the first being the one that shows it.
struct Entry {
  int x = 0, y = 0, length = 0;
  bool across = true;
  std::string clue;
  std::vector<std::string> group;
};

}  // namespace

std::string _text(std::span<const std::uint8_t> bytes) {
  if (bytes.size() > pageLimit) throw ReadProblem(Why::unofficialFileTooLarge);
  if (text::isValidUtf8(bytes)) {
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }
  return text::latin1ToUtf8(bytes);
}

std::optional<GuardianData> guardianDataInPage(std::string_view page) {
  if (text::utf16Length(page) > pageLimit) return std::nullopt;
  // The places are tried from the most specific to the most general, and the first that yields a
  // crossword wins. Attribute values need their HTML entities decoded before parsing; script
  // bodies are parsed as they stand, because HTML doesn't decode entities there.
  for (auto value : attributeValues(page, "data-crossword-data")) {
    if (auto found = fromJson(ipuz::htmlEntities(value))) return found;
  }
  for (auto value : attributeValues(page, "props")) {
    if (value.find("entries") == std::string_view::npos) continue;
    if (auto found = fromJson(ipuz::htmlEntities(value))) return found;
  }
  for (auto body : jsonScripts(page)) {
    if (auto found = fromJson(body)) return found;
  }
  return std::nullopt;
}

std::optional<GuardianData> guardianData(std::string_view text) {
  const std::string_view trimmed = formats::jsTrim(text);
  // Text that starts with "{" is taken as JSON alone: if it fails to parse, it isn't searched as a
  // page.
  if (!trimmed.empty() && trimmed[0] == '{') return fromJson(text);
  return guardianDataInPage(text);
}

bool looksLikeGuardian(std::span<const std::uint8_t> bytes) {
  if (bytes.size() > pageLimit) return false;
  const std::string text = formats::headText(bytes, bytes.size());
  // These plain searches turn away most other input before `guardianData` does the costly parsing.
  if (text.find("entries") == std::string::npos) return false;
  if (text.find("crossword") == std::string::npos && text.find("dimensions") == std::string::npos) {
    return false;
  }
  return guardianData(text).has_value();
}

std::vector<std::uint8_t> guardianToPuz(std::span<const std::uint8_t> bytes) {
  const auto data = guardianData(_text(bytes));
  if (!data) throw ReadProblem(Why::noCrosswordOnPage);
  const JsonValue& crossword = data->crossword;
  const JsonValue cols = crossword["dimensions"]["cols"];
  const JsonValue rows = crossword["dimensions"]["rows"];
  if (!cols.isInt() || !rows.isInt()) throw ReadProblem(Why::noSize);
  // Clamping comes before the cast, so a huge value can't wrap into a plausible size: 4294967311
  // becomes 1000, not 15.
  const int width = static_cast<int>(std::clamp<std::int64_t>(cols.asInt(), -1, 1000));
  const int height = static_cast<int>(std::clamp<std::int64_t>(rows.asInt(), -1, 1000));
  formats::_checkSize(width, height);
  const auto n = static_cast<std::size_t>(width * height);

  std::vector<std::string> letters(n);
  // An entry is known by its first square and its direction, since an across and a down word can
  // start on the same square. `byId` leads from an id to that key.
  std::map<std::pair<int, bool>, Entry> byStart;
  std::map<std::string, std::pair<int, bool>, std::less<>> byId;
  const JsonValue entries = crossword["entries"];
  for (std::size_t k = 0; k < std::min<std::size_t>(entries.size(), 400); ++k) {
    const JsonValue e = entries.at(k);
    if (!e.isObject()) continue;
    const JsonValue position = e["position"];
    const JsonValue length = e["length"];
    const std::string_view direction = e["direction"].str();
    if (!position.isObject() || !length.isInt() || length.asInt() < 1 || length.asInt() > 60 ||
        (direction != "across" && direction != "down")) {
      throw ReadProblem(Why::unreadableEntry);
    }
    Entry entry;
    entry.length = static_cast<int>(length.asInt());
    entry.across = direction == "across";
    const JsonValue x = position["x"];
    const JsonValue y = position["y"];
    // The start must lie on the grid and the end may only touch its edge. At width 15, an across
    // entry of length 5 fits at x = 10 (10 + 5 = 15) but not at x = 11. The square index below
    // relies on this.
    if (!x.isInt() || !y.isInt() || x.asInt() < 0 || y.asInt() < 0 || x.asInt() >= width ||
        y.asInt() >= height ||
        (entry.across ? x.asInt() + entry.length > width : y.asInt() + entry.length > height)) {
      throw ReadProblem(Why::entryOffGrid);
    }
    entry.x = static_cast<int>(x.asInt());
    entry.y = static_cast<int>(y.asInt());
    const JsonValue solution = e["solution"];
    // A solution that is absent or of another length is reported as answers not yet published, not
    // as a damaged file.
    if (!solution.isString() ||
        text::utf16Length(solution.str()) != static_cast<std::size_t>(entry.length)) {
      throw AnswersNotOut();
    }
    // Converted one character at a time, without the ten-letter cut of a square.
    std::string answer;
    const std::string_view s = solution.str();
    for (std::size_t i = 0; i < s.size();) {
      // ASCII letters and digits, the common case, stand for themselves (upper case).
      const char c = s[i];
      if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
        answer.push_back(c);
        ++i;
        continue;
      }
      if (c >= 'a' && c <= 'z') {
        answer.push_back(static_cast<char>(c - 'a' + 'A'));
        ++i;
        continue;
      }
      // Any other character is converted whole, and may give no letter or several, so the length
      // has to be checked again after the loop.
      const std::size_t start = i;
      text::nextCodePoint(s, i);
      answer += ipuz::asciiAnswer(s.substr(start, i - start));
    }
    if (answer.size() != static_cast<std::size_t>(entry.length))
      throw ReadProblem(Why::unreadableAnswers);
    for (int i = 0; i < entry.length; ++i) {
      // Squares are counted row by row. At width 15 with x = 2 and y = 3, letter 4 (from 0) lies
      // on square 51 across (45 + 6) and on 107 down (7 × 15 + 2).
      const int cell =
          entry.across ? entry.y * width + entry.x + i : (entry.y + i) * width + entry.x;
      std::string& square = letters[static_cast<std::size_t>(cell)];
      const char letter = answer[static_cast<std::size_t>(i)];
      // A square already filled by a crossing entry must hold the same letter.
      if (!square.empty() && (square.size() != 1 || square[0] != letter)) {
        throw ReadProblem(Why::answersCross);
      }
      square.assign(1, letter);
    }
    if (e["clue"].isString()) entry.clue = std::string(e["clue"].str());
    const JsonValue group = e["group"];
    for (std::size_t g = 0; g < group.size(); ++g) {
      if (group.at(g).isString()) entry.group.emplace_back(group.at(g).str());
    }
    // A later entry with the same start and direction replaces the earlier one, and a repeated id
    // points to its latest entry.
    const std::pair key{entry.y * width + entry.x, entry.across};
    if (e["id"].isString()) byId[std::string(e["id"].str())] = key;
    byStart[key] = std::move(entry);
  }

  std::vector<bool> blocks(n);
  for (std::size_t i = 0; i < n; ++i) blocks[i] = letters[i].empty();
  const auto numbers = formats::numberGrid(width, height, blocks, {}, {});
  // References use the number worked out for the start square, not one from the file.
  auto label = [&](const std::pair<int, bool>& key) {
    return std::to_string(numbers.numbers[static_cast<std::size_t>(key.first)]) +
           (key.second ? " Across" : " Down");
  };
  PuzContent content{.width = width, .height = height};
  for (const auto& [number, across] : formats::clueOrder(numbers)) {
    const std::pair key{numbers.cellOf[static_cast<std::size_t>(number)], across};
    auto it = byStart.find(key);
    if (it == byStart.end()) throw ReadProblem(Why::gridDoesntMatchClues);
    const Entry& entry = it->second;
    std::optional<std::pair<int, bool>> head;
    // If the first id of the group is unknown, `head` stays empty and the entry shows its own
    // clue.
    if (!entry.group.empty()) {
      if (auto h = byId.find(entry.group[0]); h != byId.end()) head = h->second;
    }
    // For a group of 7 Down and 9 Across, 7 Down gets its clue with " (with 9 Across)" added, and
    // 9 Across gets "See 7 Down". Ids that match no entry are left out of the list.
    if (!head || *head == key) {
      std::string clue = text_formats::_clueText(entry.clue);
      std::string with;
      for (std::size_t g = 1; g < entry.group.size(); ++g) {
        auto other = byId.find(entry.group[g]);
        if (other == byId.end()) continue;
        with += (with.empty() ? "" : ", ") + label(other->second);
      }
      if (!with.empty()) clue = puz::cleanText(clue + " (with " + with + ")", 500);
      content.clues.push_back(std::move(clue));
    } else {
      content.clues.push_back("See " + label(*head));
    }
  }

  content.cells.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    // Squares without a letter keep their unset cell, which marks a block.
    if (!letters[i].empty()) content.cells[i] = std::move(letters[i]);
  }
  content.circles.assign(n, false);
  const JsonValue name = crossword["name"];
  content.title = puz::cleanText(name.isString() ? name.str() : "Guardian crossword", 120);
  content.author = puz::cleanText(crossword["creator"]["name"].str(), 120);
  return ipuz::writePuz(content);
}

}  // namespace quillet::unofficial_formats
