#include "pdf_import/worker/pdf_import_io.hpp"

#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/hostile_pdfs.hpp"
#include "support/loop_support.hpp"
#include "support/pdf_builder.hpp"

namespace quillet {
namespace {

using testing_support::awaitTask;
using testing_support::bytesOf;
using testing_support::PdfBuilder;

const std::filesystem::path realReader = QUILLET_PDF_READER_PROGRAM;

// Processes whose parent is this one, zombies included.
int childCount() {
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!stat || !std::getline(stat, line)) continue;
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    long parent = 0;
    if (std::sscanf(line.c_str() + close + 1, " %c %ld", &state, &parent) == 2 &&
        parent == static_cast<long>(getpid())) {
      ++count;
    }
  }
  return count;
}

class PdfReaderProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ =
        std::filesystem::temp_directory_path() / ("quillet-pdf-fakes-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder_);
    baseline_ = childCount();
  }
  void TearDown() override {
    // Every read ends and reaps its process before it completes.
    EXPECT_EQ(childCount(), baseline_);
    std::filesystem::remove_all(folder_);
  }

  // A reader program that runs `script` (sh).
  std::filesystem::path fake(const std::string& name, const std::string& script) {
    const std::filesystem::path path = folder_ / name;
    std::ofstream(path) << "#!/bin/sh\n" << script << "\n";
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    return path;
  }

  // The outcome of one read: "read" or the problem's kind and detail. While it waits, a
  // timer on the main loop keeps ticking.
  std::string outcome(std::vector<std::uint8_t> bytes, std::chrono::milliseconds limit,
                      const std::filesystem::path& program) {
    int ticks = 0;
    const guint timer = g_timeout_add(
        50,
        [](gpointer data) -> gboolean {
          ++*static_cast<int*>(data);
          return G_SOURCE_CONTINUE;
        },
        &ticks);
    std::string result;
    try {
      awaitTask(pdf_import_io::readPdfSafely(std::move(bytes), limit, program),
                std::chrono::seconds(60));
      result = "read";
    } catch (const PdfProblem& problem) {
      result = problem.kind() + ":" + problem.detail();
    }
    g_source_remove(timer);
    ticksSeen_ = ticks;
    return result;
  }

  std::filesystem::path folder_;
  int baseline_ = 0;
  int ticksSeen_ = 0;
};

