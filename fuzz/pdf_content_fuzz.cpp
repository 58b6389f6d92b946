// libFuzzer target for the PDF content interpreter: the input is the content of one page
// whose resources hold a simple, a two-byte and a Type3 font, named colour spaces, a form
// that invokes itself and an image. The page must come back within its caps, or the read
// must end with a PdfProblem; anything else aborts.

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "pdf_fuzz_checks.hpp"
#include "pdf_import/interpret/pdf_content.hpp"
#include "pdf_import/reader/pdf_file.hpp"
#include "pdf_import/reader/pdf_page.hpp"

using namespace quillet;
using pdf_fuzz::check;

namespace {

void object(std::string& pdf, int num, const std::string& body) {
  pdf += std::to_string(num) + " 0 obj\n" + body + "\nendobj\n";
}

void stream(std::string& pdf, int num, const std::string& entries, std::string_view data) {
  pdf += std::to_string(num) + " 0 obj\n<< " + entries + " /Length " + std::to_string(data.size()) +
         " >>\nstream\n";
  pdf += data;
  pdf += "\nendstream\nendobj\n";
}

std::vector<std::uint8_t> document(std::string_view content) {
  std::string pdf = "%PDF-1.7\n";
  object(pdf, 1, "<< /Type /Catalog /Pages 2 0 R >>");
  object(pdf, 2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 612 792] >>");
  object(
      pdf, 3,
      "<< /Type /Page /Parent 2 0 R /Contents 4 0 R /Resources << "
      "/Font << /F1 10 0 R /F2 11 0 R /F3 14 0 R >> "
      "/ColorSpace << /A /B /B /A /C [/Separation /S /DeviceGray 15 0 R] /I [/ICCBased 16 0 R] >> "
      "/XObject << /X 20 0 R /Im 21 0 R >> >> >>");
  stream(pdf, 4, "", content);
  object(pdf, 10, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  object(
      pdf, 11,
      "<< /Type /Font /Subtype /Type0 /BaseFont /F /Encoding /Identity-H /DescendantFonts [12 0 R] "
      "/ToUnicode 13 0 R >>");
  object(pdf, 12, "<< /Subtype /CIDFontType2 /W [1 [500 600] 10 20 250] /DW 900 >>");
  stream(pdf, 13, "",
         "1 begincodespacerange <0000> <FFFF> endcodespacerange "
         "1 beginbfrange <0001> <0040> <0041> endbfrange");
  object(pdf, 14, "<< /Type /Font /Subtype /Type3 /FontMatrix [0.01 0 0 0.01 0 0] >>");
  object(pdf, 15, "<< /FunctionType 2 >>");
  stream(pdf, 16, "/N 4", "icc");
  stream(pdf, 20, "/Subtype /Form", "0 0 1 1 re f /X Do /X Do");
  stream(pdf, 21, "/Subtype /Image", "x");
  pdf += "trailer\n<< /Root 1 0 R >>\n";
  return {pdf.begin(), pdf.end()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  PdfBudget::start(std::chrono::seconds(5));
  try {
    const auto file =
        PdfFile::parse(document(std::string_view(reinterpret_cast<const char*>(data), size)));
    // The document has no cross-reference table, so the reader finds its objects by their
    // headers: a content that holds a whole document of its own (objects, pages, trailer)
    // brings that document's pages instead of the one page around it.
    const std::vector<PdfPage> pages = pdf_page::readPages(*file);
    check(!pages.empty());
    for (const PdfPage& page : pages) {
      check(page.glyphs.size() <= PdfContent::maxGlyphs);
      check(page.paths.size() <= PdfContent::maxPaths);
      check(page.images.size() <= PdfContent::maxImages);
      for (const PdfGlyph& glyph : page.glyphs) {
        check(std::isfinite(glyph.x) && std::isfinite(glyph.y) && glyph.right >= glyph.x);
      }
      for (const PdfPath& path : page.paths) {
        check(!path.subpaths.empty());
        for (const auto& subpath : path.subpaths) {
          for (const PdfPoint& p : subpath) check(std::isfinite(p.x) && std::isfinite(p.y));
        }
      }
    }
  } catch (const PdfProblem&) {
  }
  PdfBudget::stop();
  return 0;
}
