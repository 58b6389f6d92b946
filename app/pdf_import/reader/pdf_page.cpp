/*
 * Finds the pages of a file and runs the content of each into glyphs, paths and images. readPages
 * first walks the page tree through pageNodes, which pairs page dictionaries with the attributes
 * they inherit, then makes one PdfInterpreter per page. Its run() calls start() to settle the box,
 * rotation, joined content and resources, and begins PdfContent with the resulting matrix and
 * clip. A problem that escapes from one page ends the whole read.
 */
#include "pdf_import/reader/pdf_page.hpp"

#include <algorithm>
#include <unordered_set>

#include "pdf_import/interpret/pdf_content.hpp"
#include "pdf_import/reader/pdf_file.hpp"

namespace quillet {

// Applies this matrix first, then m. Moving x by 10 and then scaling by 2 gives a = 2 and e = 20,
// so x = 1 maps to 22.
PdfMatrix PdfMatrix::times(const PdfMatrix& m) const {
  return {a * m.a + b * m.c, a * m.b + b * m.d,       c * m.a + d * m.c,
          c * m.b + d * m.d, e * m.a + f * m.c + m.e, e * m.b + f * m.d + m.f};
}

PdfPoint apply(const PdfMatrix& m, PdfPoint p) {
  return {m.a * p.x + m.c * p.y + m.e, m.b * p.x + m.d * p.y + m.f};
}

PdfPageStart PdfInterpreter::start(const PdfDict& page) {
  PdfPageStart out;
  // The page box: CropBox, else MediaBox, else US Letter.
  std::shared_ptr<const PdfArray> box;
  if (inherited_.cropBox) box = file_.array(*inherited_.cropBox);
  if (!box && inherited_.mediaBox) box = file_.array(*inherited_.mediaBox);
  double v[4] = {0, 0, 612, 792};
  if (box) {
    for (int i = 0; i < 4; ++i) {
      v[i] = i < static_cast<int>(box->size()) ? file_.number((*box)[i]).value_or(0) : 0;
    }
  }
  const double x0 = std::min(v[0], v[2]);
  const double x1 = std::max(v[0], v[2]);
  const double y0 = std::min(v[1], v[3]);
  const double y1 = std::max(v[1], v[3]);
  const double w = x1 - x0;
  const double h = y1 - y0;
  out.top = y1;
  out.left = x0;

  long long rotate = 0;
  if (inherited_.rotate) {
    if (std::optional<double> number = file_.number(*inherited_.rotate)) {
      rotate = pdf_file::truncated(*number).value_or(0);
    }
  }
  // Brings negative and large angles into 0 to 359: -90 becomes 270 and 450 becomes 90. An angle
  // that is no quarter turn, such as 45, takes the default case.
  rotate = ((rotate % 360) + 360) % 360;
  // Each base puts the origin at the top left of the turned page with y growing downward; 90 and
  // 270 swap width and height. For a 612 by 792 box at the origin turned by 90, the corner (0,
  // 792) lands at (792, 0), the top right.
  switch (rotate) {
    case 90:
      out.base = {0, 1, 1, 0, -y0, -x0};
      out.height = w;
      out.width = h;
      break;
    case 180:
      out.base = {-1, 0, 0, 1, x1, -y0};
      out.height = h;
      out.width = w;
      break;
    case 270:
      out.base = {0, -1, -1, 0, y1, x1};
      out.height = w;
      out.width = h;
      break;
    default:
      out.base = {1, 0, 0, -1, -x0, y1};
      out.height = h;
      out.width = w;
  }
  out.clip = {-2, -2, out.width + 2, out.height + 2};

  // The page's own contents (never inherited), joined with a newline after each stream.
  if (const PdfValue* contents = page.find("Contents")) {
    const PdfValue resolved = file_.resolve(*contents);
    PdfArray parts;
    if (const PdfArray* list = resolved.array()) {
      parts = *list;
    } else {
      parts.push_back(resolved);
    }
    // A stream is decoded and counted once, however often it is named; each further time
    // it is joined in, its copy counts toward the file's decoded data again.
    std::unordered_set<const PdfStream*> joined;
    for (const PdfValue& part : parts) {
      PdfBudget::checkTime();
      const PdfValue item = file_.resolve(part);
      const PdfStream* stream = item.stream();
      if (!stream) continue;
      try {
        const auto data = file_.streamData(*stream);
        if (!joined.insert(stream).second) file_.countDecoded(data->size());
        out.content.insert(out.content.end(), data->begin(), data->end());
        // The newline keeps the last token of one stream from running into the first token of the
        // next.
        out.content.push_back('\n');
      } catch (const PdfProblem& problem) {
        // A stream that fails with another kind of problem is left out, and the page goes on with
        // the remaining ones.
        if (problem.kind() == "tooLarge") throw;
      }
    }
  }
  if (inherited_.resources) out.resources = file_.dict(*inherited_.resources);
  if (!out.resources) out.resources = std::make_shared<const PdfDict>();
  return out;
}

PdfPage PdfInterpreter::run(const PdfDict& page) {
  const PdfPageStart start = this->start(page);
  PdfGraphicsState state;
  state.ctm = start.base;
  state.clip = start.clip;
  PdfContent content(file_);
  content.run(start.content, start.resources, state);
  PdfPage out;
  out.height = start.height;
  out.glyphs = std::move(content.glyphs);
  out.paths = std::move(content.paths);
  out.images = std::move(content.images);
  return out;
}

namespace pdf_page {

namespace {

struct Walk {
  PdfFile& file;
  std::unordered_set<const void*> visited;
  std::vector<PageNode> pages;

