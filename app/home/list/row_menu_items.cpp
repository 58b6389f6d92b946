/*
 * Works out which actions a row's menu offers and how each is labelled, from the model, the entry
 * and the guest flag. Done, favourite and delete are in every menu, the first two worded for the
 * entry's current state; the others appear only when their condition holds. The order of the
 * pushes is the order on screen.
 */
#include "home/list/row_menu_items.hpp"

#include "home/model/library_model.hpp"
#include "home/model/puzzle_status.hpp"
#include "import/save_copy.hpp"
#include "l10n/l10n.hpp"
#include "platform/text.hpp"
#include "settings/settings.hpp"

namespace quillet::home_list {

// The path is lowercased first, so "Quiz.PUZ" counts too; an entry without a path does not.
bool takesSolution(const Entry& entry) {
  return entry.unchecked && entry.puzPath && text::toLower(*entry.puzPath).ends_with(".puz");
}

std::vector<RowMenuItem> rowMenuItems(const home_model::LibraryModel& model, const Entry& entry,
                                      bool guest) {
  const AppLocalizations& m = L10n::current();
  std::vector<RowMenuItem> items;
  if (model.done(entry)) {
    items.push_back({RowAction::done, "undo", m.libraryMenuMarkNotDone()});
  } else {
    items.push_back({RowAction::done, "check", m.libraryMenuMarkDone()});
  }
  // Favourites are looked up by the entry's name, not its key.
  if (model.view().settings.favoritePuzzles.contains(entry.name)) {
    items.push_back({RowAction::favorite, "favorite", m.libraryMenuUnfavorite()});
  } else {
    items.push_back({RowAction::favorite, "favorite-fill", m.libraryMenuFavorite()});
  }
  if (home_model::restartable(model, entry)) {
    items.push_back({RowAction::restart, "restart_alt", m.libraryMenuRestart()});
  }
  if (!guest && takesSolution(entry)) {
    items.push_back({RowAction::solution, "upload_file", m.pdfImportSolutionButton()});
  }
  if (canSaveCopy(entry)) items.push_back({RowAction::save, "download", saveCopyLabel()});
  items.push_back({RowAction::remove, "delete", m.libraryMenuDelete()});
  return items;
}

}  // namespace quillet::home_list
