/*
 * Makes puzzles out of rows of letters by writing .puz bytes and parsing them back, and fills a
 * game through its own selecting and typing.
 */
#include "support/game_support.hpp"

#include "game/model/game.hpp"
#include "puzzle/puz_writer.hpp"

namespace quillet::testing {

PuzFile gridPuzzle(const std::vector<std::string>& rows, std::vector<std::string> clues,
                   std::optional<GridExtras> extras, std::string title, std::string author) {
  // The first row sets the width, so there must be at least one row and all rows need its length.
  PuzContent c{.width = static_cast<int>(rows[0].size()), .height = static_cast<int>(rows.size())};
  for (const auto& row : rows) {
    for (char ch : row) {
      c.cells.push_back(ch == '.' ? std::nullopt : std::optional<std::string>(std::string(1, ch)));
    }
  }
  c.circles.assign(c.cells.size(), false);
  c.clues = std::move(clues);
  c.extras = std::move(extras);
  c.title = std::move(title);
  c.author = std::move(author);
  return PuzFile::parse(ipuz::writePuz(c));
}

void fillCells(Game& g, const std::string& letters) {
  for (int c = 0; c < static_cast<int>(letters.size()); ++c) {
    const char ch = letters[static_cast<std::size_t>(c)];
    // A skipped character still uses up its cell: "A.B" types into cells 0 and 2.
    if (ch == '.' || ch == '-') continue;
    g.selectCell(c);
    g.type(std::string(1, ch));
  }
}

}  // namespace quillet::testing
