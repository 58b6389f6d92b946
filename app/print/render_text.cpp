// Text for the printed page: wrapping to a width, the constructor's note as labelled
// lines, and the page of its own that a long note gets.

#include <algorithm>
#include <vector>

#include "l10n/l10n.hpp"
#include "platform/text.hpp"
#include "print/render.hpp"
#include "puzzle/puz_file.hpp"

namespace quillet {

namespace {

bool isSpace(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000 || c == 0xFEFF;
}

bool isLineBreak(char32_t c) {
  return c == '\n' || c == '\r';
}

// The pieces of `text` between runs of characters for which `separator` holds.
template <typename Pred>
std::vector<std::string> splitRuns(std::string_view text, Pred separator) {
  std::vector<std::string> pieces;
  std::string piece;
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t start = pos;
    const char32_t c = text::nextCodePoint(text, pos);
    if (separator(c)) {
      if (!piece.empty()) pieces.push_back(std::move(piece));
      piece.clear();
    } else {
      piece.append(text.substr(start, pos - start));
    }
  }
  if (!piece.empty()) pieces.push_back(std::move(piece));
  return pieces;
}

std::string joinWords(const std::vector<std::string>& words) {
  std::string out;
  for (const std::string& w : words) {
    if (!out.empty()) out += ' ';
    out += w;
  }
  return out;
}

// The byte offsets just past each code point of `word` (the last is its size).
std::vector<std::size_t> codePointEnds(std::string_view word) {
  std::vector<std::size_t> ends;
  for (std::size_t pos = 0; pos < word.size();) {
    text::nextCodePoint(word, pos);
    ends.push_back(pos);
  }
  return ends;
}

// The break points of a word: just after each "-" or "/" that is neither its first nor
// its last character, as byte offsets, longest first.
std::vector<std::size_t> breaks(std::string_view word) {
  const std::vector<std::size_t> ends = codePointEnds(word);
  std::vector<std::size_t> out;
  for (std::size_t i = ends.size() - 1; i-- > 1;) {
    const char c = word[ends[i] - 1];
    if (ends[i] - ends[i - 1] == 1 && (c == '-' || c == '/')) out.push_back(ends[i]);
  }
  return out;
}

}  // namespace

std::vector<std::string> render::wrapText(const std::function<double(std::string_view)>& measure,
                                          std::string_view text, double maxWidth) {
  const auto fits = [&](std::string_view s) { return measure(s) <= maxWidth; };
  std::vector<std::string> lines;
  std::string line;
  for (std::string word : splitRuns(text, isSpace)) {
    std::string candidate = line.empty() ? word : line + ' ' + word;
    if (fits(candidate)) {
      line = std::move(candidate);
      continue;
    }
    if (!line.empty()) {
      bool finished = false;
      for (std::size_t at : breaks(word)) {
        std::string withPiece = line + ' ' + word.substr(0, at);
        if (fits(withPiece)) {
          lines.push_back(std::move(withPiece));
          word.erase(0, at);
          finished = true;
          break;
        }
      }
      if (!finished) lines.push_back(line);
      line.clear();
    }
    for (;;) {
      const std::vector<std::size_t> ends = codePointEnds(word);
      if (ends.size() < 2 || fits(word)) break;
      std::size_t cut = 0;
      bool hyphen = false;
      for (std::size_t at : breaks(word)) {
        if (fits(std::string_view(word).substr(0, at))) {
          cut = at;
          break;
        }
      }
      if (cut == 0) {
        hyphen = true;
        // The longest prefix of at least 2 and at most all but one characters that
        // fits with a hyphen; else the first character alone.
        cut = ends[0];
        for (std::size_t n = ends.size() - 1; n >= 2; --n) {
          if (fits(word.substr(0, ends[n - 1]) + '-')) {
            cut = ends[n - 1];
            break;
          }
        }
      }
      lines.push_back(word.substr(0, cut) + (hyphen ? "-" : ""));
      word.erase(0, cut);
    }
    line = std::move(word);
  }
  if (!line.empty() || lines.empty()) lines.push_back(std::move(line));
  return lines;
}

