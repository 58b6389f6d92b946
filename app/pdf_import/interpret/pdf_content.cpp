/*
 * Runs a page's content stream as a loop of tokens: values pile up as operands until an operator
 * arrives, uses them and clears them. Loop holds what belongs to one stream, such as the path
 * being built, the text matrices and the saved states, while PdfContent holds the recorded glyphs,
 * paths, images and the token count that nested forms share. Path points go through the current
 * matrix as they are added, wait in finished_ and are recorded by a painting operator, cut to the
 * clip. A form re-enters PdfContent::run with a copy of the state, so nothing it sets reaches the
 * stream that called it.
 */
#include "pdf_import/interpret/pdf_content.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

#include "pdf_import/fonts/pdf_fonts.hpp"
#include "pdf_import/reader/pdf_file.hpp"
#include "pdf_import/reader/pdf_lexer.hpp"

namespace quillet {

namespace pdf_content {

// The family is tested before the count because a tint runs the other way from a grey: Separation
// 1 is full ink and gives 0, Separation 0 gives 1. Too few numbers for the count fall through to
// the last line, where the first number is read as a grey.
double lightness(std::span<const double> numbers, int components, std::string_view family) {
  auto clamped = [](double v) { return std::clamp(v, 0.0, 1.0); };
  if (family == "Separation" || family == "DeviceN") {
    return numbers.empty() ? 0 : 1 - clamped(numbers[0]);
  }
  if (components == 4 && numbers.size() >= 4) {
    // Here k is the share of light that black ink lets through: "0 0 0 1 k" has k = 0 and gives 0,
    // while "0 1 1 0 k" has k = 1 and gives 0.3, the same as "1 0 0 rg".
    const double k = 1 - numbers[3];
    return 0.3 * (1 - numbers[0]) * k + 0.59 * (1 - numbers[1]) * k + 0.11 * (1 - numbers[2]) * k;
  }
  if (components == 3 && numbers.size() >= 3) {
    return 0.3 * numbers[0] + 0.59 * numbers[1] + 0.11 * numbers[2];
  }
  return numbers.empty() ? 0 : clamped(numbers[0]);
}

std::size_t inlineImageEnd(std::span<const std::uint8_t> bytes, std::size_t from) {
  for (std::size_t p = from; p + 2 < bytes.size(); ++p) {
    // Bytes below 0x21 count as white space, and the byte before `from` is looked at too, so an
    // "EI" directly at `from` can match. The result is the index of the white space after "EI",
    // where the lexer goes on.
    if (bytes[p] == 'E' && bytes[p + 1] == 'I' && (p == 0 || bytes[p - 1] < 0x21) &&
        bytes[p + 2] < 0x21) {
      return p + 2;
    }
  }
  return bytes.size();
}

std::optional<std::vector<PdfPoint>> clipped(const std::vector<PdfPoint>& points,
                                             const PdfBox& clip) {
  // Starting from an inverted infinite box makes a subpath without points fail the first test
  // below, so it is dropped.
  double x0 = std::numeric_limits<double>::infinity(), y0 = x0;
  double x1 = -x0, y1 = -x0;
  for (const PdfPoint& p : points) {
    x0 = std::min(x0, p.x), y0 = std::min(y0, p.y);
    x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
  }
  if (x1 < clip.left - 0.5 || x0 > clip.right + 0.5 || y1 < clip.top - 0.5 ||
      y0 > clip.bottom + 0.5) {
    return std::nullopt;
  }
  // Only four or five points can be a rectangle, open or with the first corner repeated. Each step
  // between neighbours must then keep x or y within 0.05; a single slanted step returns the points
  // uncut.
  if (points.size() < 4 || points.size() > 5) return points;
  for (std::size_t i = 0; i + 1 < points.size(); ++i) {
    if (std::abs(points[i].x - points[i + 1].x) >= 0.05 &&
        std::abs(points[i].y - points[i + 1].y) >= 0.05) {
      return points;
    }
  }
  // A rectangle wholly inside keeps its own points and drawing order; only one that crosses the
  // clip is rebuilt, as five points from the top left. With a clip of 10 to 50 both ways, a box
  // from 0 to 30 becomes one from 10 to 30.
  if (x0 >= clip.left && x1 <= clip.right && y0 >= clip.top && y1 <= clip.bottom) return points;
  const double left = std::max(x0, clip.left), top = std::max(y0, clip.top);
  const double right = std::min(x1, clip.right), bottom = std::min(y1, clip.bottom);
  return std::vector<PdfPoint>{
      {left, top}, {right, top}, {right, bottom}, {left, bottom}, {left, top}};
}

}  // namespace pdf_content

namespace {

bool finite(PdfPoint p) {
  return std::isfinite(p.x) && std::isfinite(p.y);
}

// Shifts a matrix by tx along its own x axis: [1 0 0 1 tx 0] × m.
PdfMatrix advanced(const PdfMatrix& m, double tx) {
  return PdfMatrix{1, 0, 0, 1, tx, 0}.times(m);
}

// The state of one content stream's operator loop.
class Loop {
 public:
  // Missing resources become an empty dictionary, so resources_ can be dereferenced without a
  // test. The state is held by reference: what the stream changes is still changed for the caller
  // after run.
  Loop(PdfContent& content, PdfFile& file, std::span<const std::uint8_t> bytes,
       const std::shared_ptr<const PdfDict>& resources, PdfGraphicsState& state, int depth)
      : content_(content),
        file_(file),
        bytes_(bytes),
        resources_(resources ? resources : std::make_shared<const PdfDict>()),
        state_(state),
        depth_(depth) {}

