/*
 * Reads catalogue rows from JSON text, compares their fields, and writes a row out and back in.
 * The first test runs a table of texts through the local `read` helper, which parses the document
 * and hands its root to `CatalogRow::parse`. The second fixes the exact text that `toJson` gives,
 * then feeds that text to the same helper, so writing and reading are held to each other.
 */
#include "net/party/catalog_row.hpp"

#include <gtest/gtest.h>

#include "platform/json_in.hpp"

using namespace quillet;

namespace {

// An empty result means either that the text is no JSON document or that the row was rejected; a
// case with `kept` false does not tell the two apart.
std::optional<CatalogRow> read(std::string_view text) {
  std::optional<JsonDocument> doc = JsonDocument::parse(text, 1 << 20);
  if (!doc) return std::nullopt;
  return CatalogRow::parse(doc->root());
}

}  // namespace

TEST(CatalogRow, RowsAreReadOnlyWithAPuzzleKeyAndEveryFieldIsBounded) {
  struct Case {
    std::string json;
    bool kept;
    std::string size, date, title;
    bool done;
    std::vector<std::string> feeds;
  };
  const std::string key = R"("key":"0123456789abcdef")";
  const std::string longTitle(250, 't');
  // A bad key rejects the whole row, while a bad optional field is just left empty or cut:
  // "100x1000" gives no size, and a date with a time keeps its first ten characters. Feeds are
  // limited before they are filtered: of twelve entries the first eight are looked at, and the
  // empty, blank and numeric ones among them drop out, leaving five.
  const Case cases[] = {
      {"{" + key + "}", true, "", "", "", false, {}},
      {R"({"key":"0123456789ABCDEF"})", false, "", "", "", false, {}},
      {R"({"key":"0123456789abcde"})", false, "", "", "", false, {}},
      {R"({"key":7})", false, "", "", "", false, {}},
      {"[1]", false, "", "", "", false, {}},
      {"{" + key + R"(,"size":"15x15","date":"2026-12-16","done":true})",
       true,
       "15x15",
       "2026-12-16",
       "",
       true,
       {}},
      {"{" + key + R"(,"size":"100x1000","date":"2026-12-16T10:00","done":1})",
       true,
       "",
       "2026-12-16",
       "",
       false,
       {}},
      {"{" + key + R"(,"size":" 5x7 ","date":"16.12.2026","title":")" + longTitle + "\"}",
       true,
       "5x7",
       "",
       std::string(200, 't'),
       false,
       {}},
      {"{" + key + R"(,"size":"x15","title":"  A\n  B "})", true, "", "", "A B", false, {}},
      {"{" + key + R"(,"feeds":["One",""," ",3,"Two","3","4","5","6","7","8","9"]})",
       true,
       "",
       "",
       "",
       false,
       {"One", "Two", "3", "4", "5"}},
      {"{" + key + R"(,"feeds":["a","b","c","d","e","f","g","h","i"]})",
       true,
       "",
       "",
       "",
       false,
       {"a", "b", "c", "d", "e", "f", "g", "h"}},
      {"{" + key + R"(,"feeds":"One"})", true, "", "", "", false, {}},
  };
  for (const Case& c : cases) {
    std::optional<CatalogRow> row = read(c.json);
    ASSERT_EQ(row.has_value(), c.kept) << c.json;
    // A rejected row has no fields, so dereferencing it below would be undefined.
    if (!row) continue;
    EXPECT_EQ(row->key, "0123456789abcdef");
    EXPECT_EQ(row->size, c.size) << c.json;
    EXPECT_EQ(row->date, c.date) << c.json;
    EXPECT_EQ(row->title, c.title) << c.json;
    EXPECT_EQ(row->done, c.done) << c.json;
    EXPECT_EQ(row->feeds, c.feeds) << c.json;
  }
}

TEST(CatalogRow, WrittenInTheTableOrderAndReadBack) {
  CatalogRow row{"00000000000000ff", "Title \"q\"", "Ann", "15x15", "2026-01-02", true, {}};
  // Comparing the whole text pins the order of the members, and shows that an empty feed list is
  // left out altogether.
  EXPECT_EQ(row.toJson(),
            R"({"key":"00000000000000ff","title":"Title \"q\"","author":"Ann","size":"15x15",)"
            R"("date":"2026-01-02","done":true})");
  EXPECT_EQ(read(row.toJson()), row);
  row.feeds = {"Daily", "Added by you"};
  EXPECT_NE(row.toJson().find(R"("done":true,"feeds":["Daily","Added by you"]})"),
            std::string::npos);
  EXPECT_EQ(read(row.toJson()), row);
}
