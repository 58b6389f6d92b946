/*
 * Chooses a name for a received puzzle without creating the file.
 */
#include "home/model/shared_names.hpp"

#include "import/import.hpp"

namespace quillet::home_model {

std::string sharedStem(std::string_view title) {
  std::string stem = safeFileStem(title);
  return stem == "Puzzle" ? std::string("Shared puzzle") : stem;
}

std::string sharedPath(std::string_view folder, std::string_view stem,
                       const std::function<bool(const std::string&)>& exists) {
  const std::string base = std::string(folder) + "/" + std::string(stem);
  std::string path = base + ".puz";
  // The plain name is tried first: with "A.puz" and "A (2).puz" taken, the result is "A (3).puz".
  for (int n = 2; exists(path); ++n) path = base + " (" + std::to_string(n) + ").puz";
  return path;
}

}  // namespace quillet::home_model
