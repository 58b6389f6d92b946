// Picked files on their way into the library: printable PDFs go to the PDF import first,
// strict only when every pick is a PDF; the rest, followed by the PDFs it hands back, go
// through one run of the import runner.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "sources/add/add_puzzles_model.hpp"
#include "support/loop_support.hpp"
#include "support/puz_builder.hpp"
#include "support/state_folder.hpp"

using namespace quillet;
using testing_support::awaitTask;
namespace fs = std::filesystem;

namespace {

// A source in memory that notes its name in `asked` when the import asks for its size.
ImportSource memory(const std::string& name, std::vector<std::uint8_t> bytes,
                    std::shared_ptr<std::vector<std::string>> asked) {
  auto content = std::make_shared<std::vector<std::uint8_t>>(std::move(bytes));
  ImportSource source;
  source.name = name;
  source.size = [content, asked, name]() -> Task<std::uint64_t> {
    asked->push_back(name);
    co_return content->size();
  };
  source.read = [content]() -> Task<std::vector<std::uint8_t>> { co_return *content; };
  return source;
}

std::vector<std::uint8_t> puz(const std::string& title) {
  quillet::testing::RawPuz p;
  p.solution = "CATO.EWED";
  p.title = title;
  p.author = "Ann";
  p.clues = {"Pet", "Bovine", "Colour", "Married"};
  return quillet::testing::buildPuz(p);
}

class OwnFilesTest : public testing_support::StateFolderTest {};

TEST_F(OwnFilesTest, PdfsGoToThePdfImportFirstAndTheRestInOneRun) {
  struct Case {
    std::string what;
    std::vector<std::string> picked;
    std::vector<std::string> handedBack;  // PDFs the PDF import did not take
    std::optional<bool> strict;           // none: the PDF import is not asked
    std::vector<std::string> imported;    // none asked of the runner when empty
  } cases[] = {
      {"only PDFs, all read as puzzles", {"a.pdf", "b.PDF"}, {}, true, {}},
      {"only PDFs, one handed back", {"a.pdf", "b.PDF"}, {"b.PDF"}, true, {"b.PDF"}},
      {"a PDF and a puzzle", {"a.pdf", "c.puz"}, {"a.pdf"}, false, {"c.puz", "a.pdf"}},
      {"no PDF", {"c.puz", "x.pdf.zip"}, {}, std::nullopt, {"c.puz", "x.pdf.zip"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path library = dir / c.what;
    fs::create_directories(library);
    auto asked = std::make_shared<std::vector<std::string>>();
    std::vector<ImportSource> sources;
    for (const std::string& name : c.picked) sources.push_back(memory(name, puz(name), asked));

    std::vector<bool> strictness;
    add_puzzles::ImportPdfs importPdfs = [&](std::vector<ImportSource> pdfs,
                                             bool strict) -> Task<std::vector<ImportSource>> {
      strictness.push_back(strict);
      std::vector<ImportSource> back;
      for (ImportSource& source : pdfs) {
        if (std::find(c.handedBack.begin(), c.handedBack.end(), source.name) !=
            c.handedBack.end()) {
          back.push_back(std::move(source));
        }
      }
      co_return back;
    };
    std::vector<std::string> labels;
    std::vector<ImportResult> results;
    add_puzzles::RunImport runImport = [&](std::string label, ImportRun job) -> Task<void> {
      labels.push_back(label);
      std::optional<ImportResult> result = co_await job(library.string(), {}, std::nullopt);
      if (result) results.push_back(*result);
    };
    awaitTask(add_puzzles::importPicked(std::move(sources), runImport, importPdfs));

    if (c.strict) {
      EXPECT_EQ(strictness, std::vector<bool>{*c.strict});
    } else {
      EXPECT_TRUE(strictness.empty());
    }
    if (c.imported.empty()) {
      EXPECT_TRUE(labels.empty());
      continue;
    }
    EXPECT_EQ(labels, std::vector<std::string>{"Adding puzzles…"});
    ASSERT_EQ(results.size(), 1u);
    // The runner's job imports exactly these sources, in this order.
    EXPECT_EQ(*asked, c.imported);
    EXPECT_EQ(results[0].added + results[0].duplicates + static_cast<int>(results[0].skips.size()),
              static_cast<int>(c.imported.size()));
  }
}

}  // namespace
