/*
 * Checks the JSON reader from text to values: what it refuses, how it folds repeated names, how it
 * mends lone surrogates and how it limits size and depth. Parsing yields a document or nothing,
 * and value handles are then taken from its root. The same document can be read as a tree, with
 * lookup by name and position, or as a tape visited in written order. The tape tests use the tree
 * as their reference and compare the two recursively.
 */
#include "platform/json_in.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

using namespace quillet;

namespace {

std::optional<JsonDocument> read(std::string_view text,
                                 std::size_t maxDepth = JsonDocument::defaultMaxDepth) {
  // The limit of 8 MiB lies well above the texts used here, so a refusal through this helper comes
  // from the content or the depth, not the size.
  return JsonDocument::parse(text, 8 << 20, maxDepth);
}

// The first element of the array `text`, read as a string.
std::string firstString(std::string_view text) {
  // The string is copied out before the document goes away at return, and a refused text gives a
  // marker that shows up in the failed comparison.
  const auto doc = read(text);
  if (!doc) return "<refused>";
  return std::string(doc->root().at(0).str());
}

}  // namespace

TEST(JsonIn, ReadsValuesMembersAndElements) {
  const auto doc = read(R"({"b":1,"a":[true,null,2.5,"x",-7,{}],"c":{"d":"e"}})");
  ASSERT_TRUE(doc);
  const JsonValue root = doc->root();
  ASSERT_TRUE(root.isObject());
  ASSERT_EQ(root.size(), 3u);
  EXPECT_EQ(root.nameAt(0), "b");
  EXPECT_EQ(root.nameAt(2), "c");
  EXPECT_EQ(root["c"]["d"].str(), "e");
  const JsonValue a = root["a"];
  ASSERT_EQ(a.size(), 6u);
  EXPECT_TRUE(a.at(0).isTrue());
  EXPECT_TRUE(a.at(1).isNull());
  EXPECT_DOUBLE_EQ(a.at(2).asDouble(), 2.5);
  EXPECT_FALSE(a.at(2).isInt());
  EXPECT_EQ(a.at(3).str(), "x");
  EXPECT_EQ(a.at(4).asInt(), -7);
  EXPECT_TRUE(a.at(5).isObject());
  EXPECT_EQ(a.at(5).size(), 0u);
  // Missing members, elements out of range and the wrong kind all read as absent.
  EXPECT_TRUE(root["zz"].isNull());
  EXPECT_FALSE(root.has("zz"));
  EXPECT_TRUE(a.at(6).isNull());
  EXPECT_TRUE(a["b"].isNull());
  // Positions in an object are read with nameAt and valueAt; at() is for arrays and gives null
  // here although the object has members.
  EXPECT_TRUE(root.at(0).isNull());
  EXPECT_EQ(JsonValue().size(), 0u);
}

TEST(JsonIn, RepeatedNamesKeepTheFirstPlaceAndTakeTheLastValue) {
  // Small objects and large ones (which get a lookup index) behave alike.
  for (const int filler : {0, 40}) {
    std::string text = R"({"k":1,"a":2,)";
    for (int i = 0; i < filler; ++i) text += "\"f" + std::to_string(i) + "\":0,";
    text += R"("k":3,"z":4,"k":5})";
    const auto doc = read(text);
    ASSERT_TRUE(doc) << filler;
    const JsonValue root = doc->root();
    // Three members remain beside the fillers: k, a and z. The last k comes after z in the text
    // but only changes the value at place 0, so z stays last.
    EXPECT_EQ(root.size(), static_cast<std::size_t>(3 + filler)) << filler;
    EXPECT_EQ(root.nameAt(0), "k");
    EXPECT_EQ(root.valueAt(0).asInt(), 5);
    EXPECT_EQ(root["k"].asInt(), 5);
    EXPECT_EQ(root.nameAt(root.size() - 1), "z");
    EXPECT_EQ(root["z"].asInt(), 4);
    if (filler > 0) {
      EXPECT_EQ(root["f39"].asInt(), 0);
    }
  }
}

