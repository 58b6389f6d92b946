/*
 * Pins how account records are merged and compared. Tables of literal JSON fix the exact canonical
 * text and the winner of each merge rule, from single stamped entries up to whole puzzle records.
 * The last test builds random records and checks that argument order and repeated merging make no
 * difference. It compares results through the canonical text, because plain dumps do not sort keys
 * and two equal records may list theirs in a different order.
 */
#include "account/records/merge.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <random>

#include "platform/json.hpp"

using namespace quillet;

namespace {
Json j(std::string_view text) {
  return Json::parse(text);
}
}  // namespace

TEST(Merge, CanonicalTextSortsObjectsAtEveryDepth) {
  struct Case {
    std::string_view in;
    std::string_view out;
  };
  const Case cases[] = {
      {R"({"t":1,"v":{"b":[2,1],"a":"x"}})", R"({"t":1,"v":{"a":"x","b":[2,1]}})"},
      {R"({"b":1,"a":[true,null]})", R"({"a":[true,null],"b":1})"},
      {R"([1, 1.0, 0.5, -0, "\u0001\"\\"])", R"([1,1.0,0.5,0,"\u0001\"\\"])"},
      {R"({"é":1,"z":2,"":3})", R"({"":3,"z":2,"é":1})"},
      // UTF-16 order: U+FF5E sorts after U+1F600 (its first unit is U+D83D).
      {"{\"\xEF\xBD\x9E\":1,\"\xF0\x9F\x98\x80\":2}",
       "{\"\xF0\x9F\x98\x80\":2,\"\xEF\xBD\x9E\":1}"},
  };
  for (const Case& c : cases) {
    // The comparison is on exact text, so number forms count as well as key order: `-0` is
    // expected as `0`, while `1.0` keeps its fraction.
    EXPECT_EQ(merge::canonical(j(c.in)), c.out) << c.in;
  }
  // Integers and reals stay apart.
  EXPECT_FALSE(merge::same(j("1"), j("1.0")));
  // Only the order of the keys differs here, and that must not make two objects unequal.
  EXPECT_TRUE(merge::same(j(R"({"a":1,"b":2})"), j(R"({"b":2,"a":1})")));
}

// `same` is the canonical texts compared, whichever way it gets there.
TEST(Merge, SameAgreesWithCanonicalText) {
  // Builds the string value straight from bytes instead of parsing it, so that a case can hold
  // bytes that are not valid UTF-8.
  const auto text = [](std::string_view bytes) { return Json(std::string(bytes)); };
  // Makes a value from an unsigned 64-bit number. The largest one has the same 64 bits as -1, so
  // that pair shows whether a comparison loses the sign.
  const auto unsignedOne = [](std::uint64_t n) { return Json(n); };
  const struct Case {
    Json a;
    Json b;
  } cases[] = {
      {j(R"({"a":1,"b":[1,2]})"), j(R"({"b":[1,2],"a":1})")},
      {j(R"({"a":1,"b":[1,2]})"), j(R"({"a":1,"b":[2,1]})")},
      {j(R"({"a":1})"), j(R"({"a":1,"b":null})")},
      {j(R"({"a":1,"b":2})"), j(R"({"a":1,"c":2})")},
      {j("[1,2]"), j("[1,2,3]")},
      {j("1"), j("1.0")},
      {j("0.5"), j("0.5")},
      {j("0.0"), j("-0.0")},
      {j("1e300"), j("1e300")},
      {j("5"), unsignedOne(5)},
      {j("-1"), unsignedOne(std::numeric_limits<std::uint64_t>::max())},
      {j("null"), j("false")},
      {j("\"\""), j("[]")},
      {j("{}"), j("[]")},
      {text("caf\xC3\xA9"), text("caf\xC3\xA9")},
      {text("caf\xC3\xA9"), text("cafe")},
      // Malformed bytes are written replaced: two different faults read alike.
      {text("x\xFF"), text("x\xFE")},
      {text("x\xFF"), text("x\xEF\xBF\xBD")},
      {Json{{"k", text("\xFF")}}, Json{{"k", text("\xC0")}}},
      {Json{{text("\xFF").get<std::string>(), 1}}, Json{{text("\xFE").get<std::string>(), 1}}},
  };
  for (const Case& c : cases) {
    // The expected answer is worked out from the canonical texts rather than written in the table.
    // The test therefore pins the agreement of the two functions, and a new pair needs no verdict
    // of its own.
    const bool expected = merge::canonical(c.a) == merge::canonical(c.b);
    EXPECT_EQ(merge::same(c.a, c.b), expected)
        << merge::canonical(c.a) << " / " << merge::canonical(c.b);
    // The swapped call checks that the answer does not depend on which value comes first.
    EXPECT_EQ(merge::same(c.b, c.a), expected)
        << merge::canonical(c.b) << " / " << merge::canonical(c.a);
  }
}

