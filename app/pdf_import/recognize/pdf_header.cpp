#include "pdf_import/recognize/pdf_header.hpp"

#include <algorithm>
#include <optional>

#include "pdf_import/model/pdf_problem.hpp"
#include "pdf_import/recognize/recognize_text.hpp"

namespace quillet::pdf_puzzle {

namespace {

using recognize_text::BoundedRegex;

// The month comes first and the year needs four digits: "Friday, May 3, 2024" matches as a whole,
// weekday included, while "3 May 2024" does not.
const BoundedRegex& dateRe() {
  static const BoundedRegex re(
      "\\b(?:(?:Mon|Tues|Wednes|Thurs|Fri|Satur|Sun)day,?\\s+)?"
      "(?:Jan(?:uary)?|Feb(?:ruary)?|Mar(?:ch)?|Apr(?:il)?|May|June?|July?|Aug(?:ust)?|Sep(?:t(?:"
      "ember)?)?|"
      "Oct(?:ober)?|Nov(?:ember)?|Dec(?:ember)?)\\.?\\s+[0-9]{1,2},?\\s+[0-9]{4}\\b",
      true);
  return re;
}

// The whole line must be the word, so a clue that merely contains "down" is no heading.
bool isHeadingWord(std::string_view text) {
  const std::string lower = recognize_text::asciiLower(text);
  return lower == "across" || lower == "down";
}

// "^\d{1,3}\s": one to three digits and white space.
bool startsWithClueNumber(std::string_view text) {
  std::size_t digits = 0;
  while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
  // The digit limit keeps a line such as "1984 Revisited" from passing as a clue, while "12 River"
  // counts as one.
  return digits >= 1 && digits <= 3 && recognize_text::startsWithSpace(text.substr(digits));
}

// `text` with the first occurrence of `part` removed.
std::string without(std::string_view text, std::string_view part) {
  std::string out(text);
  if (part.empty()) return out;
  if (const auto at = out.find(part); at != std::string::npos) out.erase(at, part.size());
  return out;
}

std::string trimmed(std::string_view s) {
  return std::string(recognize_text::trim(s));
}

// Splits at single spaces, keeping empty words.
std::vector<std::string> words(const std::string& s) {
  // Two spaces in a row give an empty word between them, so joinWords restores the original
  // spacing. Even an empty string yields one word.
  std::vector<std::string> out;
  std::size_t from = 0;
  while (true) {
    const auto at = s.find(' ', from);
    out.push_back(s.substr(from, at == std::string::npos ? std::string::npos : at - from));
    if (at == std::string::npos) break;
    from = at + 1;
  }
  return out;
}

std::string capitalised(const std::string& word) {
  if (word.empty()) return word;
  std::size_t length = 1;
  // Bytes of the form 10xxxxxx continue a UTF-8 character. Stepping over them hands upper the
  // complete first character, such as both bytes of "é", instead of a broken half.
  while (length < word.size() && (static_cast<unsigned char>(word[length]) & 0xC0) == 0x80)
    ++length;
  return recognize_text::upper(word.substr(0, length)) + word.substr(length);
}

std::string joinWords(const std::vector<std::string>& ws) {
  std::string out;
  for (std::size_t i = 0; i < ws.size(); ++i) {
    if (i > 0) out += ' ';
    out += ws[i];
  }
  return out;
}

// `text` without a final match of `re` (a pattern anchored at the end).
std::string dropSuffix(const std::string& text, const BoundedRegex& re) {
  if (auto m = re.find(text); m && text.ends_with(m->whole))
    return text.substr(0, text.size() - m->whole.size());
  return text;
}

}  // namespace

std::string findDate(std::string_view text) {
  auto m = dateRe().find(text);
  return m ? m->whole : std::string();
}

// Everything but ASCII letters and digits is dropped after lowering, so "May 3, 2024" and "MAY 3
// 2024" both become "may32024".
std::string norm(std::string_view text) {
  std::string out;
  for (char c : recognize_text::lower(text)) {
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) out += c;
  }
  return out;
}

// Recases only text that is entirely upper case and has an ASCII letter; mixed case is taken as
// deliberate and just trimmed. "THE END OF A DAY" becomes "The End of a Day", the first word being
// capitalised even when it is a small one.
std::string titleCase(std::string_view text) {
  const std::string t = trimmed(text);
  if (t != recognize_text::upper(t) || !recognize_text::hasAsciiLetter(t)) return t;
  static constexpr std::string_view small[] = {"a",  "an", "and", "as", "at",  "but", "by", "for",
                                               "in", "of", "on",  "or", "the", "to",  "up"};
  std::vector<std::string> ws = words(recognize_text::lower(t));
  for (std::size_t i = 0; i < ws.size(); ++i) {
    const bool isSmall = std::find(std::begin(small), std::end(small), ws[i]) != std::end(small);
    if (i == 0 || !isSmall) ws[i] = capitalised(ws[i]);
  }
  return joinWords(ws);
}