  void visit(const PdfValue& node, const PdfPageAttributes& inherited, int depth) {
    // Nodes past either limit are passed over without an error, so the list may hold fewer pages
    // than the file.
    if (static_cast<int>(pages.size()) >= maxPages || depth > maxTreeDepth) return;
    PdfBudget::check();
    const PdfValue resolved = file.resolve(node);
    std::shared_ptr<const PdfDict> dict = file.dict(resolved);
    if (!dict) return;
    // The same node met again (a cycle, or a kid shared by two parents) is read once.
    const void* identity = resolved.stream() ? static_cast<const void*>(resolved.stream())
                                             : static_cast<const void*>(dict.get());
    if (!visited.insert(identity).second) return;
    // Copied per node, so a node's own values reach its descendants but not its siblings. A null
    // entry does not hide the inherited value.
    PdfPageAttributes attributes = inherited;
    auto take = [&](const char* key, std::optional<PdfValue>& slot) {
      const PdfValue* value = dict->find(key);
      if (value && !value->isNull()) slot = *value;
    };
    take("Resources", attributes.resources);
    take("MediaBox", attributes.mediaBox);
    take("CropBox", attributes.cropBox);
    take("Rotate", attributes.rotate);
    const PdfValue* kidsValue = dict->find("Kids");
    std::shared_ptr<const PdfArray> kids = kidsValue ? file.array(*kidsValue) : nullptr;
    // A node counts as a page when it has no Kids array; its Type is not consulted. An empty Kids
    // array gives no page.
    if (!kids) {
      pages.push_back({dict, std::move(attributes)});
      return;
    }
    for (const PdfValue& kid : *kids) visit(kid, attributes, depth + 1);
  }
};

}  // namespace

std::vector<PageNode> pageNodes(PdfFile& file) {
  Walk walk{file, {}, {}};
  std::shared_ptr<const PdfDict> catalogue;
  // A missing Root or Pages leaves the list empty, which readPages reports as noPages.
  if (const PdfValue* root = file.trailer().find("Root")) catalogue = file.dict(*root);
  if (catalogue) {
    if (const PdfValue* pages = catalogue->find("Pages")) walk.visit(*pages, {}, 0);
  }
  return std::move(walk.pages);
}

std::vector<PdfPage> readPages(PdfFile& file) {
  std::vector<PageNode> nodes = pageNodes(file);
  if (nodes.empty()) throw PdfProblem("noPages");
  std::vector<PdfPage> pages;
  pages.reserve(nodes.size());
  for (const PageNode& node : nodes) {
    PdfInterpreter interpreter(file, node.attributes);
    pages.push_back(interpreter.run(*node.page));
  }
  return pages;
}

}  // namespace pdf_page

}  // namespace quillet
