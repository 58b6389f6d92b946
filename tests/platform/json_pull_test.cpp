#include "platform/json_scan.hpp"

#include <gtest/gtest.h>

#include <charconv>
#include <string>

#include "platform/json_in.hpp"

using namespace quillet;

namespace {

// The same plain form of a value, from the document and from the pull: numbers that are
// no integers, and strings, are told by their kind and text only.
void formOf(const JsonValue& value, std::string& out) {
  if (value.isObject()) {
    out += '{';
    for (std::size_t i = 0; i < value.size(); ++i) {
      out += value.nameAt(i);
      out += ':';
      formOf(value.valueAt(i), out);
      out += ',';
    }
    out += '}';
  } else if (value.isArray()) {
    out += '[';
    for (std::size_t i = 0; i < value.size(); ++i) {
      formOf(value.at(i), out);
      out += ',';
    }
    out += ']';
  } else if (value.isInt()) {
    out += std::to_string(value.asInt());
  } else if (value.isNumber()) {
    out += "<number>";
  } else if (value.isString()) {
    out += '"';
    out += value.str();
    out += '"';
  } else if (value.isBool()) {
    out += value.isTrue() ? "true" : "false";
  } else {
    out += "null";
  }
}

void formOf(JsonPull& pull, std::string& out) {
  switch (pull.type()) {
    case JsonPull::Type::object:
      out += '{';
      pull.members([&](std::string_view name) {
        out += name;
        out += ':';
        formOf(pull, out);
        out += ',';
      });
      out += '}';
      break;
    case JsonPull::Type::array:
      out += '[';
      pull.elements([&] {
        formOf(pull, out);
        out += ',';
      });
      out += ']';
      break;
    case JsonPull::Type::number:
      if (auto number = pull.integer()) {
        out += std::to_string(*number);
      } else {
        out += "<number>";
      }
      break;
    case JsonPull::Type::string:
      out += '"';
      out += pull.string().value_or("<none>");
      out += '"';
      break;
    case JsonPull::Type::boolean:
      if (auto flag = pull.boolean()) out += *flag ? "true" : "false";
      break;
    case JsonPull::Type::null:
      pull.skip();
      out += "null";
      break;
  }
}

std::optional<std::string> documentForm(std::string_view text, std::size_t maxDepth) {
  auto document = JsonDocument::parse(text, 1 << 20, maxDepth);
  if (!document) return std::nullopt;
  std::string out;
  formOf(document->root(), out);
  return out;
}

std::optional<std::string> pullForm(std::string text, std::size_t maxDepth) {
  std::string out;
  const bool read = JsonPull::read(
      text, 1 << 20,
      [&](JsonPull& pull) {
        out.clear();
        formOf(pull, out);
      },
      maxDepth);
  if (!read) return std::nullopt;
  return out;
}

}  // namespace