// Unlike titleCase, this capitalises small words too and does not trim, so callers pass trimmed
// text.
std::string nameCase(std::string_view text) {
  const std::string name(text);
  if (name != recognize_text::upper(name)) return name;
  std::vector<std::string> ws = words(recognize_text::lower(name));
  for (auto& w : ws) w = capitalised(w);
  return joinWords(ws);
}

std::vector<TextLine> headerLines(std::span<const PdfPage> pages,
                                  std::span<const std::vector<PdfGrid>> gridsPerPage, bool beside) {
  if (pages.empty()) return {};
  const PdfPage& page = pages.front();
  const std::span<const PdfGrid> grids = gridsPerPage.empty()
                                             ? std::span<const PdfGrid>()
                                             : std::span<const PdfGrid>(gridsPerPage.front());
  // Without a grid, the top 15% of the page stands in for the space above it: 118.8 units on a
  // page 792 high.
  double gridTop = 0.15 * page.height;
  if (!grids.empty()) {
    gridTop = grids.front().top();
    // Grids come larger first, so the front one need not be the highest on the page.
    for (const PdfGrid& g : grids) gridTop = std::min(gridTop, g.top());
  }
  std::vector<TextLine> lines = pdf_text::textLines(page.glyphs, 2.5);
  std::optional<double> headingCut;
  double headingSize = 0;
  for (const TextLine& line : lines) {
    if (!isHeadingWord(line.text())) continue;
    // Keeps the top of the highest heading, while the size below is that of the largest heading;
    // the two may come from different lines.
    headingCut = headingCut ? std::min(*headingCut, line.top()) : line.top();
    headingSize = std::max(headingSize, line.size());
  }
  const double cut = headingCut.value_or(gridTop);
  std::vector<TextLine> out;
  for (TextLine& line : lines) {
    const double y = line.glyphs().front().y;
    if (!beside) {
      // A line must start above both the highest grid and the highest clue heading, since clues
      // may begin higher than the grid.
      if (y < std::min(gridTop, cut)) out.push_back(std::move(line));
      continue;
    }
    if (!(y < cut)) continue;
    const double x = line.glyphs().front().x;
    // Beside a grid, header text can sit lower than the grid's top, so position alone does not
    // rule a line out. Instead, lines touching a grid's box, widened by 2 units, are dropped as
    // grid content.
    const bool overlaps = std::any_of(grids.begin(), grids.end(), [&](const PdfGrid& g) {
      return line.right() > g.left() - 2 && x < g.right() + 2 && y > g.top() - 2 &&
             line.top() < g.bottom() + 2;
    });
    if (overlaps || startsWithClueNumber(line.text())) continue;
    if (line.size() >= 0.9 * headingSize || line.text().find("\u00A9") != std::string::npos) {
      out.push_back(std::move(line));
    }
  }
  return out;
}

