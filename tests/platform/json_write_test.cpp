#include "platform/json_write.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "platform/json.hpp"
#include "platform/json_escape.hpp"
#include "platform/text.hpp"

using namespace quillet;

namespace {

// The text both writers give, appended to what is there; the writer that makes room
// ahead is checked to give the same bytes, after a piece of its own and before another.
std::string written(std::string_view text) {
  std::string out = "x";
  json_write::appendJsonString(out, text);
  std::string ahead = "x";
  {
    json_write::Writer writer(ahead);
    writer.string(text);
    writer.put(',');
    writer.string(text);
  }
  EXPECT_EQ(ahead, out + "," + out.substr(1)) << text;
  return out;
}

std::string asNlohmannWrites(const std::string& text) {
  return "x" + Json(text).dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace

// The scan every writer copies by: each kind of byte it stops at, alone and before a stop
// of another kind, at every place of texts from empty to past four blocks (the short
// texts' four- and eight-byte words, the sixteen-byte blocks, their four-block test and the last
// block that overlaps the one before) and of long texts (64-byte groups and what is left
// after them), and the bytes it passes over.
TEST(JsonWrite, FirstStopFindsTheFirstByteToEscape) {
  struct Stop {
    unsigned char byte;
    bool highPlain;  // whether the byte is a stop when high bytes are plain
  };
  const Stop stops[] = {{0x00, true}, {0x01, true},  {'\n', true},  {0x1f, true}, {'"', true},
                        {'\\', true}, {0x80, false}, {0xc3, false}, {0xff, false}};
  // Bytes around the stops' values that are never stops.
  const std::string passed = {' ', '!', '#', '[', ']', 0x7f, 'a', 'Z', '~'};
  std::vector<std::size_t> lengths;
  for (std::size_t length = 0; length <= 70; ++length) lengths.push_back(length);
  for (std::size_t length : {127, 128, 129, 191, 200}) lengths.push_back(length);
  for (const std::size_t length : lengths) {
    std::string text(length, 'a');
    for (std::size_t i = 0; i < length; ++i) text[i] = passed[i % passed.size()];
    ASSERT_EQ(json_write::firstStop(text, false), length) << length;
    ASSERT_EQ(json_write::firstStop(text, true), length) << length;
    for (std::size_t at = 0; at < length; ++at) {
      for (const Stop& stop : stops) {
        std::string stopped = text;
        stopped[at] = static_cast<char>(stop.byte);
        ASSERT_EQ(json_write::firstStop(stopped, false), at)
            << "byte " << int{stop.byte} << " at " << at << " of " << length;
        ASSERT_EQ(json_write::firstStop(stopped, true), stop.highPlain ? at : length)
            << "byte " << int{stop.byte} << " at " << at << " of " << length;
        // A later stop of each kind leaves the first one found.
        for (const Stop& later : stops) {
          for (const std::size_t after : {at + 1, at + 8, at + 16, length - 1}) {
            if (after <= at || after >= length) continue;
            std::string two = stopped;
            two[after] = static_cast<char>(later.byte);
            ASSERT_EQ(json_write::firstStop(two, false), at)
                << "bytes " << int{stop.byte} << ", " << int{later.byte} << " at " << at << ", "
                << after << " of " << length;
          }
        }
      }
    }
  }
  // Valid UTF-8 is plain once high bytes are: a whole text of letters beyond ASCII.
  const std::string beyond = "é ✓ 𝄞 ünïcödé ünïcödé ünïcödé";
  EXPECT_EQ(json_write::firstStop(beyond, true), beyond.size());
  EXPECT_EQ(json_write::firstStop(beyond, false), 0u);
  EXPECT_EQ(json_write::firstStop("plain é", false), 6u);
}

// Every byte that needs an escape, at every place of strings of every length from one
// to past two blocks of the scan, then in runs beside each other and at both ends.
TEST(JsonWrite, EscapesEveryByteWhereverItStands) {
  const std::string plain = "abcdefghijklmnopqrstuvwxyz0123456789ABCDEF";
  for (std::size_t length = 1; length <= plain.size(); ++length) {
    for (int byte = 0; byte < 0x80; ++byte) {
      for (std::size_t at = 0; at < length; ++at) {
        std::string text = plain.substr(0, length);
        text[at] = static_cast<char>(byte);
        ASSERT_EQ(written(text), asNlohmannWrites(text))
            << "byte " << byte << " at " << at << " of " << length;
      }
    }
  }
  const std::vector<std::string> cases = {
      "",
      "\"",
      "\\\\\\\\\\\\\\\\\\",
      "\n\r\t\b\f\x01\x1f\x7f",
      "path/with/slashes and spaces",
      "a long run of plain text before a quote at the very end of it\"",
      "\"a quote at the very start of a long run of plain text",
      "é ✓ 𝄞 mixed with \"quotes\" and \\ and \x02 and more text after them",
      std::string(1000, 'q') + "\x1b" + std::string(999, 'r'),
  };
  for (const std::string& text : cases) EXPECT_EQ(written(text), asNlohmannWrites(text)) << text;
}

// Malformed UTF-8 is written with each fault replaced as the text helpers replace it (one
// U+FFFD per byte of a cut sequence, where nlohmann would write one for the whole cut),
// so the stored bytes stay as they were; the rest is escaped as ever.
TEST(JsonWrite, MalformedUtf8HasItsFaultsReplaced) {
  for (const std::string text :
       {"\xff", "ok \xc3", "\xc3\x28 after", "\xe2\x82 cut", "\xed\xa0\x80 surrogate",
        "\xf4\x90\x80\x80 beyond", "\xc0\xaf overlong", "long plain run then \x80 \"q\"",
        "valid \xc3\xa9 then a fault \xff at the end", "\"q\" \xff", "\n\xc3",
        "a tab\tbefore a long plain run, then a fault \xff at the end"}) {
    const std::string mended = text::toUtf8(text::codePoints(text));
    ASSERT_TRUE(text::isValidUtf8(mended));
    EXPECT_EQ(written(text), asNlohmannWrites(mended)) << text;
  }
  EXPECT_EQ(written("\xff"), "x\"\xEF\xBF\xBD\"");
}

// A letter from beyond ASCII anywhere in a string, before or after a byte to escape: the
// text is checked once and the rest of the scan goes on over it.
TEST(JsonWrite, TextBeyondAsciiIsKeptWhereverItStands) {
  const std::string plain = "abcdefghijklmnopqrstuvwxyz0123456789ABCD";
  for (std::size_t length = 2; length <= plain.size(); ++length) {
    for (std::size_t at = 0; at + 1 < length; ++at) {
      std::string text = plain.substr(0, length);
      text.replace(at, 2, "\xc3\xa9");
      for (const std::size_t quote : {std::size_t{0}, length / 2, length - 1}) {
        if (quote == at || quote == at + 1) continue;
        std::string quoted = text;
        quoted[quote] = '"';
        ASSERT_EQ(written(quoted), asNlohmannWrites(quoted)) << quoted;
      }
      ASSERT_EQ(written(text), asNlohmannWrites(text)) << text;
      text[at + 1] = 'x';  // a cut sequence: replaced
      ASSERT_EQ(written(text), asNlohmannWrites(text::toUtf8(text::codePoints(text)))) << text;
    }
  }
}

// Many pieces through one writer, texts of every length with an escape or a letter beyond
// ASCII among them, so that the room it makes ahead runs out often: it writes what the
// plain appends write, passes it on in parts when cleared, and leaves the string at the
// written length.
TEST(JsonWrite, WriterMakesRoomAheadAndPassesOnItsParts) {
  std::string expected;
  std::string passed;
  std::string buffer = "head:";
  expected = buffer;
  {
    json_write::Writer writer(buffer);
    for (std::size_t n = 0; n < 300; ++n) {
      std::string text(n, static_cast<char>('a' + n % 26));
      if (n % 3 == 1) text[n / 2] = '\n';
      if (n % 5 == 2) text.replace(n / 3, 1, "\xc3\xa9");
      if (n % 7 == 3) text = std::string(n, '"');  // escapes only: six times as long
      json_write::appendJsonString(expected, text);
      writer.string(text);
      expected += ',';
      writer.put(',');
      expected += "raw";
      writer.raw("raw");
      // Numbers at both ends of their range and between.
      static constexpr std::int64_t numbers[] = {0, -1, 7, 1234567890123, INT64_MIN, INT64_MAX};
      const std::int64_t number = numbers[n % std::size(numbers)];
      expected += std::to_string(number);
      writer.integer(number);
      if (n % 50 == 49) {
        passed.append(writer.written());
        writer.clear();
      }
    }
    passed.append(writer.written());
    writer.clear();
    writer.raw("tail");
  }
  EXPECT_EQ(passed, expected);
  EXPECT_EQ(buffer, "tail");
}
