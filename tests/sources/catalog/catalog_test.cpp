/*
 * Checks how catalogue JSON becomes PuzzleSource and SiteCatalog values, and how sources are
 * written back. Input passes through three levels of strictness: a bad required field refuses the
 * source, a bad optional field falls back to its default, and a bad entry in a list is dropped
 * while the rest is kept. The small helpers build JSON text around the one part under test, so
 * each row shows just what differs. The last tests cover the folder name made from a feed's name
 * and the reading and writing of days.
 */
#include "sources/catalog/catalog.hpp"

#include <gtest/gtest.h>

#include <string>

#include "platform/json.hpp"
#include "platform/json_in.hpp"

using namespace quillet;
using namespace std::chrono;

namespace {

// The parse is checked by itself, so an empty result for well-formed JSON means that fromJson
// refused the source.
std::optional<PuzzleSource> sourceOf(const std::string& json) {
  auto document = JsonDocument::parse(json, 1 << 20);
  EXPECT_TRUE(document.has_value()) << json;
  return PuzzleSource::fromJson(document->root());
}

// Goes through the written text and not just the JSON value, so quoting and escapes are part of
// the round trip.
std::optional<PuzzleSource> readBack(const PuzzleSource& source) {
  return sourceOf(source.toJson().dump());
}

// A source object with the required keys and `extra` members after them.
std::string with(const std::string& extra, const std::string& kind = "rss",
                 const std::string& url = "https://puzzles.example.com/feed.xml") {
  // The comma is added only when more members follow, since JSON allows none before the closing
  // brace.
  return R"({"id":"f","name":"Feed","kind":")" + kind + R"(","url":")" + url + "\"" +
         (extra.empty() ? "" : "," + extra) + "}";
}

