// The catalogue generator refuses every faulty table with the file and line of the fault.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace quillet {
namespace {

namespace fs = std::filesystem;

// These fourteen locales each need a full table. The overlay en_GB is absent, and so is fr_CA: the
// last test of this fixture expects success without either.
const char* const kRequired[] = {"en", "da", "de", "es",    "fi",    "fr", "it",
                                 "nb", "nl", "pl", "pt_BR", "pt_PT", "ru", "sv"};

// Gives a test its own scratch tree, with the tables under "tables" and the generated code under
// "out", and runs the real Python script on it in a child process. The tests therefore see just
// what a build would see: an exit status, printed messages and files.
class GeneratorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps parallel runs of the test binary apart, and the test name separates
    // tests within one run. Repeated calls inside one test yield the same path again.
    root_ = fs::temp_directory_path() /
            ("gen_messages_" + std::to_string(::getpid()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clearing the tree first is what lets a test call SetUp again for a fresh start. Without it a
    // file such as de/shell_b.msg from one case would still be there in the next and add a second
    // fault.
    fs::remove_all(root_);
    // A valid table set: one getter and one plural in every required locale.
    for (const char* loc : kRequired) {
      std::string text = std::string(loc) == "en"
                             ? "greeting = \"Hello\"\ncount(int count) = \"{count, plural, one{1 "
                               "puzzle} other{{count} puzzles}}\"\n"
                             : "greeting = \"Hej\"\ncount = \"{count, plural, one{{count} x} "
                               "other{{count} y}}\"\n";
      write(loc, "shell_a.msg", text);
    }
  }
  void TearDown() override { fs::remove_all(root_); }

  // Replaces the whole file, as the stream truncates on opening, so a case that rewrites
  // shell_a.msg must supply both keys again. The locale folder is made on demand, which is how the
  // unknown folder xx comes into being. Binary mode keeps the line ends as given.
  void write(const std::string& locale, const std::string& file, const std::string& text) {
    fs::create_directories(root_ / "tables" / locale);
    std::ofstream(root_ / "tables" / locale / file, std::ios::binary) << text;
  }

  // Runs the generator; returns its exit status and puts its messages in `output`.
  int run(std::string& output) {
    // The script is found from the fixtures directory, two levels up: /src/tests/fixtures leads to
    // /src/tools/gen_messages.py. Moving the fixtures to another depth breaks this path.
    const fs::path generator =
        fs::path(QUILLET_FIXTURES_DIR).parent_path().parent_path() / "tools" / "gen_messages.py";
    // Single quotes keep a path with spaces in one piece for the shell. The redirection folds
    // standard error into the pipe, because popen hands over standard output alone.
    const std::string command = "python3 '" + generator.string() + "' '" +
                                (root_ / "tables").string() + "' '" + (root_ / "out").string() +
                                "' 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    // Here `output` stays untouched. A caller that expects a refusal sees a nonzero result but
    // still fails, as it finds no message in the empty text.
    if (!pipe) return -1;
    // A line longer than 511 characters arrives in several pieces, which the loop joins again.
    char buf[512];
    output.clear();
    while (std::fgets(buf, sizeof buf, pipe)) output += buf;
    // On POSIX this is a wait status and not the bare exit code, so on Linux an exit code of 1
    // comes back as 256. Compare it with zero and nothing else.
    return ::pclose(pipe);
  }

  // Set by SetUp and removed with its contents by TearDown.
  fs::path root_;
};

TEST_F(GeneratorTest, ValidTablesGenerateTheCatalogue) {
  // An overlay may leave keys out: this table has no count, and the run must still succeed.
  write("en_GB", "shell_a.msg", "greeting = \"Hello there\"\n");
  std::string out;
  // Stops here on failure, as the checks below would only report missing output; the generator's
  // own words are printed instead.
  ASSERT_EQ(run(out), 0) << out;
  std::ifstream header(root_ / "out" / "l10n" / "app_localizations.hpp");
  // The extra parentheses around the first argument are needed; without them the line declares a
  // function.
  const std::string text((std::istreambuf_iterator<char>(header)),
                         std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("std::string greeting() const;"), std::string::npos);
  // An int in the table becomes long long in the generated getter.
  EXPECT_NE(text.find("std::string count(long long count) const;"), std::string::npos);
  // The overlay class derives from the class of its base language, so a getter it lacks is
  // inherited.
  EXPECT_NE(text.find("class AppLocalizationsEnGb : public AppLocalizationsEn"), std::string::npos);
  EXPECT_TRUE(fs::exists(root_ / "out" / "app_localizations.cpp"));
}

TEST_F(GeneratorTest, RefusesFaultyTablesWithFileAndLine) {
  struct Case {
    const char* name;
    const char* locale;
    const char* file;
    const char* text;
    // Looked up anywhere in the output, so the path before it does not matter. For the unknown
    // folder it names the folder alone, without a line.
    const char* where;    // expected "file:line" suffix
    const char* message;  // expected part of the message
  };
  // A case puts one fault into the valid set. A key missing in da is reported at the en line that
  // defines it. The plural cases turn on which numbers share a form: French one covers 0 and 1, so
  // "1 grille" would be shown for 0, and Russian one covers 21 and 31 as well, so a zero form does
  // not rescue its literal 1.
  const Case cases[] = {
      {"missing in one locale", "da", "shell_a.msg", "greeting = \"Hej\"\n", "en/shell_a.msg:2",
       "no text in da"},
      {"key en lacks", "de", "shell_b.msg", "stray = \"x\"\n", "de/shell_b.msg:1", "not in en"},
      {"duplicate key", "es", "shell_b.msg", "greeting = \"Hola\"\n", "es/shell_b.msg:1",
       "duplicate key"},
      {"unknown placeholder", "fi", "shell_a.msg",
       "greeting = \"Hei {name}\"\ncount = \"{count, plural, one{{count} a} other{{count} b}}\"\n",
       "fi/shell_a.msg:1", "unknown placeholder {name}"},
      {"plural without other", "it", "shell_a.msg",
       "greeting = \"Ciao\"\ncount = \"{count, plural, one{{count} a}}\"\n", "it/shell_a.msg:2",
       "no 'other' case"},
      {"category the locale lacks", "de", "shell_a.msg",
       "greeting = \"Hallo\"\ncount = \"{count, plural, one{1 a} few{{count} b} other{{count} "
       "c}}\"\n",
       "de/shell_a.msg:2", "no plural form 'few'"},
      {"malformed line", "nb", "shell_a.msg",
       "greeting: Hei\ncount = \"{count, plural, one{1 a} other{{count} b}}\"\n",
       "nb/shell_a.msg:1", "malformed line"},
      {"unclosed quote", "nl", "shell_a.msg",
       "greeting = \"Hoi\ncount = \"{count, plural, one{1 a} other{{count} b}}\"\n",
       "nl/shell_a.msg:1", "no closing double quote"},
      {"signature outside en", "sv", "shell_a.msg",
       "greeting = \"Hej\"\ncount(int count) = \"{count, plural, one{1 a} other{{count} b}}\"\n",
       "sv/shell_a.msg:2", "only en files carry a signature"},
      {"unbalanced brace", "pl", "shell_a.msg",
       "greeting = \"Cześć }\"\ncount = \"{count, plural, one{1 a} few{{count} b} many{{count} c} "
       "other{{count} d}}\"\n",
       "pl/shell_a.msg:1", "unmatched '}'"},
      {"literal 1 where 0 takes the one form", "fr", "shell_a.msg",
       "greeting = \"Salut\"\ncount = \"{count, plural, one{1 grille} other{{count} grilles}}\"\n",
       "fr/shell_a.msg:2", "literal 1"},
      {"literal 1 in a Russian one form", "ru", "shell_a.msg",
       "greeting = \"Привет\"\ncount = \"{count, plural, zero{нет} one{1 кроссворд} few{{count} b} "
       "many{{count} c} other{{count} d}}\"\n",
       "ru/shell_a.msg:2", "21, 31"},
      {"count dropped where 21 takes the one form", "ru", "shell_a.msg",
       "greeting = \"Привет\"\ncount = \"{count, plural, one{кроссворд} few{{count} b} "
       "many{{count} "
       "c} other{{count} d}}\"\n",
       "ru/shell_a.msg:2", "drops the count"},
      {"count dropped where 0 takes the one form", "fr", "shell_a.msg",
       "greeting = \"Salut\"\ncount = \"{count, plural, one{ta grille} other{tes {count} "
       "grilles}}\"\n",
       "fr/shell_a.msg:2", "drops the count"},
      {"unknown escape", "pt_BR", "shell_a.msg",
       "greeting = \"Olá\\t\"\ncount = \"{count, plural, one{{count} a} other{{count} b}}\"\n",
       "pt_BR/shell_a.msg:1", "unknown escape"},
      {"select without other", "pt_PT", "shell_a.msg",
       "greeting = \"{count, select, a{x}}\"\ncount = \"{count, plural, one{1 a} other{{count} "
       "b}}\"\n",
       "pt_PT/shell_a.msg:1", "no 'other' case"},
      {"forms out of order", "es", "shell_a.msg",
       "greeting = \"Hola\"\ncount = \"{count, plural, other{{count} b} one{1 a}}\"\n",
       "es/shell_a.msg:2", "out of order"},
      {"unknown locale folder", "xx", "shell_a.msg", "greeting = \"x\"\n", "tables/xx",
       "unknown locale folder"},
      {"unknown type", "en", "shell_b.msg", "size(long n) = \"{n}\"\n", "en/shell_b.msg:1",
       "unknown parameter type"},
      {"site as a parameter", "en", "shell_b.msg", "link(String site) = \"{site}\"\n",
       "en/shell_b.msg:1", "not a parameter name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // GoogleTest has already called this once for the test; calling it again per case brings back
    // the valid tables.
    SetUp();
    write(c.locale, c.file, c.text);
    std::string out;
    EXPECT_NE(run(out), 0);
    // A nonzero status alone could come from some other failure, such as a missing interpreter, so
    // the place and the wording are checked too.
    EXPECT_NE(out.find(std::string(c.where)), std::string::npos) << out;
    EXPECT_NE(out.find(c.message), std::string::npos) << out;
  }
}

// A zero form takes 0 away from the French one form, so a literal 1 is fine there; the Portuguese
// one form holds 1 alone, so a literal 1 is fine there without a zero form.
TEST_F(GeneratorTest, ZeroFormAllowsALiteralOneInFrench) {
  write("fr", "shell_a.msg",
        "greeting = \"Salut\"\ncount = \"{count, plural, zero{aucune} one{1 grille} other{{count} "
        "grilles}}\"\n");
  write("pt_BR", "shell_a.msg",
        "greeting = \"Olá\"\ncount = \"{count, plural, one{1 cruzadinha} other{{count} "
        "cruzadinhas}}\"\n");
  // A message that never shows the count may word its one form for any number.
  write("ru", "shell_a.msg",
        "greeting = \"Привет\"\ncount = \"{count, plural, one{Читаем PDF…} other{Читаем "
        "PDF-файлы…}}\"\n");
  std::string out;
  // One run covers the three tables written above, and the printed output tells which of them was
  // refused.
  EXPECT_EQ(run(out), 0) << out;
}

}  // namespace
}  // namespace quillet
