#include "platform/shared_text.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace quillet;

TEST(SharedText, PoolTextsShareABufferAndOutliveThePoolAndEachOther) {
  std::optional<SharedText> first;
  std::optional<SharedText> second;
  SharedText third;
  SharedText large;
  {
    SharedText::Pool pool(64);
    first = pool.add("first text");
    second = pool.add("second");
    // Adjacent in one buffer.
    EXPECT_EQ(first->data() + first->size(), second->data());
    // A text dropped while the pool still writes does not take the buffer with it.
    first.reset();
    third = pool.write(8, [](std::string& out) { out.append("third"); });
    EXPECT_EQ(second->data() + second->size(), third.data());
    // A text larger than the room left starts a buffer of its own size.
    large = pool.add(std::string(500, 'x'));
    EXPECT_NE(third.data() + third.size(), large.data());
    // Nothing written is an empty text.
    EXPECT_TRUE(pool.add("").empty());
    EXPECT_TRUE(pool.write(10, [](std::string&) {}).empty());
  }
  EXPECT_EQ(*second, "second");
  second.reset();
  EXPECT_EQ(third, "third");
  EXPECT_EQ(large, std::string(500, 'x'));
}

// A writer that returns a bool marks its text JSON-plain or not; the mark goes with copies
// and moves and is no part of the text's size or bytes.
TEST(SharedText, PoolWritersThatCheckedMarkTheirTextsJsonPlain) {
  SharedText::Pool pool(64);
  const SharedText plain = pool.write(8, [](std::string& out) {
    out.append("plain");
    return true;
  });
  const SharedText quoted = pool.write(8, [](std::string& out) {
    out.append("a\"b");
    return false;
  });
  EXPECT_TRUE(plain.jsonPlain());
  EXPECT_EQ(plain.size(), 5u);
  EXPECT_EQ(plain, "plain");
  EXPECT_FALSE(quoted.jsonPlain());
  // Texts from anywhere else are not known to be plain.
  EXPECT_FALSE(pool.add("plain").jsonPlain());
  EXPECT_FALSE(SharedText("plain").jsonPlain());
  SharedText copy = plain;
  EXPECT_TRUE(copy.jsonPlain());
  SharedText moved = std::move(copy);
  EXPECT_TRUE(moved.jsonPlain());
  EXPECT_EQ(moved.view(), "plain");
  EXPECT_EQ(std::hash<SharedText>{}(moved), std::hash<std::string_view>{}("plain"));
  moved = "other";
  EXPECT_FALSE(moved.jsonPlain());
  EXPECT_EQ(moved.size(), 5u);
}

TEST(SharedText, StandsInForAString) {
  SharedText a = std::string("Owls");
  SharedText b = a;
  EXPECT_EQ(a.data(), b.data());  // a copy shares
  b = "Larks";
  EXPECT_EQ(a, "Owls");
  EXPECT_EQ(b, std::string("Larks"));
  EXPECT_LT(b, a);
  EXPECT_EQ(a + "!", "Owls!");
  EXPECT_EQ(std::string(a), "Owls");
  SharedText moved = std::move(a);
  EXPECT_EQ(moved, "Owls");
  EXPECT_TRUE(a.empty());  // NOLINT(bugprone-use-after-move): a moved-from text is empty
  EXPECT_STREQ(SharedText().data(), "");
  const SharedText& same = moved;
  moved = same;  // assigning a text to itself keeps it
  EXPECT_EQ(moved, "Owls");
}

TEST(SharedText, CopiesMadeAndDroppedOnSeveralThreadsFreeTheBufferOnce) {
  std::vector<SharedText> texts;
  {
    SharedText::Pool pool(1024);
    for (int i = 0; i < 8; ++i) texts.push_back(pool.add("text " + std::to_string(i)));
  }
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&texts] {
      for (int round = 0; round < 20000; ++round) {
        SharedText copy = texts[static_cast<std::size_t>(round % 8)];
        if (copy.size() != 6) std::abort();
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (std::size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(texts[i], "text " + std::to_string(i));
}