  void run() {
    PdfLexer lexer(bytes_);
    while (true) {
      // The count lives in PdfContent, not here, so a form drawn many times uses up the same
      // allowance as the page.
      if (++content_.tokens > PdfContent::maxTokens) throw PdfProblem("tooLarge", "content");
      PdfBudget::check();
      std::optional<PdfValue> token;
      try {
        token = lexer.next();
      } catch (const PdfProblem& problem) {
        // A damaged token ends this stream; a time-out fails the read at once.
        if (problem.kind() == "timeout") throw;
        return;
      }
      if (!token) return;
      const PdfOp* op = token->op();
      if (!op) {
        // Operands past the limit are dropped while the first ones stay, so the indexes that arg
        // reads do not shift.
        if (operands_.size() < PdfContent::maxOperands) operands_.push_back(std::move(*token));
        continue;
      }
      if (op->name == "BI") {
        // The lexer must jump over the image's dictionary and data in one go, since raw image
        // bytes would otherwise be read as tokens.
        lexer.pos = pdf_content::inlineImageEnd(bytes_, lexer.pos);
        image();
      } else {
        execute(op->name);
      }
      operands_.clear();
    }
  }

 private:
  // A missing or non-numeric operand reads as 0, so an operator with too few operands still runs.
  double arg(std::size_t i) const {
    if (i >= operands_.size()) return 0;
    if (const std::int64_t* integer = operands_[i].integer()) return static_cast<double>(*integer);
    if (const double* real = operands_[i].real()) return *real;
    return 0;
  }

  PdfPoint dev(double x, double y) const { return apply(state_.ctm, {x, y}); }

  PdfMatrix matrixArgs() const { return {arg(0), arg(1), arg(2), arg(3), arg(4), arg(5)}; }