TEST(JsonIn, ManyRepeatedNamesStayLinear) {
  std::string text = "{";
  // Folding 200000 members into three names must not rescan the earlier ones for each repeat. The
  // last number with remainder 1 is 199999 and with remainder 2 is 199997, which are the values
  // expected below.
  for (int i = 0; i < 200000; ++i)
    text += "\"k" + std::to_string(i % 3) + "\":" + std::to_string(i) + ",";
  text += "\"end\":0}";
  const auto doc = read(text);
  ASSERT_TRUE(doc);
  EXPECT_EQ(doc->root().size(), 4u);
  EXPECT_EQ(doc->root()["k1"].asInt(), 199999);
  EXPECT_EQ(doc->root()["k2"].asInt(), 199997);
}

// Lookups by name in objects of every size find each member at its value and nothing
// else: with names out of order, after repeated names were folded, and with names in
// byte order (as the program writes its maps), where the absent names fall before the
// first, between two and after the last.
TEST(JsonIn, ObjectsOfEverySizeFindEachMemberByName) {
  enum class Shape { unordered, repeated, ascending };
  for (const int count : {5, 17, 100, 5000}) {
    for (const Shape shape : {Shape::unordered, Shape::repeated, Shape::ascending}) {
      SCOPED_TRACE(std::to_string(count) + " shape " + std::to_string(static_cast<int>(shape)));
      const bool repeated = shape == Shape::repeated;
      // Unpadded names are out of byte order once they reach two digits, as "m10" sorts before
      // "m2". Five padded digits keep the ascending shape sorted for the largest count, 5000.
      const auto nameOf = [&](int i) {
        if (shape != Shape::ascending) return "m" + std::to_string(i);
        char padded[16];
        std::snprintf(padded, sizeof padded, "m%05d", i);
        return std::string(padded);
      };
      std::string text = "{";
      // The empty name sorts first.
      if (shape == Shape::ascending) text += "\"\":-1,";
      for (int i = 0; i < count; ++i) text += "\"" + nameOf(i) + "\":" + std::to_string(i) + ",";
      for (int i = 0; repeated && i < count; i += 7)
        text += "\"" + nameOf(i) + "\":" + std::to_string(-i) + ",";
      // "n" sorts after every generated name, so it closes the ascending text without breaking the
      // order. The other shapes put the empty name near the end instead.
      text += shape == Shape::ascending ? "\"n\":-2}" : "\"\":-1,\"n\":-2}";
      const auto doc = read(text);
      ASSERT_TRUE(doc);
      const JsonValue root = doc->root();
      ASSERT_EQ(root.size(), static_cast<std::size_t>(count + 2));
      // In the ascending shape the empty name holds place 0 and moves the generated names up by
      // one.
      const std::size_t offset = shape == Shape::ascending ? 1 : 0;
      for (int i = 0; i < count; ++i) {
        const std::string name = nameOf(i);
        ASSERT_EQ(root.nameAt(static_cast<std::size_t>(i) + offset), name);
        ASSERT_TRUE(root.has(name));
        // In the repeated shape the name m14 appears again with -14: it must read -14 and, by the
        // check above, still stand at place 14.
        ASSERT_EQ(root[name].asInt(), repeated && i % 7 == 0 ? -i : i) << name;
      }
      EXPECT_EQ(root[""].asInt(), -1);
      EXPECT_EQ(root["n"].asInt(), -2);
      // For ascending names, " ", "M1" and "m" fall between the empty name and m00000, the name
      // with a trailing space falls between m00001 and m00002, and "o" comes after "n".
      for (const std::string& absent : {nameOf(count), std::string("m"), std::string("M1"),
                                        nameOf(1) + " ", std::string("o"), std::string(" ")}) {
        EXPECT_FALSE(root.has(absent)) << absent;
        EXPECT_TRUE(root[absent].isNull()) << absent;
      }
    }
  }
}