// Whatever the document parser takes, the pull takes with the same values, and whatever
// it refuses, the pull refuses.
TEST(JsonPull, TakesAndRefusesWhatTheDocumentDoes) {
  const std::string nested4 = std::string(4, '[') + "1" + std::string(4, ']');
  const std::string nested3 = std::string(3, '[') + "1" + std::string(3, ']');
  const char* const texts[] = {
      // Accepted, values of every kind.
      R"({"a":1,"b":[true,false,null],"c":{"d":"e"},"f":-5,"g":2.5,"h":1e2})",
      R"([])",
      R"({})",
      R"([[],{}])",
      R"("top")",
      R"(7)",
      R"(null)",
      R"( [ 1 , 2 ] )",
      R"(["\u0041\"\\\/\b\f\n\r\t", "\ud83d\ude00", "é"])",
      R"({"\u006b":"escaped name"})",
      R"([-0, 0, -1, 9223372036854775807, -9223372036854775808, 9223372036854775808,)"
      R"( 18446744073709551615, 18446744073709551616, 1.0, 1E+2, 0.1e-400])",
      // Lone surrogates are mended, in values and names.
      R"(["a\ud800b", "\uDC00"])",
      R"({"\ud800":1})",
      // Refused: broken text, bad literals, numbers and escapes, trailing text.
      "",
      " ",
      "{",
      "}",
      "[1,]",
      "[,1]",
      "[1 2]",
      "{\"a\" 1}",
      "{\"a\":1,}",
      "{\"a\":1 \"b\":2}",
      "{1:2}",
      "\"\xC3\"",
      "[\"\xFF\"]",
      "1 2",
      "{} {}",
      "[] x",
      "nul",
      "nullx",
      "[tru]",
      "[falsey]",
      "[01]",
      "[1.]",
      "[-]",
      "[1e]",
      "[1e999]",
      "[\"a\\x\"]",
      "[\"tab\there\"]",
      "{\"tab\there\":1}",
      "{\"a\\qb\":1}",
      "[\"open]",
      "{\"a\":[1}",
      "[{]}",
      R"(["\ud800", "\q"])",
      // Refused deep inside what a reader would pass over.
      R"({"keep":1,"skip":{"x":[1,2,{"y":tru}]}})",
      R"({"skip":[1,2,)",
      R"({"skip":{"x":1e999}})",
  };
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    EXPECT_EQ(pullForm(text, 128), documentForm(text, 128));
  }
  // Numbers at the edges of the integer and double ranges, each on its own (one refused
  // number refuses the whole text), read to the same value or refused alike.
  const char* const numbers[] = {"0",
                                 "-0",
                                 "-0.0",
                                 "18",
                                 "-123456789012345678",
                                 "999999999999999999",
                                 "1000000000000000000",
                                 "9999999999999999999",
                                 "9223372036854775807",
                                 "-9223372036854775808",
                                 "12345678901234567890",
                                 "-9223372036854775809",
                                 "18446744073709551616",
                                 "123456789012345678901234567890",
                                 "00",
                                 "-01",
                                 "0.",
                                 ".5",
                                 "+1",
                                 "1e+",
                                 "1ee5",
                                 "0e99999999999999999999",
                                 "1e-99999999999999999999",
                                 "1e99999999999999999999",
                                 "1e0000000000000000000000001",
                                 "4.9e-324",
                                 "2.4e-324",
                                 "1.7976931348623157e308",
                                 "1.8e308",
                                 "-1e400",
                                 "100000000000000000000000e-400",
                                 "0.000000000000000000001e-310",
                                 "3.14159265358979323846264338327950288",
                                 "12a",
                                 "1_0",
                                 "7]",
                                 "tru",
                                 "nullx"};
  for (const char* number : numbers) {
    for (const std::string& text : {"[" + std::string(number) + "]", std::string(number)}) {
      SCOPED_TRACE(text);
      EXPECT_EQ(pullForm(text, 128), documentForm(text, 128));
      std::string copy = text;
      std::optional<std::string> form;
      JsonPull::read(copy, 1 << 10, [&](JsonPull& pull) {
        if (pull.type() == JsonPull::Type::array) {
          pull.elements([&] { form = pull.textForm(); });
        } else {
          form = pull.textForm();
        }
      });
      if (auto document = JsonDocument::parse(text, 1 << 10)) {
        const JsonValue value =
            document->root().isArray() ? document->root().at(0) : document->root();
        EXPECT_EQ(form, value.textForm());
      }
    }
  }
  // Tokens run together after a string or a literal.
  for (const char* text : {R"(["a"b])", R"(["a""b"])", R"({"a":1}x)", R"({"a""b":1})", "[true1]",
                           R"({"a":"\u0041x\n"})", R"(["\u00e9\ud83d\ude00"])"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(pullForm(text, 128), documentForm(text, 128));
  }
  // Nesting: containers that hold something count, empty ones do not.
  const std::string depths[] = {nested3,
                                nested4,
                                R"({"a":{"b":[1]}})",
                                R"({"a":{"b":[[1]]}})",
                                R"({"a":{"b":[[]]}})",
                                R"([[[{}]]])",
                                R"([[[{"a":1}]]])",
                                std::string(1 << 16, '[')};
  for (const std::string& text : depths) {
    SCOPED_TRACE(text.substr(0, 40));
    EXPECT_EQ(pullForm(text, 3), documentForm(text, 3));
  }
  EXPECT_TRUE(pullForm(nested3, 3));
  EXPECT_FALSE(pullForm(nested4, 3));
}