  // Handles one operator with the operands gathered before it; a name that matches no branch does
  // nothing.
  void execute(const std::string& op) {
    if (op.empty()) return;
    switch (op[0]) {
      case 'q':
        if (op == "q" && saved_.size() < PdfContent::maxSavedStates) saved_.push_back(state_);
        return;
      case 'Q':
        // A Q without a matching q leaves the state alone. As saved_ belongs to this Loop, a form
        // cannot pop a state that its caller saved.
        if (op == "Q" && !saved_.empty()) {
          state_ = std::move(saved_.back());
          saved_.pop_back();
        }
        return;
      default:
        break;
    }
    if (op == "cm") {
      // The operand matrix stands on the left, so it acts on a point before the matrix already in
      // force.
      state_.ctm = matrixArgs().times(state_.ctm);
    } else if (op == "g" || op == "G") {
      deviceColor(op == "g", "DeviceGray", 1);
    } else if (op == "rg" || op == "RG") {
      deviceColor(op == "rg", "DeviceRGB", 3);
    } else if (op == "k" || op == "K") {
      deviceColor(op == "k", "DeviceCMYK", 4);
    } else if (op == "cs" || op == "CS") {
      const PdfColorSpace space =
          content_.colorSpace(operands_.empty() ? PdfValue() : operands_[0], *resources_);
      if (op == "cs") {
        state_.fillSpace = space.family, state_.fillComponents = space.components;
        // Choosing a space sets the colour back to black until sc or scn brings numbers.
        state_.fillLightness = 0;
      } else {
        state_.strokeSpace = space.family, state_.strokeComponents = space.components;
        state_.strokeLightness = 0;
      }
    } else if (op == "sc" || op == "scn") {
      setColor(true, std::nullopt);
    } else if (op == "SC" || op == "SCN") {
      setColor(false, std::nullopt);
    } else if (op == "m") {
      // An unfinished subpath is moved to finished_ first, since emplace below would discard it.
      if (current_ && !current_->empty()) finished_.push_back(std::move(*current_));
      current_.emplace();
      addPoint(dev(arg(0), arg(1)));
    } else if (op == "l") {
      lineTo(dev(arg(0), arg(1)));
    } else if (op == "c") {
      // Only the curve's end point is kept, at operands 4 and 5 here and at 2 and 3 for v and y.
      // The control points go nowhere, so curved_ is what tells a reader that the straight steps
      // between points are not the true outline.
      curved_ = true;
      lineTo(dev(arg(4), arg(5)));
    } else if (op == "v" || op == "y") {
      curved_ = true;
      lineTo(dev(arg(2), arg(3)));
    } else if (op == "h") {
      close();
    } else if (op == "re") {
      if (current_ && !current_->empty()) finished_.push_back(std::move(*current_));
      current_.reset();
      // Every corner is transformed by itself because the matrix may turn or skew the box. "10 20
      // 30 40 re" gives (10,20), (40,20), (40,60), (10,60) and (10,20) again before the transform.
      const double x = arg(0), y = arg(1), w = arg(2), h = arg(3);
      std::vector<PdfPoint> box;
      for (const PdfPoint p : {PdfPoint{x, y}, PdfPoint{x + w, y}, PdfPoint{x + w, y + h},
                               PdfPoint{x, y + h}, PdfPoint{x, y}}) {
        const PdfPoint d = dev(p.x, p.y);
        if (finite(d)) box.push_back(d);
      }
      if (!box.empty()) finished_.push_back(std::move(box));
    } else if (op == "S") {
      paint(false, true);
    } else if (op == "s") {
      close();
      paint(false, true);
    } else if (op == "f" || op == "F" || op == "f*") {
      paint(true, false);
    } else if (op == "B" || op == "B*") {
      paint(true, true);
    } else if (op == "b" || op == "b*") {
      close();
      paint(true, true);
    } else if (op == "n") {
      // Nothing is recorded, but the call is still needed: it applies a pending clip and empties
      // the path.
      paint(false, false);
    } else if (op == "W" || op == "W*") {
      // Only noted here, because the clip takes effect after the next painting operator has
      // painted this same path.
      clipPending_ = true;
    } else if (op == "w") {
      state_.lineWidth = arg(0);
    } else if (op == "BT") {
      tm_ = tlm_ = PdfMatrix{};
    } else if (op == "Tc") {
      state_.charSpacing = arg(0);
    } else if (op == "Tw") {
      state_.wordSpacing = arg(0);
    } else if (op == "TL") {
      state_.leading = arg(0);
    } else if (op == "Ts") {
      state_.rise = arg(0);
    } else if (op == "Tz") {
      // The operand is a percentage: 50 halves the widths.
      state_.hScale = arg(0) / 100;
    } else if (op == "Tr") {
      state_.renderMode = pdf_file::truncated(arg(0)).value_or(0);
    } else if (op == "Tf") {
      setFont();
    } else if (op == "Td") {
      moveLine(arg(0), arg(1));
    } else if (op == "TD") {
      // The leading is the move down as a positive number: "0 -12 TD" stores 12, and a later T*
      // moves by -12 again.
      state_.leading = -arg(1);
      moveLine(arg(0), arg(1));
    } else if (op == "Tm") {
      tm_ = tlm_ = matrixArgs();
    } else if (op == "T*") {
      moveLine(0, -state_.leading);
    } else if (op == "Tj") {
      showOperand(0);
    } else if (op == "'") {
      moveLine(0, -state_.leading);
      showOperand(0);
    } else if (op == "\"") {
      // The operands are word spacing, character spacing and string, in that order; both spacings
      // stay set for later text.
      state_.wordSpacing = arg(0);
      state_.charSpacing = arg(1);
      moveLine(0, -state_.leading);
      showOperand(2);
    } else if (op == "TJ") {
      showArray();
    } else if (op == "Do") {
      xObject();
    }
  }