// A text parsed where it lies reads as its copy does, with or without the room the
// parser wants past its end.
TEST(JsonIn, ParsesInPlaceAsInACopy) {
  for (const std::string& text :
       {std::string(R"({"a":"\uD800x","b":[1,2.5],"c":{"d":true}})"), std::string("[1]"),
        std::string("{broken"), std::string(R"({"long":")") + std::string(300, 'x') + "\"}"}) {
    SCOPED_TRACE(text.substr(0, 30));
    const auto copy = read(text);
    std::string roomy;
    // Room is reserved before the text is assigned, so that the string has the padding behind its
    // end; the tight string asks for its spare capacity to be dropped. Both are declared outside
    // the inner loop and so outlive the document parsed in them.
    roomy.reserve(text.size() + JsonDocument::padding);
    roomy = text;
    std::string tight = text;
    tight.shrink_to_fit();
    for (std::string* in : {&roomy, &tight}) {
      const auto doc = JsonDocument::parseInPlace(*in, 8 << 20);
      ASSERT_EQ(doc.has_value(), copy.has_value());
      if (!doc) continue;
      // One set of checks serves all the texts, since a lookup that does not fit reads as absent
      // on both sides: "[1]" answers only at(0), and the long string only its own name.
      const JsonValue a = doc->root(), b = copy->root();
      EXPECT_EQ(a.size(), b.size());
      EXPECT_EQ(a["a"].str(), b["a"].str());
      EXPECT_EQ(a["b"].at(1).asDouble(), b["b"].at(1).asDouble());
      EXPECT_EQ(a["c"]["d"].isTrue(), b["c"]["d"].isTrue());
      EXPECT_EQ(a["long"].str(), b["long"].str());
      EXPECT_EQ(a.at(0).asInt(), b.at(0).asInt());
    }
  }
  // The loop only compares two readings, which could be wrong in the same way; this pins the
  // mended text itself, U+FFFD in UTF-8 followed by x.
  EXPECT_EQ(firstString(R"(["\uD800x"])"), "\xEF\xBF\xBDx");
}

TEST(JsonIn, RefusesBrokenTextInvalidUtf8AndExcessSize) {
  for (const char* bad : {"", " ", "{", "[1,]", "{\"a\" 1}", "\"\xC3\"", "[\"\xFF\"]", "1 2", "nul",
                          "[01]", "[\"a\\x\"]", "[\"tab\there\"]", "{\"a\":1,}"}) {
    EXPECT_FALSE(read(bad)) << bad;
  }
  // The text is six bytes long, so the size limit includes its own value.
  EXPECT_TRUE(JsonDocument::parse("[1, 2]", 6));
  EXPECT_FALSE(JsonDocument::parse("[1, 2]", 5));
}

TEST(JsonIn, LimitsNesting) {
  EXPECT_TRUE(read(std::string(3, '[') + "1" + std::string(3, ']'), 3));
  EXPECT_FALSE(read(std::string(4, '[') + "1" + std::string(4, ']'), 3));
  // Objects and arrays count alike towards the depth: two objects and one array make 3, and the
  // number inside adds nothing.
  EXPECT_TRUE(read(R"({"a":{"b":[1]}})", 3));
  EXPECT_FALSE(read(R"({"a":{"b":[[1]]}})", 3));
  // A whole megabyte of openings is refused without trouble.
  const std::string deep(1 << 20, '[');
  EXPECT_FALSE(read(deep));
}

TEST(JsonIn, ReadsLoneSurrogatesAsReplacementCharacters) {
  struct Case {
    const char* json;
    const char* text;
  };
  const Case cases[] = {
      {R"(["a\ud800b"])", "a\uFFFDb"},
      {R"(["\uDC00"])", "\uFFFD"},
      {R"(["\ud800\u0041"])", "\uFFFDA"},
      {R"(["\ud800\ud800\udc00"])", "\uFFFD\U00010000"},
      {R"(["\ud83d\ude00"])", "\U0001F600"},
      {R"(["x\ud800"])", "x\uFFFD"},
      // An escaped backslash before "u" is no escape of its own.
      {R"(["\\ud800", "\ud800"])", "\\ud800"},
  };
  // In the case with two high halves in a row, the first is lone because no low half follows it,
  // while the second still pairs up and gives U+10000.
  for (const Case& c : cases) EXPECT_EQ(firstString(c.json), c.text) << c.json;
  // Other faults in strings are still refused after the mending.
  EXPECT_FALSE(read(R"(["\ud800", "\q"])"));
}

