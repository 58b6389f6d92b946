#pragma once

// What the screen probes share: a large puzzle to solve, and starting the intro that greets
// an untouched puzzle (it holds the keys while it shows).

#include <gtkmm/button.h>
#include <gtkmm/container.h>
#include <gtkmm/window.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "puzzle/puz_file.hpp"
#include "puzzle/puz_writer.hpp"

namespace quillet::probe {

// A 21 × 21 grid with a block every fourth square of every fourth row, as a .puz file.
inline std::vector<std::uint8_t> bigPuzzleBytes() {
  PuzContent c{.width = 21, .height = 21};
  for (int r = 0; r < 21; ++r) {
    for (int col = 0; col < 21; ++col) {
      bool block = r % 4 == 3 && col % 4 == 3;
      c.cells.push_back(block ? std::nullopt
                              : std::optional<std::string>(std::string(1, 'A' + (r + col) % 26)));
    }
  }
  c.circles.assign(c.cells.size(), false);
  // Enough clues for every word: counted by the writer's numbering.
  std::vector<bool> blocks;
  for (const auto& cell : c.cells) blocks.push_back(!cell.has_value());
  auto numbering = ipuz::gridShape(21, 21, blocks, {}, {});
  const auto words = numbering.across.size() + numbering.down.size();
  for (std::size_t i = 0; i < words; ++i) c.clues.push_back("Clue number " + std::to_string(i + 1));
  c.title = "Probe";
  return ipuz::writePuz(c);
}

inline PuzFile bigPuzzle() {
  return PuzFile::parse(bigPuzzleBytes());
}

// Starts every puzzle intro on screen; true when one was started.
inline bool startIntros() {
  bool started = false;
  for (Gtk::Window* w : Gtk::Window::list_toplevels()) {
    if (w->get_name() != "puzzle-intro-route" || !w->get_visible()) continue;
    std::vector<Gtk::Widget*> stack{w};
    while (!stack.empty()) {
      Gtk::Widget* x = stack.back();
      stack.pop_back();
      if (auto* b = dynamic_cast<Gtk::Button*>(x); b && b->get_name() == "puzzle-intro-start") {
        b->clicked();
        started = true;
      }
      if (auto* c = dynamic_cast<Gtk::Container*>(x)) {
        for (Gtk::Widget* child : c->get_children()) stack.push_back(child);
      }
    }
  }
  return started;
}

}  // namespace quillet::probe