  // The space and count are stored before setColor runs, so later sc or scn operators are read in
  // this space.
  void deviceColor(bool fill, const char* family, int components) {
    (fill ? state_.fillSpace : state_.strokeSpace) = family;
    (fill ? state_.fillComponents : state_.strokeComponents) = components;
    setColor(fill, family);
  }

  // Names among the operands are passed over, so a pattern given by name alone has no numbers and
  // leaves the lightness as it was.
  void setColor(bool fill, std::optional<std::string> family) {
    std::vector<double> numbers;
    for (const PdfValue& operand : operands_) {
      if (const std::int64_t* integer = operand.integer()) {
        numbers.push_back(static_cast<double>(*integer));
      } else if (const double* real = operand.real()) {
        numbers.push_back(*real);
      }
    }
    if (numbers.empty()) return;
    const std::string& space = family ? *family : fill ? state_.fillSpace : state_.strokeSpace;
    // Three or more numbers decide the count themselves; the stored count matters only for one or
    // two. Two numbers in DeviceRGB keep the count 3, and lightness then falls back to the first
    // number.
    const int components = numbers.size() >= 4   ? 4
                           : numbers.size() == 3 ? 3
                           : fill                ? state_.fillComponents
                                                 : state_.strokeComponents;
    (fill ? state_.fillLightness : state_.strokeLightness) =
        pdf_content::lightness(numbers, components, space);
  }

  // Needs current_ to be set; callers create it first.
  void addPoint(PdfPoint p) {
    // A point that is not finite cannot be placed; it is left out.
    if (finite(p)) current_->push_back(p);
  }

  void lineTo(PdfPoint p) {
    if (!current_) current_.emplace();
    addPoint(p);
  }

  // Repeats the first point at the end and leaves the subpath current, so finished_ receives it
  // later through paint, m or re.
  void close() {
    if (current_ && !current_->empty()) current_->push_back(current_->front());
  }