TEST(JsonIn, ReplaceLoneSurrogatesKeepsTheLength) {
  std::string text = R"("\uD800 \\uD800 \uDBFF\uDFFF \uDFFF \u12)";
  EXPECT_EQ(json_in::replaceLoneSurrogates(text.data(), text.size()), 2u);
  EXPECT_EQ(text, R"("\uFFFD \\uD800 \uDBFF\uDFFF \uFFFD \u12)");
}

TEST(JsonIn, ReadsNumbersWithoutTheLocale) {
  const auto doc = read(
      R"([0, -0, 1.0, 2.5, -1e-400, 1E2, 9223372036854775807, 9223372036854775808, -9223372036854775808, 0.1])");
  ASSERT_TRUE(doc);
  const JsonValue a = doc->root();
  EXPECT_TRUE(a.at(0).isInt());
  EXPECT_TRUE(a.at(1).isInt());
  EXPECT_FALSE(a.at(2).isInt());
  EXPECT_TRUE(a.at(2).isNumber());
  EXPECT_EQ(a.at(6).asInt(), 9223372036854775807);
  // Beyond the signed range a number is no integer any more.
  EXPECT_FALSE(a.at(7).isInt());
  // This number is 2 to the 63rd, one more than the largest signed 64-bit integer, and a power of
  // two is exact as a double.
  EXPECT_DOUBLE_EQ(a.at(7).asDouble(), 9223372036854775808.0);
  EXPECT_EQ(a.at(8).asInt(), INT64_MIN);
  const char* forms[] = {"0",
                         "0",
                         "1.0",
                         "2.5",
                         "-0.0",
                         "100.0",
                         "9223372036854775807",
                         "9223372036854775808.0",
                         "-9223372036854775808",
                         "0.1"};
  // The text form keeps the kind visible: 1E2 becomes "100.0" with a point, as it is no integer.
  // -1e-400 is too small for a double and becomes negative zero, "-0.0", while the integer -0
  // prints as "0".
  for (std::size_t i = 0; i < std::size(forms); ++i) EXPECT_EQ(a.at(i).textForm(), forms[i]) << i;
  // Too large is a fault where too small was not: one number beyond the double range refuses the
  // whole text.
  EXPECT_FALSE(read("[1e400]"));
  EXPECT_FALSE(read("[123456789012345678901234567890]"));
}

TEST(JsonIn, TextFormsOfOtherValues) {
  const auto doc = read(R"(["s", true, false, null, [], {}])");
  ASSERT_TRUE(doc);
  const JsonValue a = doc->root();
  EXPECT_EQ(a.at(0).textForm(), "s");
  EXPECT_EQ(a.at(1).textForm(), "true");
  EXPECT_EQ(a.at(2).textForm(), "false");
  for (std::size_t i = 3; i < 6; ++i) EXPECT_FALSE(a.at(i).textForm()) << i;
}

TEST(JsonIn, DocumentsOutliveEachOtherAndMoves) {
  auto first = read(R"({"name":"first"})");
  auto second = read(R"({"name":"second"})");
  ASSERT_TRUE(first && second);
  // Taken before the move and read after it, so the value must refer to storage that keeps its
  // place when the document object moves.
  const JsonValue name = first->root()["name"];
  std::optional<JsonDocument> moved = std::move(first);
  // Dropping one document and parsing another would disturb the first if they shared a buffer.
  second.reset();
  auto third = read(R"({"name":"third"})");
  EXPECT_EQ(name.str(), "first");
  EXPECT_EQ(moved->root()["name"].str(), "first");
  EXPECT_EQ(third->root()["name"].str(), "third");
}