TEST(JsonPull, SeesRepeatedNamesAtEachPlaceAndPassesOverWhatIsLeft) {
  std::string text = R"({"a":1,"skip":{"deep":[1,{"x":"y"}]},"a":"two","b":[1,2,3]})";
  std::vector<std::string> seen;
  std::int64_t sum = 0;
  ASSERT_TRUE(JsonPull::read(text, 1 << 10, [&](JsonPull& pull) {
    pull.members([&](std::string_view name) {
      seen.emplace_back(name);
      if (name == "b") {
        // The first element only; the rest is passed over.
        pull.elements([&] {
          if (sum == 0) sum += pull.integer().value_or(0);
        });
      } else if (name == "a") {
        // Asked for the wrong kind: nothing, and the value is passed over.
        if (pull.type() == JsonPull::Type::string) {
          EXPECT_FALSE(pull.integer());
        }
      }
    });
  }));
  EXPECT_EQ(seen, (std::vector<std::string>{"a", "skip", "a", "b"}));
  EXPECT_EQ(sum, 1);

  // Over the size limit, nothing is read.
  std::string big = "[1,2,3]";
  bool called = false;
  EXPECT_FALSE(JsonPull::read(big, 6, [&](JsonPull&) { called = true; }));
  EXPECT_FALSE(called);
}

// Each value's text as written reads as a document to the same value, and scalars give
// the document's text forms, however the text is spaced.
TEST(JsonPull, RawTextsAndTextFormsAreTheDocumentsValues) {
  const char* const texts[] = {
      R"({"a" : [1, {"b": "c"}] , "d":{} ,"e":"x\"y","f":-0.5e3 , "g" : true,"h":null})",
      R"([ {"a":1} , [ ] ,"\u00e9", 12345678901234567890, 1.0, 2, -7, false ])",
      "[\n\t[1,\n2]\r\n, \"end\"\n]",
      R"({"x":{"a":1,"a":2},"y":[[[]]]})",
      R"({"n":1e2,"m":0.1,"o":1e22,"s":"12","b":false})",
      // A lone surrogate is mended where it lies.
      R"(["a\ud800b", {"k":"\udc00"}])",
  };
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    auto document = JsonDocument::parse(text, 1 << 10);
    ASSERT_TRUE(document.has_value());
    std::vector<std::string> raws, forms;
    std::string copy = text;
    const bool read = JsonPull::read(copy, 1 << 10, [&](JsonPull& pull) {
      raws.clear();
      forms.clear();
      const bool object = pull.type() == JsonPull::Type::object;
      int k = 0;
      // Every other value by its raw text, the others by their text forms.
      auto each = [&] {
        if (k++ % 2 == 0) {
          raws.emplace_back(pull.raw().value_or("<none>"));
        } else {
          forms.emplace_back(pull.textForm().value_or("<none>"));
        }
      };
      if (object) {
        pull.members([&](std::string_view) { each(); });
      } else {
        pull.elements(each);
      }
    });
    ASSERT_TRUE(read);
    const JsonValue root = document->root();
    ASSERT_EQ(raws.size() + forms.size(), root.size());
    for (std::size_t i = 0; i < root.size(); ++i) {
      const JsonValue child = root.isObject() ? root.valueAt(i) : root.at(i);
      if (i % 2 == 0) {
        const std::string& raw = raws[i / 2];
        EXPECT_NE(raw.front(), ' ');
        EXPECT_NE(raw.back(), ' ');
        std::string expected;
        formOf(child, expected);
        EXPECT_EQ(documentForm(raw, 128), expected) << raw;
      } else {
        EXPECT_EQ(forms[i / 2], child.textForm().value_or("<none>"));
      }
    }
  }
  // The root itself, without the space around it.
  std::string text = " \n[1, {\"a\":2}]\t ";
  std::optional<std::string> raw;
  ASSERT_TRUE(JsonPull::read(text, 1 << 10, [&](JsonPull& pull) { raw = pull.raw(); }));
  EXPECT_EQ(raw, "[1, {\"a\":2}]");
  // A value broken inside gives nothing, and the text fails.
  std::string broken = R"({"a":[1,tru]})";
  raw.reset();
  EXPECT_FALSE(JsonPull::read(broken, 1 << 10, [&](JsonPull& pull) {
    pull.members([&](std::string_view) { raw = pull.raw(); });
  }));
  EXPECT_FALSE(raw.has_value());
}
