#pragma once

// The items of a library row's context menu, in their order, for the entry's state:
// done or not, favourite or not, restart only for a puzzle that has something to clear,
// the solution PDF only for an answerless .puz file and never for a party's guest, save
// only for an entry with a file.

#include <string>
#include <string_view>
#include <vector>

#include "library/library.hpp"

namespace quillet::home_model {
class LibraryModel;
}

namespace quillet::home_list {

enum class RowAction { done, favorite, restart, solution, save, remove };

struct RowMenuItem {
  RowAction action;
  std::string_view icon;
  std::string label;
};

// Whether answers from a solution PDF can be added to the entry: its puzzle came without
// them and its file is a .puz file, which is the only kind they are written into.
bool takesSolution(const Entry& entry);

// `guest`: this device is a guest in a party.
std::vector<RowMenuItem> rowMenuItems(const home_model::LibraryModel& model, const Entry& entry,
                                      bool guest);

}  // namespace quillet::home_list