PdfHeader header(const std::vector<TextLine>& lines) {
  static const BoundedRegex copyrightWord("^copyright\\b", true);
  static const BoundedRegex copyrightLead("^(?:\u00A9|copyright)\\s*", true);
  static const BoundedRegex note("^(?:note|notes|hint)\\s*:\\s*(.*)$", true);
  static const BoundedRegex withEditor("^(?:by\\s+)?(.+?)\\s*/\\s*(?:edited by|ed\\.)\\s*(.+)$",
                                       true);
  static const BoundedRegex editedBy("^(.*?)\\s*\\bedited by\\s+(.+)$", true);
  static const BoundedRegex byline("^(?:an?\\s+)?(?:puzzle|crossword)?\\s*by\\s+(.+)$", true);
  static const BoundedRegex titleBy("^(.+?)\\s+by\\s+(.+)$", true);
  static const BoundedRegex setEnd("\\s+set$", true);
  static const BoundedRegex editedEnd("\\s+edited$", true);
  static const BoundedRegex editedWord("\\sedited$", true);

  PdfHeader h;
  // Points into the caller's lines, which stay unchanged while the fields are worked out.
  std::vector<const TextLine*> rest;
  for (const TextLine& line : lines) {
    PdfBudget::check();
    const std::string& t = line.text();
    if (t.find("\u00A9") != std::string::npos || copyrightWord.find(t)) {
      const auto lead = copyrightLead.find(t);
      h.copyright = lead ? t.substr(lead->whole.size()) : t;
      continue;
    }
    if (auto m = note.matches(t)) {
      h.notes = m->groups[0];
      continue;
    }
    if (h.dateText.empty()) {
      const std::string date = findDate(t);
      if (!date.empty()) {
        h.dateText = date;
        // A line with fewer than 3 characters besides the date is used up here. A longer
        // remainder, such as a title next to the date, goes on to the second pass.
        if (recognize_text::codePoints(trimmed(without(t, date))) < 3) continue;
      }
    }
    rest.push_back(&line);
  }
  // The largest text is seen first and so has first claim on the title; lines of equal size keep
  // their order.
  std::stable_sort(rest.begin(), rest.end(),
                   [](const TextLine* a, const TextLine* b) { return a->size() > b->size(); });

  std::string title;
  std::string author;
  std::string editor;
  double titleSize = 0;
  struct Byline {
    std::string name;
    double size;
  };
  std::vector<Byline> bylines;
  for (const TextLine* line : rest) {
    PdfBudget::check();
    const std::string c =
        h.dateText.empty() ? line->text() : trimmed(without(line->text(), h.dateText));
    // This pattern goes first because "By A / Edited by B" would also match the byline pattern,
    // giving the name "A / Edited by B".
    if (auto m = withEditor.matches(c)) {
      if (author.empty()) author = nameCase(trimmed(m->groups[0]));
      if (editor.empty()) editor = nameCase(trimmed(m->groups[1]));
    } else if (auto m2 = editedBy.matches(c)) {
      if (editor.empty()) editor = nameCase(trimmed(m2->groups[1]));
      if (title.empty() && !m2->groups[0].empty()) title = titleCase(m2->groups[0]);
    } else if (auto m3 = byline.matches(c)) {
      // Bylines are held back until all lines are seen, because one of them may turn out to name
      // the editor.
      bylines.push_back({nameCase(trimmed(m3->groups[0])), line->size()});
    } else if (auto m4 = title.empty() ? titleBy.matches(c) : std::nullopt) {
      // Reached only after the byline pattern fails, so "Puzzle by A" gives no title "Puzzle".
      // "Monday set by A" gives the title "Monday" and the author A.
      title = dropSuffix(titleCase(m4->groups[0]), setEnd);
      titleSize = line->size();
      if (author.empty()) author = nameCase(trimmed(m4->groups[1]));
    } else if (title.empty() && !c.empty()) {
      title = titleCase(line->text());
      titleSize = line->size();
    }
  }
  // A title ending in "edited" may have its "by B" on another line. A byline whose size is within
  // 10% of the title's is taken as that continuation: for a title of size 20, anything between 18
  // and 22. It is erased so that it cannot also become the author.
  if (editor.empty() && editedWord.find(title)) {
    const auto it = std::find_if(bylines.begin(), bylines.end(), [&](const Byline& b) {
      return std::abs(b.size - titleSize) < 0.1 * titleSize;
    });
    if (it != bylines.end()) {
      editor = it->name;
      bylines.erase(it);
    }
  }
  if (author.empty() && !bylines.empty()) author = bylines.front().name;
  // Must come after the editor search, which relies on the word removed here.
  title = dropSuffix(title, editedEnd);
  h.author = author;
  if (!editor.empty()) h.author = author.empty() ? editor : author + " / " + editor;
  h.title = title.empty() ? h.dateText : title;
  return h;
}

std::string caption(const PdfPage& page, const PdfGrid& grid) {
  std::vector<PdfGlyph> above;
  for (const PdfGlyph& g : page.glyphs) {
    PdfBudget::check();
    // Only the 40 units directly above the grid count as its caption.
    if (g.y < grid.top() && g.y > grid.top() - 40) above.push_back(g);
  }
  std::string out;
  for (const TextLine& line : pdf_text::textLines(above)) {
    const double x = line.glyphs().front().x;
    // A line belongs to this grid if it starts over it, with 4 units of slack on the left, which
    // keeps out captions of neighbouring grids.
    if (!(x > grid.left() - 4 && x < grid.right())) continue;
    if (!out.empty()) out += ' ';
    out += line.text();
  }
  return trimmed(out);
}

bool otherPuzzleCaption(std::string_view caption, std::string_view title,
                        std::string_view dateText) {
  const std::string t = recognize_text::lower(caption);
  if (t.empty()) return false;
  for (std::string_view phrase : {"previous", "last week", "yesterday"}) {
    if (t.find(phrase) != std::string::npos) return true;
  }
  for (std::string_view phrase : {"solution to", "answer to", "answers to"}) {
    if (t.find(phrase) == std::string::npos) continue;
    const std::string normTitle = norm(title);
    // A solution caption is settled by the title alone, without looking at dates. It belongs to
    // this puzzle only if it contains the title, and an unknown title counts as another puzzle.
    return normTitle.empty() || norm(caption).find(normTitle) == std::string::npos;
  }
  const std::string found = findDate(caption);
  // Dates decide only when both sides have one; otherwise the caption is not held to be foreign.
  if (!found.empty() && !dateText.empty()) return norm(found) != norm(dateText);
  return false;
}

// The text has to contain a whole field, so a line with extra words around the title still counts,
// but a fragment of the title does not.
bool isHeaderText(std::string_view text, const PdfHeader& header) {
  const std::string n = norm(text);
  for (const std::string* field :
       {&header.title, &header.author, &header.dateText, &header.copyright}) {
    if (!field->empty() && n.find(norm(*field)) != std::string::npos) return true;
  }
  return false;
}

}  // namespace quillet::pdf_puzzle
