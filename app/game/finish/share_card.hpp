#pragma once

// The share card: a 1080 × 1350 picture of a finished solve with the puzzle's title, the
// grid's shape coloured by who filled each square (no answers), the time, the players
// and a footer. Its colours are the picture's own, whatever the theme.

#include <cairo.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/color_scheme.hpp"

namespace quillet {

class AppLocalizations;
class Game;

// One player as the card shows them.
struct CardPlayer {
  std::string id{};    // the id the game records in filledBy
  std::string name{};  // as it is to be printed (already shortened where asked)
  Argb color = 0;
};

struct ShareCardData {
  const Game* game = nullptr;  // the solved puzzle; must outlive the drawing
  std::string title{};
  long long seconds = 0;
  std::vector<CardPlayer> players{};  // in drawing order; one when solving alone
  std::optional<std::string> team{};  // the party's team name when the player owns it
  bool together() const { return players.size() > 1; }
};

namespace share_card {

inline constexpr int kWidth = 1080;
inline constexpr int kHeight = 1350;

// Where the grid goes: squares of `square` pixels from (left, top), centred in the
// 620-pixel box between y = 350 and y = 970.
struct GridBox {
  double square = 0, left = 0, top = 0, width = 0, height = 0;
};
GridBox gridBox(int columns, int rows);

// What one cell looks like on the card.
struct Cell {
  enum class Kind { none, block, square } kind = Kind::none;  // none: a void, not drawn
  Argb color = 0;
};
Cell cell(const ShareCardData& data, int index);

// One player's chip: the player's index, its top-left corner and its width.
struct Chip {
  std::size_t player = 0;
  double x = 0, y = 0, width = 0;
  bool operator==(const Chip&) const = default;
};
// The chips of players whose names are drawn `nameWidths` wide (the width of the name as
// drawn, so at most 300): at most two centred lines; players that fit in neither line
// are left out, with everyone after them.
std::vector<Chip> chipLayout(const std::vector<double>& nameWidths);

// The line under the grid: the time, a middle dot and the company ("Solo", "3 players").
std::string timeAndPlayers(const ShareCardData& data, const AppLocalizations& messages);

// The widths at which the card draws the players' names (each cut at 300 with "…").
std::vector<double> nameWidths(const ShareCardData& data);

// Draws the card on `cr`, whose user space is the card's 1080 × 1350 units.
void draw(cairo_t* cr, const ShareCardData& data, const AppLocalizations& messages);

// The path a chosen save path stands for: itself when it ends in ".png" (any case),
// else with ".png" added.
std::filesystem::path pngPath(const std::filesystem::path& chosen);

}  // namespace share_card

// The card as PNG bytes, with its texts from `messages`. Throws std::runtime_error when
// cairo cannot make the picture.
std::vector<std::uint8_t> renderShareCard(const ShareCardData& data,
                                          const AppLocalizations& messages);

// The PNG bytes as an image surface (a surface in an error state when they are no PNG);
// the caller owns the reference.
cairo_surface_t* decodePng(std::span<const std::uint8_t> png);

// The suggested file name: the title's ASCII letters, digits, spaces, ".", "_" and "-",
// trimmed ("QUILLET" when nothing is left), passed to the file-name message, with ".png".
std::string shareCardFileName(std::string_view title, const AppLocalizations& messages);

}  // namespace quillet