// Each refused row breaks one rule: a missing or mistyped key, an unknown kind, an address that is
// not a web address with a host, or a numbered source without its base date, its token or an
// acceptable base number. Values that are not objects are refused as well.
TEST(CatalogTest, RequiredFieldsDecideWhetherASourceIsRead) {
  struct Case {
    std::string json;
    bool valid;
  } cases[] = {
      {with(""), true},
      {R"({"name":"Feed","kind":"rss","url":"https://a.example/f"})", false},
      {R"({"id":"f","name":7,"kind":"rss","url":"https://a.example/f"})", false},
      {with("", "podcast"), false},
      {with("", "rss", "ftp://a.example/f.xml"), false},
      {with("", "rss", "https:///nohost"), false},
      {with("", "rss", "not an address"), false},
      // Braces of the dated tokens do not make the address fail.
      {with("", "dated", "https://a.example/{yyyy}/{mm}/{dd}.puz"), true},
      // Numbered sources need both base fields and the token.
      {with(R"("base_number":10,"base_date":"2024-01-01")", "numbered",
            "https://a.example/{n}.puz"),
       true},
      {with(R"("base_number":10)", "dated", "https://a.example/{n}.puz"), false},
      {with(R"("base_number":10,"base_date":"2024-01-01")", "numbered", "https://a.example/x.puz"),
       false},
      {with(R"("base_number":100000001,"base_date":"2024-01-01")", "numbered",
            "https://a.example/{n}.puz"),
       false},
      {"[1,2]", false},
      {"\"text\"", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sourceOf(c.json).has_value(), c.valid) << c.json;
  }
}

// None of these rows may lose the source itself. The limits are tested on both sides: delay_days
// 366 is kept and 367 becomes 0, crawl_delay 60 is kept and 61 becomes 0, archive_days 40000 is
// kept and 40001 leaves the field empty. A failing value is replaced by the default, not cut down
// to the limit.
TEST(CatalogTest, OptionalFieldsTakeTheirDefaultsWhenTheyFailTheirTests) {
  struct Case {
    std::string extra;
    std::string kind;
    std::function<void(const PuzzleSource&)> check;
  } cases[] = {
      {R"("delay_days":367)", "rss", [](auto& s) { EXPECT_EQ(s.delay_days, 0); }},
      {R"("delay_days":-1)", "rss", [](auto& s) { EXPECT_EQ(s.delay_days, 0); }},
      {R"("delay_days":2.5)", "rss", [](auto& s) { EXPECT_EQ(s.delay_days, 0); }},
      {R"("delay_days":366)", "rss", [](auto& s) { EXPECT_EQ(s.delay_days, 366); }},
      {R"("archive_days":0)", "dated", [](auto& s) { EXPECT_FALSE(s.archive_days); }},
      {R"("archive_days":40001)", "dated", [](auto& s) { EXPECT_FALSE(s.archive_days); }},
      {R"("archive_days":40000)", "dated", [](auto& s) { EXPECT_EQ(s.archive_days, 40000); }},
      {R"("daily":true,"archive_days":30)", "dated",
       [](auto& s) {
         EXPECT_TRUE(s.daily);
         // `daily` overrides the written 30.
         EXPECT_EQ(s.archive_days, 0);
       }},
      {R"("lang":"pt-BR")", "rss", [](auto& s) { EXPECT_EQ(s.lang, "pt"); }},
      {R"("lang":"abcdefgh-ijklmnopq")", "rss", [](auto& s) { EXPECT_EQ(s.lang, "en"); }},
      {R"("lang":5)", "rss", [](auto& s) { EXPECT_EQ(s.lang, "en"); }},
      {R"("country":"DE")", "rss", [](auto& s) { EXPECT_EQ(s.country, "de"); }},
      {R"("country":"deu")", "rss", [](auto& s) { EXPECT_EQ(s.country, ""); }},
      {R"("pattern":"(unclosed")", "listing", [](auto& s) { EXPECT_EQ(s.pattern, ""); }},
      {R"("pattern":"/puzzle-(\\d+)\\.puz")", "listing",
       [](auto& s) { EXPECT_EQ(s.pattern, "/puzzle-(\\d+)\\.puz"); }},
      {R"("order":"last")", "listing", [](auto& s) { EXPECT_EQ(s.order, "last"); }},
      {R"("order":"random")", "listing", [](auto& s) { EXPECT_EQ(s.order, "number"); }},
      {R"("days":[1,7,0,8,"3",3,3])", "rss",
       [](auto& s) {
         // 0 and 8 are out of range and "3" is text, so they drop out. The order and the repeated
         // 3 stay as written, so code that uses the list cannot count on it being sorted or
         // unique.
         EXPECT_EQ(s.days, (std::vector<int>{1, 7, 3, 3}));
       }},
      {R"("format":"guardian")", "rss",
       [](auto& s) { EXPECT_EQ(s.format, SourceFormat::guardian); }},
      {R"("format":"Guardian")", "rss", [](auto& s) { EXPECT_EQ(s.format, SourceFormat::auto_); }},
      {R"("support":"ftp://give.example/")", "rss", [](auto& s) { EXPECT_EQ(s.support, ""); }},
      {R"("support":"https://give.example/me")", "rss",
       [](auto& s) { EXPECT_EQ(s.support, "https://give.example/me"); }},
      {R"("crawl_delay":61)", "rss", [](auto& s) { EXPECT_EQ(s.crawl_delay, 0); }},
      {R"("crawl_delay":60)", "rss", [](auto& s) { EXPECT_EQ(s.crawl_delay, 60); }},
      {R"("until":"2024-02-30")", "dated",
       [](auto& s) { EXPECT_EQ(s.until, Day(year{2024} / March / 1)); }},
      {R"("until":"2024-02-03")", "rss", [](auto& s) { EXPECT_FALSE(s.until); }},
      {R"("since":"1899-12-31")", "dated", [](auto& s) { EXPECT_FALSE(s.since); }},
      {R"("since":"2024-13-01")", "dated", [](auto& s) { EXPECT_FALSE(s.since); }},
      {R"("base_number":5,"base_date":"2024-01-01")", "rss",
       [](auto& s) {
         // Base fields belong to numbered sources; on a plain rss source they are dropped, though
         // both are valid in themselves.
         EXPECT_FALSE(s.base_number);
         EXPECT_FALSE(s.base_date);
       }},
      {R"("assists":"none","onByDefault":1,"official":true)", "rss",
       [](auto& s) {
         EXPECT_TRUE(s.assists);
         // The number 1 does not count as true; the JSON value has to be a boolean.
         EXPECT_FALSE(s.onByDefault);
         EXPECT_TRUE(s.official);
       }},
      {R"("by":"  A \u0007 maker  ","label":")" + std::string(30, 'x') + "\"", "rss",
       [](auto& s) {
         // The control character goes and the blanks around it shrink to one, with the ends
         // trimmed.
         EXPECT_EQ(s.by, "A maker");
         EXPECT_LE(s.label.size(), 25u);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.extra);
    // Dated rows get an address with date tokens and the others a plain one, so the address suits
    // the kind and the extra field decides the outcome.
    const std::string url =
        c.kind == "dated" ? "https://a.example/{yyyy}{mm}{dd}.puz" : "https://a.example/feed";
    auto source = sourceOf(with(c.extra, c.kind, url));
    // Every check dereferences the source.
    ASSERT_TRUE(source.has_value());
    c.check(*source);
  }
}

// An item's host is compared with the host of the source's own address without regard to case, so
// Puzzles.Example.com matches puzzles.example.com, yet the item keeps its spelling. Entries that
// are no text, on another host or not http(s) are left out one by one.
TEST(CatalogTest, FixedSourcesKeepTheirFirst500ItemsOnTheirOwnHost) {
  std::string items;
  for (int i = 0; i < 600; ++i) {
    // 600 items, 100 more than are kept, numbered so that the check on the front shows it is the
    // first ones that stay.
    items += (i ? "," : "") + ("\"https://Puzzles.Example.com/p" + std::to_string(i) + ".puz\"");
  }
  auto source = sourceOf(with("\"items\":[" + items + "]", "fixed"));
  ASSERT_TRUE(source.has_value());
  EXPECT_EQ(source->items.size(), 500u);
  EXPECT_EQ(source->items.front(), "https://Puzzles.Example.com/p0.puz");

  auto mixed = sourceOf(with(
      R"("items":["https://other.example/a.puz", 3, "https://puzzles.example.com/b.puz", "ftp://puzzles.example.com/c.puz"])",
      "fixed"));
  ASSERT_TRUE(mixed.has_value());
  EXPECT_EQ(mixed->items, std::vector<std::string>{"https://puzzles.example.com/b.puz"});

  // With its one item dropped the source has nothing to offer, so the whole source is refused
  // instead of being read with an empty list.
  EXPECT_FALSE(sourceOf(with(R"("items":["https://other.example/a.puz"])", "fixed")));
  // Other kinds carry no items.
  EXPECT_TRUE(sourceOf(with(R"("items":["https://puzzles.example.com/b.puz"])"))->items.empty());
}

// Together the rows set most optional fields at least once, so a field that is read but not
// written shows up as a difference here. A new field needs a place in one of them.
TEST(CatalogTest, WrittenSourcesReadBackTheSame) {
  const PuzzleSource sources[] = {
      *sourceOf(with("")),
      *sourceOf(with(R"("base_number":7,"base_date":"2024-03-05","delay_days":1)", "numbered",
                     "https://a.example/{n}.puz")),
      *sourceOf(with(R"("daily":true,"archive_days":30,"since":"2023-01-01")", "daily",
                     "https://a.example/page")),
      *sourceOf(with(
          R"("by":"Me","label":"L","days":[2],"onByDefault":true,"official":true,"custom":true,"support":"https://s.example/","format":"tca","lang":"de","country":"at","crawl_delay":3,"assists":"none","unofficial":true)")),
      *sourceOf(with(R"j("pattern":"p(\\d+)","order":"first")j", "listing")),
      *sourceOf(with(R"("items":["https://a.example/1.puz"])", "fixed", "https://a.example/")),
  };
  for (const auto& source : sources) {
    SCOPED_TRACE(source.toJson().dump());
    EXPECT_EQ(readBack(source), source);
  }
  // A numbered source is written as "dated" and stays numbered through its token.
  EXPECT_EQ(sources[1].toJson()["kind"], "dated");
  // The written kind no longer says "numbered", so reading has to find it out from the {n} in the
  // address.
  EXPECT_TRUE(readBack(sources[1])->numbered());
  // The 30 given in the JSON was already replaced by 0 on reading, and that 0 is what gets
  // written.
  EXPECT_EQ(sources[2].toJson()["archive_days"], 0);
  EXPECT_EQ(sources[2].toJson()["daily"], true);
  // Defaults stay out of the written form; the always-written keys are there.
  EXPECT_EQ(sources[0].toJson().dump(),
            R"({"id":"f","name":"Feed","kind":"rss","url":"https://puzzles.example.com/feed.xml",)"
            R"("by":"","about":"","homepage":"","days":[],"onByDefault":false,"official":false,)"
            R"("custom":false})");
}

// The reader sets `unofficial` itself and clears the three flags, whatever the JSON claims, so
// such a source cannot present itself as official or switch itself on.
TEST(CatalogTest, UnofficialSourcesAreMarkedAndNeedAPatternToList) {
  auto read = [](const std::string& json) {
    return PuzzleSource::unofficialFromJson(JsonDocument::parse(json, 1 << 20)->root());
  };
  auto source = read(with(R"("onByDefault":true,"official":true,"custom":true)"));
  ASSERT_TRUE(source);
  EXPECT_TRUE(source->unofficial);
  EXPECT_FALSE(source->onByDefault || source->official || source->custom);
  // Stricter than fromJson, which would keep a listing source with a broken pattern and empty the
  // field.
  EXPECT_FALSE(read(with(R"("pattern":"(bad")", "listing")));
  EXPECT_TRUE(read(with(R"("pattern":"good")", "listing")));
}

std::optional<SiteCatalog> catalogOf(const std::string& json) {
  return parseCatalog(json);
}

// Numbers the ids from 0, so no two sources in an array share one; the prefix keeps two arrays in
// one catalogue apart.
std::string sourcesArray(int count, const std::string& prefix = "s") {
  std::string out = "[";
  for (int i = 0; i < count; ++i) {
    out += (i ? "," : "") + std::string(R"({"id":")") + prefix + std::to_string(i) +
           R"(","name":"N","kind":"rss","url":"https://a.example/f"})";
  }
  return out + "]";
}

// A missing or mistyped sources array refuses the whole catalogue. Beyond that, bad entries cost
// only themselves, and long lists are cut: 150 sources to 100, and 250 in a directory entry to
// 200.
TEST(CatalogTest, TheCatalogueNeedsASourcesArrayAndCapsItsLists) {
  EXPECT_FALSE(catalogOf(R"({"sources":{},"directory":[]})"));
  EXPECT_FALSE(catalogOf(R"({"directory":[]})"));
  EXPECT_FALSE(catalogOf("not json"));

  auto many = catalogOf(R"({"sources":)" + sourcesArray(150) + "}");
  ASSERT_TRUE(many);
  EXPECT_EQ(many->sources.size(), 100u);
  // An absent list stays apart from a present one, so `withdrawn` has to be tested before it is
  // used.
  EXPECT_FALSE(many->withdrawn);

  // The two ids quillet-starter and quillet-makers are left out of the sources, which leaves
  // "kept". In the directory, "only-bad" and "starter" end up with no usable source and go, as
  // does the entry without an id; "mixed" keeps d1 alone and "big" is cut, which leaves two
  // entries.
  auto catalog = catalogOf(R"({
    "sources": [{"id":"quillet-starter","name":"S","kind":"rss","url":"https://a.example/s"},
                {"id":"quillet-makers","name":"M","kind":"rss","url":"https://a.example/m"},
                {"id":"kept","name":"K","kind":"rss","url":"https://a.example/k"}],
    "directory": [
      {"id":"only-bad","name":"Bad","sources":[{"id":"x"}]},
      {"id":"starter","name":"Starter","sources":[{"id":"quillet-starter","name":"S","kind":"rss","url":"https://a.example/s"}]},
      {"id":"mixed","name":"  Mixed ","about":7,"sources":[
        {"id":"quillet-starter","name":"S","kind":"rss","url":"https://a.example/s"},
        {"id":"d1","name":"D","kind":"rss","url":"https://a.example/d"}]},
      {"name":"no id","sources":[{"id":"d2","name":"D","kind":"rss","url":"https://a.example/d"}]},
      {"id":"big","name":"Big","sources":)" +
                           sourcesArray(250, "b") + R"(}],
    "unofficial": [{"id":"u","name":"U","kind":"listing","url":"https://u.example/"},
                   {"id":"u2","name":"U","kind":"rss","url":"https://u.example/f"}],
    "withdrawn": [{"id":"gone"}]
  })");
  ASSERT_TRUE(catalog);
  ASSERT_EQ(catalog->sources.size(), 1u);
  EXPECT_EQ(catalog->sources[0].id, "kept");
  ASSERT_EQ(catalog->directory.size(), 2u);
  EXPECT_EQ(catalog->directory[0].name, "Mixed");
  // The number 7 is no text, so the field is empty while the entry stays.
  EXPECT_EQ(catalog->directory[0].about, "");
  ASSERT_EQ(catalog->directory[0].sources.size(), 1u);
  EXPECT_EQ(catalog->directory[0].sources[0].id, "d1");
  EXPECT_EQ(catalog->directory[1].sources.size(), 200u);
  // "u" is a listing without a pattern and is dropped; "u2" is rss and needs none.
  ASSERT_EQ(catalog->unofficial.size(), 1u);
  EXPECT_TRUE(catalog->unofficial[0].unofficial);
  ASSERT_TRUE(catalog->withdrawn);
  EXPECT_TRUE(catalog->withdrawn->hasId("gone"));

  // Malformed UTF-8 is replaced, not refused.
  auto replaced = catalogOf(
      "{\"sources\":[{\"id\":\"a\",\"name\":\"N\",\"kind\":\"rss\",\"pattern\":\"p\xff\","
      "\"url\":\"https://a.example/f\"}]}");
  ASSERT_TRUE(replaced);
  // EF BF BD is the replacement character U+FFFD in UTF-8, standing where the single byte FF was.
  EXPECT_EQ(replaced->sources[0].pattern, "p\xEF\xBF\xBD");
}

// Characters that cannot be in a file name, control characters and the no-break space turn into
// blanks, runs of blanks shrink to one, and blanks and dots at the ends go. If nothing is left the
// name is "Feed". The cut to 60 comes before the last trimming: 59 x, a blank and "yyyy" cut at 60
// ends in the blank, which then goes too, leaving 59. Accented letters stay.
TEST(CatalogTest, FolderNames) {
  struct Case {
    std::string name, folder;
  } cases[] = {
      {"Daily  Cross<word>: \"Best\"", "Daily Cross word Best"},
      {"  a/b\\c|d?e*f\tg\n", "a b c d e f g"},
      {"...", "Feed"},
      {"", "Feed"},
      {" .hidden. ", "hidden"},
      {std::string(70, 'x'), std::string(60, 'x')},
      {std::string(59, 'x') + " yyyy", std::string(59, 'x')},
      {"Ünïcödé\u00a0feed", "Ünïcödé feed"},
  };
  for (const auto& c : cases) EXPECT_EQ(_folderName(c.name), c.folder) << c.name;
}

TEST(CatalogTest, DaysReadAndWrite) {
  // A day up to 31 is accepted for any month and runs over into the next: February 2024 has 29
  // days, so the 30th becomes 1 March. Day 32 and month 0 are refused.
  EXPECT_EQ(_day("2024-02-30"), Day(year{2024} / March / 1));
  EXPECT_EQ(_day("2024-03-05"), Day(year{2024} / March / 5));
  // The form is strict: two-digit months, hyphens in place, and ASCII digits, so the full-width
  // digits fail.
  for (const char* bad :
       {"2024-3-05", "2024-03-32", "2024-00-01", "１９９９-01-01", "20240305", ""}) {
    EXPECT_FALSE(_day(bad)) << bad;
  }
  // The year is padded to four digits, which keeps the written days in date order when sorted as
  // text.
  EXPECT_EQ(_iso(Day(year{987} / January / 2)), "0987-01-02");
}

}  // namespace