bool render::wordsFit(const std::function<double(std::string_view)>& measure, std::string_view text,
                      double maxWidth) {
  for (const std::string& word : splitRuns(text, isSpace)) {
    // The pieces between the word's break points, each of which a line may end with.
    std::vector<std::size_t> cuts = breaks(word);
    std::reverse(cuts.begin(), cuts.end());
    cuts.push_back(word.size());
    std::size_t from = 0;
    for (std::size_t at : cuts) {
      if (measure(std::string_view(word).substr(from, at - from)) > maxWidth) return false;
      from = at;
    }
  }
  return true;
}

std::vector<NoteLine> render::_noteLines(std::string_view notes, double size, double width,
                                         bool labeled, const Measure& measure,
                                         const AppLocalizations& messages) {
  const std::string label = labeled ? messages.printNoteLabel() + " " : std::string();
  const double labelWidth = label.empty() ? 0 : measure(PrintFont::bold, label, size);
  const auto regular = [&](std::string_view s) { return measure(PrintFont::regular, s, size); };

  std::vector<NoteLine> out;
  std::size_t paragraph = 0;
  for (const std::string& raw : splitRuns(notes, isLineBreak)) {
    const std::string text = joinWords(splitRuns(raw, isSpace));
    if (text.empty()) continue;
    const double firstWidth = paragraph == 0 ? width - labelWidth : width;
    const std::string first = wrapText(regular, text, firstWidth).front();
    NoteLine head{.text = first};
    if (paragraph == 0) {
      if (labeled) {
        head.label = joinWords(splitRuns(label, isSpace));
        head.indent = labelWidth;
      }
    } else {
      head.gap = 0.45 * size;
    }
    out.push_back(std::move(head));
    // The rest of the paragraph after its first line, wrapped to the full width.
    std::string_view rest = std::string_view(text).substr(std::min(first.size(), text.size()));
    // A word cut with a hyphen leaves the hyphen in the first line only.
    if (!first.empty() && first.back() == '-' && !text.starts_with(first)) {
      rest = std::string_view(text).substr(first.size() - 1);
    }
    const std::string restText = joinWords(splitRuns(rest, isSpace));
    if (!restText.empty()) {
      for (std::string& l : wrapText(regular, restText, width)) {
        out.push_back(NoteLine{.text = std::move(l)});
      }
    }
    ++paragraph;
  }
  return out;
}

PrintPage render::_notePage(const PuzFile& puz, double width, double height, const Measure& measure,
                            const AppLocalizations& messages) {
  PrintPage page;
  const std::string title = puz.title().empty() ? messages.solverUntitled() : puz.title();
  const auto bold16 = [&](std::string_view s) { return measure(PrintFont::bold, s, 16); };
  const std::vector<std::string> titleLines = wrapText(bold16, title, width - 72);
  for (std::size_t i = 0; i < titleLines.size(); ++i) {
    page.push_back(DrawText{PrintFont::bold, 16, titleLines[i], 36, 52 + 18.0 * i});
  }
  const double b = 52 + 18.0 * titleLines.size();
  page.push_back(DrawText{PrintFont::bold, 12, messages.printConstructorsNote(), 36, b + 6,
                          print_color::secondary});

  double s = 12;
  std::vector<NoteLine> lines;
  for (;;) {
    lines = _noteLines(puz.notes(), s, width - 72, false, measure, messages);
    double total = 0;
    for (const NoteLine& l : lines) total += l.gap + 1.35 * s;
    if (b + 14 + total <= height - 36 || s <= 7) break;
    s -= 0.5;
  }
  double y = b + 14;
  for (NoteLine& l : lines) {
    y += l.gap + 1.35 * s;
    page.push_back(DrawText{PrintFont::regular, s, std::move(l.text), 36, y});
  }
  return page;
}

}  // namespace quillet
