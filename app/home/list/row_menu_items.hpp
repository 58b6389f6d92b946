#pragma once

// The items of a library row's context menu, in their order, for the entry's state:
// done or not, favourite or not, restart only for a puzzle that has something to clear,
// save only for an entry with a file. The solution import joins once the PDF import
// exists.

#include <string>
#include <string_view>
#include <vector>

#include "library/library.hpp"

namespace quillet::home_model {
class LibraryModel;
}

namespace quillet::home_list {

enum class RowAction { done, favorite, restart, save, remove };

struct RowMenuItem {
  RowAction action;
  std::string_view icon;
  std::string label;
};

std::vector<RowMenuItem> rowMenuItems(const home_model::LibraryModel& model, const Entry& entry);

}  // namespace quillet::home_list