  // Ends the path for all painting operators. The order matters: subpaths are cut to the old clip
  // and recorded first, then a pending clip is applied, and only then is finished_ cleared, since
  // both steps read it.
  void paint(bool fill, bool stroke) {
    if (current_ && !current_->empty()) finished_.push_back(std::move(*current_));
    current_.reset();
    if ((fill || stroke) && !finished_.empty() && content_.paths.size() < PdfContent::maxPaths) {
      PdfPath path;
      for (const std::vector<PdfPoint>& subpath : finished_) {
        PdfBudget::check();
        if (!state_.clip) {
          path.subpaths.push_back(subpath);
        } else if (auto kept = pdf_content::clipped(subpath, *state_.clip)) {
          path.subpaths.push_back(std::move(*kept));
        }
      }
      // A path whose subpaths all fell outside the clip leaves no entry. One that is filled and
      // stroked is a single entry with both lightness values.
      if (!path.subpaths.empty()) {
        path.curved = curved_;
        if (fill) path.fill = state_.fillLightness;
        if (stroke) path.stroke = state_.strokeLightness;
        content_.paths.push_back(std::move(path));
      }
    }
    if (clipPending_) {
      // The new clip is the box around all the path's points, whatever its shape, intersected with
      // the old one. It can therefore only shrink until Q restores a saved state: 0 to 100 met by
      // 40 to 200 leaves 40 to 100. A path without points changes nothing.
      double x0 = std::numeric_limits<double>::infinity(), y0 = x0;
      double x1 = -x0, y1 = -x0;
      bool any = false;
      for (const auto& subpath : finished_) {
        for (const PdfPoint& p : subpath) {
          any = true;
          x0 = std::min(x0, p.x), y0 = std::min(y0, p.y);
          x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
        }
      }
      if (any && std::isfinite(x0)) {
        PdfBox box{x0, y0, x1, y1};
        if (state_.clip) {
          box = {std::max(x0, state_.clip->left), std::max(y0, state_.clip->top),
                 std::min(x1, state_.clip->right), std::min(y1, state_.clip->bottom)};
        }
        state_.clip = box;
      }
    }
    clipPending_ = false;
    finished_.clear();
    curved_ = false;
  }

  // The move starts from the line matrix, not from tm_, which showing text has pushed along; each
  // line thus starts relative to the start of the one before.
  void moveLine(double tx, double ty) {
    tlm_ = PdfMatrix{1, 0, 0, 1, tx, ty}.times(tlm_);
    tm_ = tlm_;
  }

  // A name that cannot be found keeps the previous font, while the size is set in either case.
  void setFont() {
    if (const PdfValue* entry = resources_->find("Font")) {
      const std::shared_ptr<const PdfDict> fonts = file_.dict(*entry);
      if (fonts && !operands_.empty()) {
        if (const PdfName* name = operands_[0].name()) {
          if (const PdfValue* value = fonts->find(name->name)) {
            state_.font = PdfFont::of(file_, *value);
          }
        }
      }
    }
    state_.fontSize = arg(1);
  }

  void showOperand(std::size_t i) {
    if (i < operands_.size()) {
      if (const PdfString* string = operands_[i].string()) showText(string->bytes);
    }
  }

  void showArray() {
    if (operands_.empty()) return;
    const PdfArray* items = operands_[0].array();
    if (!items) return;
    for (const PdfValue& item : *items) {
      PdfBudget::check();
      if (const PdfString* string = item.string()) {
        showText(string->bytes);
      } else if (item.integer() || item.real()) {
        const double n = item.integer() ? static_cast<double>(*item.integer()) : *item.real();
        // Numbers are thousandths of the font size and are subtracted: -250 at size 12 and full
        // horizontal scale moves 3 units forward, 250 moves 3 back.
        tm_ = advanced(tm_, -n / 1000 * state_.fontSize * state_.hScale);
      }
    }
  }

  // Without a font nothing is shown and tm_ does not move, as there are no widths to advance by.
  void showText(std::span<const std::uint8_t> bytes) {
    const PdfFont* font = state_.font.get();
    if (!font) return;
    for (const std::uint32_t code : font->codes(bytes)) {
      PdfBudget::check();
      const double w0 = font->width(code) * font->scale;
      // The advance is the scaled width plus spacing: width 0.5 at size 12 with character spacing
      // 1 gives 7, and a horizontal scale of 0.5 makes it 3.5 when applied below. Word spacing is
      // added only for code 32 of a one-byte font.
      double a = w0 * state_.fontSize + state_.charSpacing;
      if (!font->twoByte && code == 32) a += state_.wordSpacing;
      const PdfMatrix m = tm_.times(state_.ctm);
      // This is the point (0, rise) taken through the text matrix and then the current matrix.
      const double x = state_.rise * m.c + m.e;
      const double y = state_.rise * m.d + m.f;
      const std::optional<PdfBox>& clip = state_.clip;
      const bool clippedOut = clip && (x < clip->left - 0.5 || x > clip->right + 0.5 ||
                                       y < clip->top - 0.5 || y > clip->bottom + 0.5);
      // Modes 3 and 7 paint nothing, so their glyphs are not recorded.
      if (state_.renderMode != 3 && state_.renderMode != 7 && !clippedOut &&
          content_.glyphs.size() < PdfContent::maxGlyphs) {
        PdfGlyph glyph;
        glyph.x = x;
        glyph.y = y;
        // The absolute value keeps right from falling below x when the text is mirrored. Only the
        // x share of the width counts, so text turned by 90 degrees has right equal to x.
        glyph.right = x + std::abs(w0 * state_.fontSize * state_.hScale * m.a);
        // The font size is scaled by the length of the transformed y axis: size 12 under a matrix
        // that doubles everything gives 24.
        glyph.size = std::abs(state_.fontSize) * std::hypot(m.c, m.d);
        glyph.bold = font->bold;
        // A glyph that cannot be placed is left out.
        if (std::isfinite(glyph.x) && std::isfinite(glyph.y) && std::isfinite(glyph.right) &&
            std::isfinite(glyph.size)) {
          glyph.text = font->text(code);
          content_.glyphs.push_back(std::move(glyph));
        }
      }
      // The advance is made for hidden, clipped and surplus glyphs as well, or the text after them
      // would land too far left.
      tm_ = advanced(tm_, a * state_.hScale);
    }
  }

