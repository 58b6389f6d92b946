/*
 * Pins down the decisions behind the browse listing with no window or server: which titles a typed
 * search matches, whether an item counts as saved, what the end of its row shows, and what is said
 * after a download. The search and message tests run tables of cases through the browse_items
 * functions under SCOPED_TRACE, so a failure names its row.
 */
#include "sources/browse/browse_items.hpp"

#include <gtest/gtest.h>

#include "formats/unofficial_formats.hpp"
#include "l10n/app_localizations.hpp"
#include "l10n/l10n.hpp"
#include "puzzle/read_problem.hpp"

namespace quillet {
namespace {

// The default link is only a filler for the search cases, which look at titles alone; the library
// cases pass links of their own.
FeedItem item(std::string title, std::vector<std::string> links = {"https://x/1.puz"}) {
  FeedItem out;
  out.title = std::move(title);
  out.links = std::move(links);
  return out;
}

TEST(BrowseSearch, TrimmedLowerCasedTitleSearchInFeedOrder) {
  const std::vector<FeedItem> items = {item("Monday Mini"), item(""), item("ÉTÉ Special"),
                                       item("mini marathon"), item("Tuesday")};
  struct Case {
    // `want` holds positions in the unfiltered list, in feed order: "day" is found in "Monday
    // Mini" (0) and "Tuesday" (4). The empty title at 1 matches only an empty query.
    std::string typed;
    std::string query;
    std::vector<std::size_t> want;
  } cases[] = {
      {"", "", {0, 1, 2, 3, 4}}, {"   ", "", {0, 1, 2, 3, 4}}, {"  MINI ", "mini", {0, 3}},
      {"\tété", "été", {2}},     {"untitled", "untitled", {}}, {"day", "day", {0, 4}},
      {"xyz", "xyz", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    const std::string q = browse_items::query(c.typed);
    EXPECT_EQ(q, c.query);
    EXPECT_EQ(browse_items::matching(items, q), c.want);
  }
}

TEST(BrowseInLibrary, EveryLinkMustBeSaved) {
  const std::set<std::string> saved = {"a", "b"};
  EXPECT_TRUE(browse_items::inLibrary(item("x", {"a"}), saved));
  EXPECT_TRUE(browse_items::inLibrary(item("x", {"a", "b"}), saved));
  EXPECT_FALSE(browse_items::inLibrary(item("x", {"a", "c"}), saved));
  // An item without links is not in the library, though "every link is saved" would hold for an
  // empty list.
  EXPECT_FALSE(browse_items::inLibrary(item("x", {}), saved));
  EXPECT_FALSE(browse_items::inLibrary(item("x", {"a"}), {}));

  using browse_items::ItemEnd;
  // Busy wins over saved, so a running download shows even on an item already in the library.
  EXPECT_EQ(browse_items::itemEnd(true, true), ItemEnd::busy);
  EXPECT_EQ(browse_items::itemEnd(true, false), ItemEnd::busy);
  EXPECT_EQ(browse_items::itemEnd(false, true), ItemEnd::inLibrary);
  EXPECT_EQ(browse_items::itemEnd(false, false), ItemEnd::get);
}

TEST(BrowseDownloadMessage, ByTheFirstSkip) {
  const AppLocalizations& m = L10n::current();
  const std::string unreadable = "That puzzle couldn't be read.";
  const std::string notOut = "That puzzle's answers aren't out yet. Try again once they are.";
  struct Case {
    const char* what;
    std::vector<SkipReason> skips;
    std::optional<std::string> want;
  };
  const std::vector<Case> cases = {
      {"nothing skipped", {}, std::nullopt},
      {"answers not out (reason)", {Why::answersNotOut}, notOut},
      {"answers not out (problem)", {ReadProblem(Why::answersNotOut)}, notOut},
      {"answers not out after another skip",
       {Why::notCrosswordFile, Why::answersNotOut},
       unreadable},
      {"unreadable, then answers not out",
       {ReadProblem(Why::notCrosswordFile), Why::answersNotOut},
       unreadable},
      {"unreadable", {Why::notCrosswordFile}, unreadable},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ImportResult result;
    // One puzzle is counted as added in each case, so a skip is reported even when something else
    // came in.
    result.added = 1;
    for (const SkipReason& reason : c.skips) result.skip("x", reason);
    EXPECT_EQ(browse_items::downloadMessage(m, result), c.want);
  }
}

}  // namespace
}  // namespace quillet
