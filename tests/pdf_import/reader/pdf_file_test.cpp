/*
 * Checks how PdfFile turns raw bytes into numbered objects, one merged trailer and decoded
 * streams. Inputs are built in memory, with PdfBuilder or as plain text, and objects are found by
 * their "12 0 obj" headers even where no cross-reference table exists. After parse, resolve gives
 * an object and streamData its decoded bytes. A damaged or absent object reads as null, while a
 * file that breaks a limit or can't be read at all raises a problem, which pdfProblemOf turns into
 * text, or "none" if nothing was raised.
 */
#include "pdf_import/reader/pdf_file.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/hostile_pdfs.hpp"
#include "support/pdf_builder.hpp"

namespace quillet {
namespace {

using testing_support::bytesOf;
using testing_support::deflated;
using testing_support::describe;
using testing_support::PdfBuilder;
using testing_support::pdfProblemOf;
using testing_support::textOf;

std::unique_ptr<PdfFile> parsed(const std::vector<std::uint8_t>& bytes) {
  return PdfFile::parse(bytes);
}

// Looks the object up with generation 0 and gives its text form; an absent or damaged object comes
// out as "null".
std::string objectText(PdfFile& file, std::int64_t num) {
  return describe(file.resolve(PdfValue(PdfRef{num, 0})));
}

// The file padded with comment lines to exactly `size` bytes.
std::vector<std::uint8_t> paddedTo(std::vector<std::uint8_t> bytes, std::size_t size) {
  // A percent sign starts a PDF comment that lasts to the end of the line, so the filler adds size
  // but no objects. The input must be at least two bytes shorter than the wanted size, or the
  // resize would cut into it.
  bytes.push_back('%');
  bytes.resize(size - 1, 'x');
  bytes.push_back('\n');
  return bytes;
}

TEST(PdfFileParse, RefusesWhatIsNoReadablePdf) {
  const std::vector<std::uint8_t> small = PdfBuilder::document(1);
  // The problem is the kind, a colon and a detail that may be empty. The five bytes "%PDF-" have
  // to lie within the first 1024: at 1019 they end exactly there, at 1020 they pass it by one. An
  // Encrypt entry of null counts as no entry.
  struct Case {
    std::string name;
    std::vector<std::uint8_t> bytes;
    std::string problem;
  } cases[] = {
      {"plain", small, "none"},
      {"20 MiB", paddedTo(small, PdfFile::maxFileBytes), "none"},
      {"20 MiB and a byte", paddedTo(small, PdfFile::maxFileBytes + 1), "tooLarge:"},
      {"marker at 500", bytesOf(std::string(500, ' ') + textOf(small)), "none"},
      {"marker at 1019", bytesOf(std::string(1019, ' ') + textOf(small)), "none"},
      {"marker at 1020", bytesOf(std::string(1020, ' ') + textOf(small)), "notPdf:"},
      {"no marker", bytesOf("1 0 obj << >> endobj"), "notPdf:"},
      {"encrypted",
       PdfBuilder()
           .object(1, "<< /Type /Catalog >>")
           .trailer("<< /Root 1 0 R /Encrypt 5 0 R >>")
           .bytes(),
       "encrypted:"},
      {"Encrypt null",
       PdfBuilder()
           .object(1, "<< /Type /Catalog >>")
           .trailer("<< /Root 1 0 R /Encrypt null >>")
           .bytes(),
       "none"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pdfProblemOf([&] { parsed(c.bytes); }), c.problem) << c.name;
  }
}

TEST(PdfFileParse, FindsObjectHeadersByTheirShapeAndWhatPrecedesThem) {
  // A header may follow white space, which in PDF includes the NUL byte, or a closing delimiter,
  // but not a letter or an opening parenthesis. After "obj" a name may start at once, while a
  // letter or underscore makes it another word. Leading zeros are dropped, so 0000012 is object
  // 12, and a generation of six digits is refused.
  struct Case {
    std::string text;  // after the file header line
    bool found;
  } cases[] = {
      {" 12 0 obj (x) endobj", true},
      {"\n12 0 obj (x) endobj", true},
      {std::string("\0", 1) + "12 0 obj (x) endobj", true},
      {">12 0 obj (x) endobj", true},
      {"\r\n12  00\t\nobj (x) endobj", true},
      {"a12 0 obj (x) endobj", false},
      {"(12 0 obj (x) endobj", false},
      {" 12 0 objx (x) endobj", false},
      {" 12 0 obj_ (x) endobj", false},
      {" 12 0 obj/Name", true},
      {" 12 123456 obj (x)", false},
      {" 0000012 0 obj (x)", true},
  };
  for (const Case& c : cases) {
    const auto file = parsed(bytesOf("%PDF-1.4\n" + c.text));
    EXPECT_EQ(file->offsetOf(12).has_value(), c.found) << c.text;
  }
  // Eight digits match only from the second, which a digit precedes.
  const auto file = parsed(bytesOf("%PDF-1.4\n12345678 0 obj (x) endobj"));
  EXPECT_TRUE(file->offsetOrder().empty());
}

TEST(PdfFileParse, LaterDefinitionsAndTrailersWin) {
  // Trailers are merged key by key, not replaced whole: Root survives from the first because the
  // second names only Info, and the dictionary of the cross-reference stream then raises Size from
  // 3 to 10.
  const auto file = parsed(PdfBuilder()
                               .object(5, "(first)")
                               .object(1, "<< /Type /Catalog /Which (one) >>")
                               .trailer("<< /Root 1 0 R /Info (old) /Size 3 >>")
                               .object(5, "(second)")
                               .trailer("<< /Info (new) >>")
                               .stream(9, "/Type /XRef /Size 10", "")
                               .bytes());
  EXPECT_EQ(objectText(*file, 5), "(second)");
  EXPECT_EQ(describe(*file->trailer().find("Info")), "(new)");
  EXPECT_EQ(describe(*file->trailer().find("Size")), "10");  // the xref stream's
  EXPECT_EQ(describe(*file->trailer().find("Root")), "1 0 R");
  // The first number's place stays where it first appeared.
  EXPECT_EQ(file->offsetOrder(), (std::vector<std::int64_t>{5, 1, 9}));
}

TEST(PdfFileParse, FindsTheCatalogWhenNoTrailerNamesARoot) {
  // Two catalogs are present; the first, which has the page tree, becomes Root, and it is entered
  // as a reference, not as a copy of the dictionary.
  const auto file = parsed(PdfBuilder()
                               .object(3, "<< /Type /Pages /Kids [] >>")
                               .object(4, "<< /Type /Catalog /Pages 3 0 R >>")
                               .object(6, "<< /Type /Catalog >>")
                               .bytes());
  EXPECT_EQ(describe(*file->trailer().find("Root")), "4 0 R");
}

// Both entries are pasted in as raw text, so a case can also give a negative number, a real or a
// string.
std::vector<std::uint8_t> objectStreamFile(const std::string& nEntry, const std::string& first) {
  // The body opens with pairs of object number and offset, eight bytes in all, and offsets count
  // from /First. With /First 8, object 7 at offset 0 starts right after the pairs.
  const std::string body = "7 0 8 9 (packed seven) (packed eight)";
  return PdfBuilder()
      .stream(20, "/Type /ObjStm /N " + nEntry + " /First " + first, body)
      .object(8, "(plain eight)")
      .object(1, "<< /Type /Catalog /Seven 7 0 R >>")
      .trailer("<< /Root 1 0 R >>")
      .bytes();
}

TEST(PdfFileObjects, ReadsPackedObjectsWhenTheStreamIsUsable) {
  // A count that is negative, a real or 100001, or a /First that is negative, past the data or no
  // number, makes the whole stream unusable, and object 7 is then null. Object 8 also stands in
  // the file as a plain object, and that one wins in each case.
  struct Case {
    std::string n;
    std::string first;
    std::string seven;
    std::string eight;
  } cases[] = {
      {"2", "8", "(packed seven)", "(plain eight)"}, {"1", "8", "(packed seven)", "(plain eight)"},
      {"100001", "8", "null", "(plain eight)"},      {"-1", "8", "null", "(plain eight)"},
      {"2.0", "8", "null", "(plain eight)"},         {"2", "-8", "null", "(plain eight)"},
      {"2", "8000", "null", "(plain eight)"},        {"2", "(x)", "null", "(plain eight)"},
  };
  for (const Case& c : cases) {
    const auto file = parsed(objectStreamFile(c.n, c.first));
    EXPECT_EQ(objectText(*file, 7), c.seven) << c.n << " " << c.first;
    EXPECT_EQ(objectText(*file, 8), c.eight) << c.n << " " << c.first;
  }
  // A negative or huge offset in the stream's header gives none.
  for (std::string header : {"7 -3", "7 9223372036854775807", "7 (x)"}) {
    // The spaces put "(v)" behind byte 30, so a reader that accepted -3 would start at byte 27 and
    // still reach it; null shows the offset was refused. The second header holds the largest
    // 64-bit signed integer, to which 30 can't be added without overflow.
    const auto file = parsed(
        PdfBuilder()
            .stream(20, "/Type /ObjStm /N 1 /First 30", header + std::string(30, ' ') + "(v)")
            .bytes());
    EXPECT_EQ(objectText(*file, 7), "null") << header;
  }
}

TEST(PdfFileObjects, FindsStreamEndsByLengthOrByTheNextEndstream) {
  // /Length counts only if "endstream" follows the data it measures. A length of 2 in "abcdef"
  // stops before "cdef", so the end is searched for instead, and the line break before "endstream"
  // is left out of the data. The last case names the very object being read as its length, which
  // must not recurse.
  struct Case {
    std::string name;
    std::string object;
    std::string data;
  } cases[] = {
      {"length", "<< /Length 5 >>\nstream\nab\ncd\nendstream", "ab\ncd"},
      {"length with CR LF", "<< /Length 3 >>stream\r\nabc\r\nendstream", "abc"},
      {"wrong length", "<< /Length 100 >>\nstream\nabcdef\r\nendstream", "abcdef"},
      {"short length", "<< /Length 2 >>\nstream\nabcdef\nendstream", "abcdef"},
      {"negative length", "<< /Length -1 >>\nstream\nabc\nendstream", "abc"},
      {"indirect length", "<< /Length 30 0 R >>\nstream\nabcd\nendstream", "abcd"},
      {"no length", "<<>>\nstream\nxyz\rendstream", "xyz"},
      {"own number as length", "<< /Length 5 0 R >>\nstream\nabc\nendstream", "abc"},
  };
  for (const Case& c : cases) {
    // Object 30 is in each file, though only the indirect length refers to it.
    const auto file = parsed(PdfBuilder().object(5, c.object).object(30, "4").bytes());
    const PdfValue value = file->resolve(PdfValue(PdfRef{5, 0}));
    ASSERT_TRUE(value.stream()) << c.name;
    EXPECT_EQ(textOf(value.stream()->raw), c.data) << c.name;
  }
  // No "endstream" anywhere: the data runs to the end of the file.
  const auto file = parsed(bytesOf("%PDF-1.4\n5 0 obj << >> stream\nrest of file"));
  EXPECT_EQ(textOf(file->resolve(PdfValue(PdfRef{5, 0})).stream()->raw), "rest of file");
}

TEST(PdfFileObjects, ResolvesReferencesWithoutLooping) {
  const auto file = parsed(PdfBuilder()
                               .object(3, "<< /Self 3 0 R /Four 4 0 R /Name /N >>")
                               .object(4, "4")
                               .object(5, "6 0 R")
                               .object(10, "11 0 R")
                               .object(11, "10 0 R")
                               .object(12, "<< /Loop [12 0 R] >>")
                               .object(13, "[1 2 (x)")
                               .bytes());
  const PdfValue three = file->resolve(PdfValue(PdfRef{3, 0}));
  ASSERT_TRUE(three.dict());
  // Equal pointers show that the reference leads back to the dictionary already read, not to a
  // second copy.
  EXPECT_EQ(file->dict(*three.dict()->find("Self")).get(), three.dict());
  EXPECT_EQ(file->number(*three.dict()->find("Four")), 4.0);
  EXPECT_FALSE(file->number(*three.dict()->find("Name")));
  EXPECT_FALSE(file->array(*three.dict()->find("Four")));
  EXPECT_EQ(objectText(*file, 5), "6");  // a body "6 0 R" reads as the integer 6
  EXPECT_EQ(objectText(*file, 10), "11");
  EXPECT_EQ(objectText(*file, 77), "null");
  EXPECT_EQ(objectText(*file, 13), "null");  // damaged
  // Object 12 contains itself. Both lookups end because a container keeps its references as
  // references until one of them is resolved.
  ASSERT_TRUE(file->dict(PdfValue(PdfRef{12, 0})));
  EXPECT_TRUE(file->array(*file->dict(PdfValue(PdfRef{12, 0}))->find("Loop")));
}

TEST(PdfFileObjects, CountsDistinctObjectsUpToTheLimit) {
  auto many = [](int count) {
    std::string text = "%PDF-1.4\n";
    text.reserve(count * 16);
    for (int i = 1; i <= count; ++i) text += std::to_string(i) + " 0 obj 1 endobj\n";
    // Repeating a number does not count twice.
    text += "5 0 obj 2 endobj\n";
    return bytesOf(text);
  };
  // With the repeated 5 the text has 100,001 headers but only 100,000 different numbers, which is
  // just allowed.
  EXPECT_EQ(pdfProblemOf([&] { parsed(many(100000)); }), "none");
  EXPECT_EQ(pdfProblemOf([&] { parsed(many(100001)); }), "tooLarge:objects");
}

TEST(PdfFileStreams, DecodesFilterChainsOnceAndCountsTheTotal) {
  // ASCII85 of deflate of PNG rows (Up filter) of 5 bytes.
  const std::vector<std::uint8_t> rows = {2, 1, 2, 3, 4, 5, 2, 1, 1, 1, 1, 1};
  const std::vector<std::uint8_t> flate = deflated(rows);
  std::string a85;
  {
    // Base-85 groups of four bytes, the last one short.
    for (std::size_t i = 0; i < flate.size(); i += 4) {
      std::uint32_t value = 0;
      const std::size_t n = std::min<std::size_t>(4, flate.size() - i);
      // Bytes missing from a short last group count as 0, which keeps the bytes that are there in
      // the high places.
      for (std::size_t k = 0; k < 4; ++k) value = value * 256 + (k < n ? flate[i + k] : 0);
      char group[5];
      // Digits come out lowest first, so the group is filled from its end.
      for (int k = 4; k >= 0; --k) {
        group[k] = static_cast<char>('!' + value % 85);
        value /= 85;
      }
      // A group of n bytes is written as n + 1 characters: five for a full group, three for a last
      // group of two bytes. The decoder learns the length of the data from this.
      a85.append(group, n + 1);
    }
    a85 += "~>";
  }
  const std::string plain = "plain words";
  // The parameters line up with the filters by position, hence the null for ASCII85. Image data
  // under DCTDecode is handed out still encoded, after any filter before it has been undone. The
  // short names Fl, AHx and LZW work like the long ones, and the 7, which is no filter name, is
  // passed over.
  const auto file =
      parsed(PdfBuilder()
                 .stream(1,
                         "/Filter [/ASCII85Decode /FlateDecode] /DecodeParms [null << /Predictor "
                         "12 /Columns 5 >>]",
                         a85)
                 .stream(2, "/Filter /DCTDecode", "\xFF\xD8jpeg")
                 .stream(3, "/Filter [/FlateDecode /DCTDecode]", textOf(deflated(bytesOf(plain))))
                 .stream(4, "/Filter /Fl", textOf(deflated(bytesOf(plain), false)))
                 .stream(5, "/Filter [/AHx 7]", "41 42")
                 .stream(6, "/Filter /LZW /DecodeParms << /EarlyChange 0 >>",
                         "\x80\x0B\x60\x50\x22\x0C\x0C\x85\x01")
                 .bytes());
  // Each call asks streamData again and copies the bytes, so calling it twice for one stream tests
  // the cache.
  auto data = [&](int num) {
    return *file->streamData(*file->resolve(PdfValue(PdfRef{num, 0})).stream());
  };
  EXPECT_EQ(data(1), (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 2, 3, 4, 5, 6}));
  EXPECT_EQ(textOf(data(2)), "\xFF\xD8jpeg");
  EXPECT_EQ(textOf(data(3)), plain);
  EXPECT_EQ(textOf(data(4)), plain);
  EXPECT_EQ(textOf(data(5)), "AB");
  const std::size_t total = file->decodedTotal();
  data(3);
  EXPECT_EQ(file->decodedTotal(), total);  // cached, not counted again
}

TEST(PdfFileStreams, RefusesMoreThan64MiBDecodedInAll) {
  const std::vector<std::uint8_t> sixteen(16 * 1024 * 1024, 'z');
  const std::vector<std::uint8_t> packed = deflated(sixteen);
  PdfBuilder pdf;
  for (int i = 1; i <= 4; ++i) pdf.stream(i, "/Filter /FlateDecode", packed);
  // Four times 16 MiB is exactly 64 MiB, which is allowed, so this single byte has to be read last
  // to pass the limit. It has no filter, which shows that unfiltered data counts too.
  pdf.stream(5, "", "1");
  const auto file = parsed(pdf.bytes());
  for (int i = 1; i <= 4; ++i) {
    file->streamData(*file->resolve(PdfValue(PdfRef{i, 0})).stream());
  }
  EXPECT_EQ(file->decodedTotal(), 64u * 1024 * 1024);
  EXPECT_EQ(pdfProblemOf([&] {
              file->streamData(*file->resolve(PdfValue(PdfRef{5, 0})).stream());
            }),
            "tooLarge:streams");
}

TEST(PdfFileHostile, EndsPromptlyWithAProblemOrAResult) {
  // Many streams and no "endstream": one index of stream ends keeps this linear.
  {
    std::string text = "%PDF-1.4\n";
    // Stopping at 19 MiB keeps the file under the 20 MiB limit. Each of the roughly 19,000 lengths
    // points past the end of the file, so each stream falls back to the search for "endstream"; a
    // fresh scan for each would take quadratic time.
    for (int i = 1; text.size() < 19 * 1024 * 1024; ++i) {
      text += std::to_string(i) + " 0 obj << /Length 999999999 >> stream\n" +
              std::string(1000, 'd') + "\n";
    }
    // The budget is set through static calls and stays on until stopped. The next block depends on
    // running without one, so stop has to follow even if a problem was raised, which pdfProblemOf
    // makes sure of by catching it.
    PdfBudget::start(std::chrono::seconds(10));
    EXPECT_EQ(pdfProblemOf([&] { parsed(bytesOf(text)); }), "none");
    PdfBudget::stop();
  }
  // Every header opens a string that runs to the end of the file: each object's read
  // would lex and copy the rest of the file. Without any time limit, the bytes lexed for
  // objects end it at twice the file's size.
  {
    const std::vector<std::uint8_t> bytes = testing_support::overlappingStrings(50000);
    EXPECT_EQ(pdfProblemOf([&] { parsed(bytes); }), "tooLarge:objects");
  }
  // A file's own objects, however many, are lexed once each and stay far below the cap.
  {
    testing_support::PdfBuilder pdf;
    const std::string big = "(" + std::string(1 << 20, 's') + ")";
    // Eighteen strings of 1 MiB stay under the file size limit, and reading each once adds up to
    // about the file's size, half of what the cap allows.
    for (int num = 5; num < 23; ++num) pdf.object(num, big);
    std::unique_ptr<PdfFile> file;
    EXPECT_EQ(pdfProblemOf([&] { file = parsed(pdf.page("<< >>", "")); }), "none");
  }
  // Each stream's length is the next stream, 20,000 deep: the lengths are followed only so
  // far, and every stream still ends at its own "endstream".
  {
    const std::vector<std::uint8_t> bytes =
        testing_support::hostilePdf("chain of 20,000 stream lengths");
    // Declared outside the lambda so that the parsed file outlives it; it stays null if parsing
    // raised a problem, hence the ASSERT before it is used.
    std::unique_ptr<PdfFile> file;
    PdfBudget::start(std::chrono::seconds(10));
    EXPECT_EQ(pdfProblemOf([&] { file = parsed(bytes); }), "none");
    PdfBudget::stop();
    ASSERT_TRUE(file);
    // The chain runs from object 5 to 20004, and these are samples from its start, middle and end.
    // Each must hold just "x", however deep its length lies.
    for (std::int64_t num : {5, 36, 37, 38, 10000, 20004}) {
      const PdfValue value = file->resolve(PdfValue(PdfRef{num, 0}));
      ASSERT_TRUE(value.stream()) << num;
      EXPECT_EQ(textOf(value.stream()->raw), "x") << num;
    }
  }
}

}  // namespace
}  // namespace quillet