  void image() {
    if (content_.images.size() < PdfContent::maxImages) content_.images.emplace_back();
  }

  // Draws the named object: an image is only counted, a form is interpreted as a nested stream,
  // and a failed lookup or any other subtype is passed over.
  void xObject() {
    const PdfValue* entry = resources_->find("XObject");
    const std::shared_ptr<const PdfDict> xobjects = entry ? file_.dict(*entry) : nullptr;
    if (!xobjects || operands_.empty() || !operands_[0].name()) return;
    const PdfValue* value = xobjects->find(operands_[0].name()->name);
    if (!value) return;
    const PdfValue object = file_.resolve(*value);
    const PdfStream* stream = object.stream();
    if (!stream) return;
    std::string subtype;
    if (const PdfValue* type = stream->dict->find("Subtype")) {
      const PdfValue resolved = file_.resolve(*type);
      if (const PdfName* name = resolved.name()) subtype = name->name;
    }
    if (subtype == "Image") {
      image();
      return;
    }
    if (subtype != "Form") return;
    PdfMatrix matrix;
    if (const PdfValue* matrixValue = stream->dict->find("Matrix")) {
      if (const std::shared_ptr<const PdfArray> items = file_.array(*matrixValue);
          items && items->size() == 6) {
        double v[6];
        for (int i = 0; i < 6; ++i) v[i] = file_.number((*items)[i]).value_or(0);
        matrix = {v[0], v[1], v[2], v[3], v[4], v[5]};
      }
    }
    PdfGraphicsState formState = state_;
    // The form's matrix acts first, then the caller's, and only in the copied state.
    formState.ctm = matrix.times(state_.ctm);
    std::shared_ptr<const std::vector<std::uint8_t>> data;
    try {
      // Only the decoding is inside the try block; a problem raised while the form is interpreted
      // goes on to the caller.
      data = file_.streamData(*stream);
    } catch (const PdfProblem& problem) {
      // A form that cannot be decoded is skipped; the read's time-out is not swallowed.
      if (problem.kind() == "timeout") throw;
      return;
    }
    std::shared_ptr<const PdfDict> formResources;
    if (const PdfValue* own = stream->dict->find("Resources")) formResources = file_.dict(*own);
    // A form without its own resources uses those of the stream that draws it. The raised depth is
    // what ends a form that draws itself.
    content_.run(*data, formResources ? formResources : resources_, formState, depth_ + 1);
  }

