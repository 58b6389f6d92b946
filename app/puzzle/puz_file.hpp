#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "puzzle/answer_check.hpp"
#include "puzzle/grid_extras.hpp"
#include "puzzle/numbering.hpp"

namespace quillet {

// A parsed crossword: the one in-memory form of every puzzle. Immutable once built;
// only its check rule is computed on first use. Copies share their data.
class PuzFile {
 public:
  // Reads Across Lite .puz bytes. Throws ReadProblem or UnsupportedPuzzle.
  static PuzFile parse(std::span<const std::uint8_t> bytes);

  bool scrambled() const { return body_->scrambled; }
  std::uint16_t scrambledChecksum() const { return body_->scrambledChecksum; }
  int width() const { return body_->width; }
  int height() const { return body_->height; }
  // width × height characters (32..126), "." for a block.
  const std::string& solution() const { return body_->solution; }
  const std::string& title() const { return body_->title; }
  const std::string& author() const { return body_->author; }
  const std::string& copyright() const { return body_->copyright; }
  const std::string& notes() const { return body_->notes; }
  // Views into the puzzle's own storage: valid while a copy of the puzzle lives.
  const std::vector<std::string_view>& clues() const { return body_->clues; }
  const std::vector<bool>& circles() const { return body_->circles; }
  // Per cell: "" for a block, else the full answer (extras letter, rebus word or the
  // solution letter in upper case).
  const std::vector<std::string>& answers() const { return body_->answers; }
  const GridExtras& extras() const { return *extras_; }
  const std::string& contentText() const { return body_->contentText; }

  // `extras().key` when set, else the content key of `contentText()`.
  std::string key() const;

  const CheckRule& checkRule() const;

  Numbering number() const;

  // True outside the grid or on a block.
  bool isBlack(int row, int column) const;
  bool barRight(int row, int column) const;
  bool barBelow(int row, int column) const;
  bool isVoid(int index) const;

  // The cells of the word starting at `start` in the given direction.
  std::vector<int> wordCells(int start, bool across) const;

  const std::optional<LineNumbering>& lines() const { return extras_->lines; }

  // Answers may be checked or revealed.
  bool checkable() const;

  // Whether `value` counts as correct for cell `index`; does not consult `checkable`.
  bool accepts(int index, std::string_view value) const;

  // A copy whose extras carry `lang` (none clears it).
  PuzFile withLanguage(std::optional<std::string> lang) const;

 private:
  struct Body {
    Body() = default;
    Body(const Body&) = delete;  // `clues` views `clueText`
    Body& operator=(const Body&) = delete;

    bool scrambled = false;
    std::uint16_t scrambledChecksum = 0;
    int width = 0;
    int height = 0;
    std::string solution;
    std::string title;
    std::string author;
    std::string copyright;
    std::string notes;
    std::string clueText;  // all clues, one after another
    std::vector<std::string_view> clues;
    std::vector<bool> circles;
    std::vector<std::string> answers;
    std::string contentText;
  };

  PuzFile(std::shared_ptr<const Body> body, std::shared_ptr<const GridExtras> extras);

  bool open(int row, int column) const;

  std::shared_ptr<const Body> body_;
  std::shared_ptr<const GridExtras> extras_;
  mutable std::optional<CheckRule> checkRule_;
};

namespace puz {

// 64-bit FNV-1a over the UTF-16 code units of `text`, as 16 lower-case hex digits.
std::string contentKey(std::string_view text);

}  // namespace puz
// The numbering of a grid whose `solution` holds '.' for blocks, with the bars, word
// exceptions, line numbering and labels of `extras`. The clues go to the word starts in
// order, across before down at one square; missing ones are empty.
Numbering standardNumbering(int width, int height, std::string_view solution,
                            const GridExtras& extras, std::span<const std::string_view> clues = {},
                            std::size_t clueBytes = 0);

}  // namespace quillet