namespace {

// Reads `tape` as `tree` reads, value by value; the documents hold no repeated names.
void expectSameValues(const JsonValue& tree, const JsonTapeValue& tape, const std::string& path) {
  SCOPED_TRACE(path);
  // A mismatch here ends only this call, as the assertion returns from the current function; the
  // callers up the path go on comparing.
  ASSERT_EQ(tape.isNull(), tree.isNull());
  EXPECT_EQ(tape.isBool(), tree.isBool());
  EXPECT_EQ(tape.isTrue(), tree.isTrue());
  EXPECT_EQ(tape.isFalse(), tree.isFalse());
  EXPECT_EQ(tape.isInt(), tree.isInt());
  EXPECT_EQ(tape.isNumber(), tree.isNumber());
  EXPECT_EQ(tape.asInt(), tree.asInt());
  EXPECT_EQ(tape.asDouble(), tree.asDouble());
  EXPECT_EQ(tape.isString(), tree.isString());
  EXPECT_EQ(tape.str(), tree.str());
  EXPECT_EQ(tape.isArray(), tree.isArray());
  EXPECT_EQ(tape.isObject(), tree.isObject());
  ASSERT_EQ(tape.size(), tree.size());
  // One counter serves both walks, because an array yields only elements and an object only
  // members. The last check then shows that nothing was left out, and that a scalar visited
  // nothing.
  std::size_t i = 0;
  tape.forEachElement(tape.size(), [&](const JsonTapeValue& element) {
    expectSameValues(tree.at(i), element, path + "/" + std::to_string(i));
    ++i;
  });
  tape.forEachMember([&](std::string_view name, const JsonTapeValue& value) {
    EXPECT_EQ(name, tree.nameAt(i));
    expectSameValues(tree.valueAt(i), value, path + "/" + std::string(name));
    ++i;
  });
  EXPECT_EQ(i, tree.size());
}

}  // namespace

TEST(JsonTape, ReadsEveryValueAsTheTreeDoes) {
  const char* const texts[] = {
      R"({"b":1,"a":[true,null,2.5,"x",-7,{},[]],"c":{"d":"e\n\u00e9\ud83d\ude00"}})",
      R"([18446744073709551615,-9223372036854775808,9223372036854775807,1e300,-0.0,0])",
      R"("lone \udc00 half")",
      R"([[[["deep"]]],{"":{"":[false]}}])",
      "42",
      "null",
  };
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    const auto doc = read(text);
    ASSERT_TRUE(doc);
    expectSameValues(doc->root(), doc->tapeRoot(), "");
    // Any value of the tree leads to the same value on the tape.
    expectSameValues(doc->root().at(1), doc->root().at(1).tape(), "[1]");
    // Read without a tree: the same values, and no tree root.
    const auto tapeOnly = JsonDocument::parseTapeOnly(text, 1 << 20);
    ASSERT_TRUE(tapeOnly);
    // The tree accessors find nothing in a document parsed this way, so callers must start from
    // tapeRoot().
    EXPECT_TRUE(tapeOnly->root().isNull());
    expectSameValues(doc->root(), tapeOnly->tapeRoot(), "tape only");
  }
  EXPECT_FALSE(JsonDocument::parseTapeOnly("[1,", 1 << 20));
  EXPECT_FALSE(JsonDocument::parseTapeOnly("[1]", 2));
}

TEST(JsonTape, ShowsRepeatedNamesAndStopsAtTheElementLimit) {
  const auto doc = read(R"({"k":1,"a":[1,2,3,4],"k":3})");
  ASSERT_TRUE(doc);
  std::string seen;
  doc->tapeRoot().forEachMember([&](std::string_view name, const JsonTapeValue& value) {
    seen += std::string(name) + "=" + std::to_string(value.asInt()) + ",";
  });
  // The tape shows members as written, so k comes twice where the tree would hold it once with 3.
  // The array a prints 0, which is what asInt gives for a value that is no integer.
  EXPECT_EQ(seen, "k=1,a=0,k=3,");
  std::vector<std::int64_t> elements;
  doc->root()["a"].tape().forEachElement(
      2, [&](const JsonTapeValue& v) { elements.push_back(v.asInt()); });
  EXPECT_EQ(elements, (std::vector<std::int64_t>{1, 2}));

  // An absent value reads as null, and holds nothing to visit.
  for (const JsonTapeValue& absent :
       {JsonTapeValue(), JsonValue().tape(), doc->root()["zz"].tape()}) {
    EXPECT_TRUE(absent.isNull());
    EXPECT_FALSE(absent.isObject() || absent.isArray() || absent.isString() || absent.isBool());
    EXPECT_EQ(absent.str(), "");
    EXPECT_EQ(absent.size(), 0u);
    int visits = 0;
    absent.forEachElement(10, [&](const JsonTapeValue&) { ++visits; });
    absent.forEachMember([&](std::string_view, const JsonTapeValue&) { ++visits; });
    EXPECT_EQ(visits, 0);
  }
}