  PdfContent& content_;
  PdfFile& file_;
  std::span<const std::uint8_t> bytes_;
  std::shared_ptr<const PdfDict> resources_;
  PdfGraphicsState& state_;
  int depth_;
  // Values seen since the last operator.
  std::vector<PdfValue> operands_;
  std::vector<PdfGraphicsState> saved_;
  // Completed subpaths of the path under construction, already in device space, so a later cm does
  // not move them.
  std::vector<std::vector<PdfPoint>> finished_;
  // The subpath still being drawn; none before the first m or l and after re or a painting
  // operator.
  std::optional<std::vector<PdfPoint>> current_;
  bool curved_ = false;
  bool clipPending_ = false;
  // Where the next glyph goes; tlm_ below keeps the start of the line.
  PdfMatrix tm_;
  PdfMatrix tlm_;
};

}  // namespace

void PdfContent::run(std::span<const std::uint8_t> bytes,
                     const std::shared_ptr<const PdfDict>& resources, PdfGraphicsState& state,
                     int depth) {
  // The page is depth 0, so eight levels of forms are read and deeper ones are skipped without a
  // problem.
  if (depth > maxFormDepth) return;
  Loop(*this, file_, bytes, resources, state, depth).run();
}

// Follows names through the resources until a device family or an array decides the result.
// Anything missing or unknown counts as a one-component grey.
PdfColorSpace PdfContent::colorSpace(const PdfValue& start, const PdfDict& resources) {
  std::set<std::string> seen;
  PdfValue value = start;
  while (true) {
    PdfBudget::check();
    if (const PdfName* name = value.name()) {
      const std::string& n = name->name;
      if (n == "DeviceGray" || n == "G" || n == "CalGray") return {"DeviceGray", 1};
      if (n == "DeviceRGB" || n == "RGB" || n == "CalRGB") return {"DeviceRGB", 3};
      if (n == "DeviceCMYK" || n == "CMYK") return {"DeviceCMYK", 4};
      if (n == "Pattern") return {"Pattern", 0};
      const PdfValue* spacesValue = resources.find("ColorSpace");
      const std::shared_ptr<const PdfDict> spaces =
          spacesValue ? file_.dict(*spacesValue) : nullptr;
      const PdfValue* entry = spaces ? spaces->find(n) : nullptr;
      if (!entry) return {"DeviceGray", 1};
      PdfValue next = file_.resolve(*entry);
      // An entry that names itself counts as grey, and this test must come before the cycle test,
      // which would throw on the next round.
      if (next.isNull() || (next.name() && next.name()->name == n)) return {"DeviceGray", 1};
      // A chain of names that comes back to one met before can never end.
      if (!seen.insert(n).second) throw PdfProblem("damaged", "colour space");
      // n refers into value, so it has to be stored in seen before this assignment replaces it.
      value = std::move(next);
      continue;
    }
    if (const PdfArray* items = value.array(); items && !items->empty()) {
      const PdfValue first = file_.resolve(items->front());
      if (first.isNull()) return {"DeviceGray", 1};
      const PdfName* family = first.name();
      if (!family) throw PdfProblem("damaged", "colour space");
      const std::string& f = family->name;
      if (f == "ICCBased") {
        // Three components are assumed when the profile or its N cannot be read.
        long long n = 3;
        if (items->size() > 1) {
          const PdfValue profile = file_.resolve((*items)[1]);
          if (const PdfStream* stream = profile.stream()) {
            if (const PdfValue* count = stream->dict->find("N")) {
              if (const std::optional<double> number = file_.number(*count)) {
                n = pdf_file::truncated(*number).value_or(3);
              }
            }
          }
        }
        if (n == 1) return {"DeviceGray", 1};
        if (n == 4) return {"DeviceCMYK", 4};
        // Other counts keep their number under the RGB family, so N = 2 gives DeviceRGB with 2.
        // The clamp keeps the value within the range of int.
        return {"DeviceRGB", static_cast<int>(std::clamp(n, -1000LL, 1000LL))};
      }
      if (f == "Separation") return {"Separation", 1};
      // One component is enough here, as lightness reads only the first tint of this family.
      if (f == "DeviceN") return {"DeviceN", 1};
      if (f == "Indexed") return {"DeviceGray", 1};
      if (f == "CalRGB" || f == "Lab") return {"DeviceRGB", 3};
      return {"DeviceGray", 1};
    }
    return {"DeviceGray", 1};
  }
}

}  // namespace quillet