TEST_F(PdfReaderProcess, TheReaderProgramAnswersWithItsResultOrProblem) {
  struct Case {
    std::string name;
    std::vector<std::uint8_t> bytes;
    std::string outcome;
  } cases[] = {
      // Pages without text or pictures: there is nothing to read a crossword from.
      {"blank pages", PdfBuilder::document(2), "unknownLayout:"},
      {"no pdf", bytesOf("just text"), "notPdf:"},
      {"encrypted",
       PdfBuilder()
           .object(1, "<< /Type /Catalog >>")
           .trailer("<< /Root 1 0 R /Encrypt 2 0 R >>")
           .bytes(),
       "encrypted:"},
      {"no pages", PdfBuilder().object(1, "<< /Type /Catalog >>").bytes(), "noPages:"},
      {"nesting", bytesOf("%PDF-1.4\n1 0 obj " + std::string(70, '[') + "1"), "noPages:"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(outcome(c.bytes, std::chrono::seconds(10), realReader), c.outcome) << c.name;
  }
}

TEST_F(PdfReaderProcess, AHostileFileEndsWithTheReadersCapOrTimeout) {
  // Every header opens a string that runs to the end of the file: the bytes lexed for its
  // objects pass the reader's cap, unless the time limit comes first.
  const std::vector<std::uint8_t> pdf = testing_support::overlappingStrings(50000);
  EXPECT_EQ(outcome(pdf, std::chrono::seconds(10), realReader), "tooLarge:objects");
  EXPECT_EQ(outcome(pdf, std::chrono::milliseconds(1), realReader), "timeout:");
}

TEST_F(PdfReaderProcess, HostileFilesEndWithTheReadersProblems) {
  // Each ends with a problem of its own under the program's own 10 s limit, even on a slow,
  // loaded machine under the sanitizers; those that can only end by the clock are held to
  // the time limit in their own tests and in the benchmark. The font tables and the
  // overlapping objects end by the reader's caps only after lexing megabytes, which the
  // sanitizers can stretch past the limit: their problems are checked in process, without
  // a clock, and their time in the benchmark.
  struct Case {
    const char* name;
    std::string outcome;
  } cases[] = {
      {"nesting 65 deep", "unknownLayout:"},
      {"content nesting 65 deep", "unknownLayout:"},
      {"reference cycle", "unknownLayout:"},
      {"page tree cycle", "unknownLayout:"},
      {"flate bomb", "tooLarge:"},
      {"LZW bomb", "tooLarge:"},
      {"run-length bomb", "tooLarge:"},
      {"predictor bomb", "tooLarge:"},
      {"flate bombs past 64 MiB in all", "unknownLayout:"},
      {"flate bombs past 64 MiB in the page's contents", "tooLarge:streams"},
      {"one 15 MiB stream 100 times in the page's contents", "tooLarge:streams"},
      {"chain of 20,000 stream lengths", "unknownLayout:"},
      {"100,001 objects", "tooLarge:objects"},
      {"20 MiB of streams without endstream", "noPages:"},
  };
  for (const Case& c : cases) {
    const std::vector<std::uint8_t> pdf = testing_support::hostilePdf(c.name);
    ASSERT_FALSE(pdf.empty()) << c.name;
    EXPECT_EQ(outcome(pdf, std::chrono::seconds(10), realReader), c.outcome) << c.name;
  }
}

TEST_F(PdfReaderProcess, FakeReadersEndInAProblem) {
  struct Case {
    std::string name;
    std::string script;
    std::string outcome;
  } cases[] = {
      {"hangs", "exec sleep 60", "timeout:"},
      {"hangs after reading", "cat > /dev/null; exec sleep 60", "timeout:"},
      {"exits silently", "exit 0", "damaged:reader stopped"},
      {"crashes", "kill -SEGV $$", "damaged:reader stopped"},
      {"garbage", "echo 'not json at all'", "damaged:reader stopped"},
      {"endless output", "exec cat /dev/zero", "damaged:reader stopped"},
      {"unknown kind", R"(echo '{"problem":{"kind":"evil","detail":"x"}}')",
       "damaged:reader stopped"},
      {"a problem", R"(echo '{"problem":{"kind":"scan","detail":"no grid"}}')", "scan:no grid"},
      {"a read", R"(echo '{"read":{"puzzle":null,"solutions":[],"dateText":"May 5, 2024"}}')",
       "read"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(
        outcome(PdfBuilder::document(1), std::chrono::milliseconds(300), fake("reader", c.script)),
        c.outcome)
        << c.name;
  }
  // The main loop went on while a reader hung.
  outcome({}, std::chrono::milliseconds(300), fake("reader", "exec sleep 60"));
  EXPECT_GT(ticksSeen_, 5);
}

TEST_F(PdfReaderProcess, NoProgramIsAProblemOfItsOwn) {
  const std::string result =
      outcome(PdfBuilder::document(1), std::chrono::seconds(1), folder_ / "no-such-reader");
  EXPECT_EQ(result.rfind("damaged:no reader process could be started", 0), 0u) << result;
}

TEST(PdfReaderProgram, IsFoundNextToTheRunningProgram) {
  const std::optional<std::filesystem::path> program = pdf_import_io::readerProgram();
  ASSERT_TRUE(program);
  EXPECT_EQ(program->filename(), "quillet-pdf-reader");
  EXPECT_EQ(program->parent_path(), std::filesystem::read_symlink("/proc/self/exe").parent_path());
}

}  // namespace
}  // namespace quillet