// The higher `t` wins, so 9 beats 3 although its `v` is smaller. An entry with `t` 0 still beats
// null and an object with no `t`. On a tie the two orders must agree: `false` and `true`, both at
// 5, give `true` either way round.
TEST(Merge, LaterStampCases) {
  struct Case {
    std::string_view a;
    std::string_view b;
    std::string_view winner;
  };
  const Case cases[] = {
      {"null", "null", "null"},
      {"null", R"({"v":1,"t":0})", R"({"v":1,"t":0})"},
      {R"({"v":1})", R"({"v":2,"t":0})", R"({"v":2,"t":0})"},
      {R"({"v":1,"t":9})", R"({"v":2,"t":3})", R"({"v":1,"t":9})"},
      {R"({"v":false,"t":5})", R"({"v":true,"t":5})", R"({"v":true,"t":5})"},
      {R"({"v":true,"t":5})", R"({"v":false,"t":5})", R"({"v":true,"t":5})"},
      {R"({"v":1,"t":5})", "7", R"({"v":1,"t":5})"},
      {R"("x")", R"({"v":1,"t":"9"})", R"({"v":1,"t":"9"})"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(merge::laterStamp(j(c.a), j(c.b)).dump(), j(c.winner).dump()) << c.a << " " << c.b;
  }
}

TEST(Merge, StampedRecordsMergeEntryByEntry) {
  // `a` keeps the side stamped 9 over the one stamped 3. `x` holds a bare 3 with no stamp and is
  // left out, while `b` survives although its `v` is null, because it is stamped.
  const Json merged = merge::mergeStamped(j(R"({"a":{"v":1,"t":9},"x":3})"),
                                          j(R"({"a":{"v":2,"t":3},"b":{"v":null,"t":4}})"));
  EXPECT_EQ(merged.dump(), R"({"a":{"v":1,"t":9},"b":{"v":null,"t":4}})");
}

// Solved at 100 beats unsolved at 200, unless the unsolved side is marked `cleared` and is later.
// A cleared side at the same time, 100, loses. Between two unsolved sides the later `t` wins, and
// on equal `t` the larger `elapsed`: 8 over 3. Anything that is not an object loses to a record.
TEST(Merge, ProgressAndPuzzleRules) {
  const std::string solved100 = R"({"solved":true,"t":100,"elapsed":50})";
  struct Case {
    std::string a;
    std::string b;
    std::string winner;
  };
  const Case cases[] = {
      {R"({"solved":false,"t":200,"elapsed":9})", solved100, solved100},
      {R"({"cleared":true,"solved":false,"t":200})", solved100,
       R"({"cleared":true,"solved":false,"t":200})"},
      {R"({"cleared":true,"solved":false,"t":100})", solved100, solved100},
      {R"({"solved":false,"t":7,"elapsed":3})", R"({"solved":false,"t":7,"elapsed":8})",
       R"({"solved":false,"t":7,"elapsed":8})"},
      {R"({"solved":false,"t":8,"elapsed":3})", R"({"solved":false,"t":7,"elapsed":8})",
       R"({"solved":false,"t":8,"elapsed":3})"},
      {"null", solved100, solved100},
      {solved100, "3", solved100},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(merge::mergeProgress(j(c.a), j(c.b)).dump(), j(c.winner).dump()) << c.a;
  }
  // The feeds become a sorted union without duplicates: b, a and a, c give a, b, c. Parts absent
  // on both sides come out as null, and the unknown `extra` is dropped.
  const Json puzzle =
      merge::mergePuzzle(j(R"({"feeds":["b","a"],"extra":1})"),
                         j(R"({"feeds":["a","c"],"done":{"v":"2026-01-02","t":4}})"));
  EXPECT_EQ(puzzle.dump(),
            R"({"p":null,"done":{"v":"2026-01-02","t":4},"stars":null,"feeds":["a","b","c"]})");
  // An item of the wrong kind is skipped, but a feeds value that is not a list at all makes the
  // merge throw.
  EXPECT_EQ(merge::mergePuzzle(j("{}"), j(R"({"feeds":[1,"z"]})"))["feeds"].dump(), R"(["z"])");
  EXPECT_THROW(merge::mergePuzzle(j(R"({"feeds":"a"})"), j("{}")), std::invalid_argument);
}

namespace {
// A random stamped record or puzzle record over a few names and values.
Json randomStamped(std::mt19937& random) {
  Json out = Json::object();
  const char* names[] = {"a", "b", "c", "d"};
  for (const char* name : names) {
    // Leaves each name out about a third of the time, so that some entries exist on one side only.
    if (random() % 3 == 0) continue;
    Json entry = Json::object();
    switch (random() % 4) {
      case 0:
        entry["v"] = nullptr;
        break;
      case 1:
        entry["v"] = static_cast<int>(random() % 3);
        break;
      case 2:
        entry["v"] = Json{{"on", random() % 2 == 0}};
        break;
      default:
        entry["v"] = "s" + std::to_string(random() % 2);
    }
    // Just four stamps, 0 to 3, and few values make ties common, and ties are where a merge could
    // come to depend on argument order.
    entry["t"] = static_cast<int>(random() % 4);
    out[name] = std::move(entry);
  }
  return out;
}
// Gives null a quarter of the time. `elapsed` and `t` stay within 0 to 2, so the tie rules are
// reached often.
Json randomProgress(std::mt19937& random) {
  if (random() % 4 == 0) return nullptr;
  Json p = Json::object();
  if (random() % 4 == 0) p["cleared"] = true;
  p["solved"] = random() % 2 == 0;
  p["elapsed"] = static_cast<int>(random() % 3);
  p["t"] = static_cast<int>(random() % 3);
  return p;
}
}  // namespace

TEST(Merge, MergesAreCommutativeAndIdempotentUnderCanonicalText) {
  // The fixed seed gives the same records on each run, so a failing round can be repeated.
  std::mt19937 random(29);
  for (int round = 0; round < 400; ++round) {
    const Json a = randomStamped(random);
    const Json b = randomStamped(random);
    const Json ab = merge::mergeStamped(a, b);
    EXPECT_EQ(merge::same(a, b), merge::canonical(a) == merge::canonical(b));
    EXPECT_EQ(merge::same(ab, b), merge::canonical(ab) == merge::canonical(b));
    EXPECT_EQ(merge::canonical(ab), merge::canonical(merge::mergeStamped(b, a)));
    // Merging an input in again, or merging a result with itself, must change nothing.
    EXPECT_EQ(merge::canonical(merge::mergeStamped(ab, b)), merge::canonical(ab));
    EXPECT_EQ(merge::canonical(merge::mergeStamped(ab, ab)), merge::canonical(ab));

    // Indexing a missing "a" yields null, so `done` is sometimes null. `pb` has no `done` and `pa`
    // no `feeds`, so the merge must take each from one side.
    Json pa = {{"p", randomProgress(random)}, {"done", randomStamped(random)["a"]}};
    Json pb = {{"p", randomProgress(random)}, {"feeds", {"x"}}};
    const Json pab = merge::mergePuzzle(pa, pb);
    EXPECT_EQ(merge::canonical(pab), merge::canonical(merge::mergePuzzle(pb, pa)));
    EXPECT_EQ(merge::canonical(merge::mergePuzzle(pab, pa)), merge::canonical(pab));
  }
}
