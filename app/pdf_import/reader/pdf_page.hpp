#pragma once

// The page tree of a PDF and each page's set-up: the pages to read (the first four), the
// attributes they inherit, the device space (origin at the top left of the page as shown,
// y downward, one unit per point) and the page's joined content.

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pdf_import/model/pdf_page_content.hpp"
#include "pdf_import/model/pdf_path.hpp"
#include "pdf_import/reader/pdf_value.hpp"

namespace quillet {

class PdfFile;

// A PDF matrix [a b c d e f]: (x, y) goes to (a·x + c·y + e, b·x + d·y + f).
struct PdfMatrix {
  double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
  // This matrix followed by `then`.
  PdfMatrix times(const PdfMatrix& then) const;
  bool operator==(const PdfMatrix&) const = default;
};

PdfPoint apply(const PdfMatrix& m, PdfPoint p);

// A box in device space.
struct PdfBox {
  double left = 0, top = 0, right = 0, bottom = 0;
  bool operator==(const PdfBox&) const = default;
};

// The attributes a page inherits from the nearest page-tree node that has them,
// unresolved.
struct PdfPageAttributes {
  std::optional<PdfValue> resources;
  std::optional<PdfValue> mediaBox;
  std::optional<PdfValue> cropBox;
  std::optional<PdfValue> rotate;
};

// Where a page's content starts: its device space, the initial clip, its resources and
// its content streams joined with a newline after each.
struct PdfPageStart {
  double height = 0;
  double width = 0;
  PdfMatrix base;
  PdfBox clip;
  std::shared_ptr<const PdfDict> resources;
  std::vector<std::uint8_t> content;
  // The page box's upper y and lower x in PDF space.
  double top = 0;
  double left = 0;
};

class PdfInterpreter {
 public:
  PdfInterpreter(PdfFile& file, PdfPageAttributes inherited)
      : file_(file), inherited_(std::move(inherited)) {}
  // The device space and content of one page. A content stream that cannot be decoded
  // is left out; the file's decoded-data limit (tooLarge), which counts every repeated
  // stream's copy again, and the time limit fail the read.
  PdfPageStart start(const PdfDict& page);
  // One page read: its content interpreted into glyphs, paths and images. Throws the
  // interpreter's problems (too much content, timeout, damaged fonts or colour spaces).
  PdfPage run(const PdfDict& page);

 private:
  PdfFile& file_;
  PdfPageAttributes inherited_;
};

namespace pdf_page {

inline constexpr int maxPages = 4;
inline constexpr int maxTreeDepth = 32;

// The first four pages, in document order. Throws PdfProblem noPages when the tree gives
// none.
std::vector<PdfPage> readPages(PdfFile& file);
// The same walk, giving each page's dictionary and inherited attributes.
struct PageNode {
  std::shared_ptr<const PdfDict> page;
  PdfPageAttributes attributes;
};
std::vector<PageNode> pageNodes(PdfFile& file);

}  // namespace pdf_page

}  // namespace quillet
