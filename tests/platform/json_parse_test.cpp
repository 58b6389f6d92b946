/*
 * Checks parseJson, which turns a text into a Json value or refuses it.
 */
#include "platform/json_parse.hpp"

#include <gtest/gtest.h>

#include "platform/json.hpp"

using namespace quillet;

TEST(JsonParse, KeepsOrderAndLetsTheLaterDuplicateWin) {
  auto v = parseJson(R"({"b":1,"a":[true,null,2.5,"x"],"b":{"c":-3}})");
  ASSERT_TRUE(v);
  // The second b replaces the value but keeps the first one's place, ahead of a.
  EXPECT_EQ(v->dump(), R"({"b":{"c":-3},"a":[true,null,2.5,"x"]})");
  EXPECT_EQ(parseJson("7"), Json(7));
}

TEST(JsonParse, RefusesBrokenInputAndExcessDepth) {
  for (const char* bad : {"", "{", "[1,]", "{\"a\" 1}", "\"\xC3\"", "1 2", "nul"}) {
    EXPECT_FALSE(parseJson(bad)) << bad;
  }
  // The innermost array is empty yet counts as a level: three pass a limit of 3, four do not.
  EXPECT_TRUE(parseJson(std::string(3, '[') + std::string(3, ']'), 3));
  EXPECT_FALSE(parseJson(std::string(4, '[') + std::string(4, ']'), 3));
}

TEST(JsonParse, ManyDuplicateKeysStayOneMember) {
  std::string text = "{";
  for (int i = 0; i < 50000; ++i)
    text += "\"k" + std::to_string(i % 3) + "\":" + std::to_string(i) + ",";
  text += "\"end\":0}";
  auto v = parseJson(text);
  ASSERT_TRUE(v);
  EXPECT_EQ(v->size(), 4u);
  EXPECT_EQ((*v)["k1"], 49999);
  EXPECT_EQ((*v)["k2"], 49997);
}
