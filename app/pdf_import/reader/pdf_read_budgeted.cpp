/*
 * Runs one PDF read between the start and the stop of the shared time budget and turns its outcome
 * into JSON text. What the read throws leaves as a PdfProblem, so a caller has two outcomes to
 * encode: a result or a problem. Both encoders go through the same dump step, which keeps the
 * answer on one line.
 */
#include "pdf_import/reader/pdf_read_budgeted.hpp"

#include <exception>
#include <new>
#include <nlohmann/json.hpp>

namespace quillet::pdf_read_budgeted {

namespace {

// The first `count` characters of UTF-8 text, never splitting one.
std::string firstCharacters(const std::string& text, std::size_t count) {
  std::size_t at = 0;
  for (std::size_t seen = 0; at < text.size() && seen < count; ++seen) {
    // A step takes one lead byte and then its continuation bytes (10xxxxxx), so "éab" cut to 2
    // characters keeps 3 bytes.
    ++at;
    while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
  }
  return text.substr(0, at);
}

struct BudgetRun {
  // The destructor also runs while an exception unwinds; copying is deleted because a second copy
  // would stop the budget again.
  explicit BudgetRun(std::chrono::microseconds limit) { PdfBudget::start(limit); }
  ~BudgetRun() { PdfBudget::stop(); }
  BudgetRun(const BudgetRun&) = delete;
  BudgetRun& operator=(const BudgetRun&) = delete;
};

std::string dump(const nlohmann::json& json) {
  // Indent -1 adds no line breaks, and the replace handler substitutes invalid UTF-8, on which the
  // default handler would throw.
  return json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

nlohmann::json numbered(const std::vector<std::pair<int, std::string>>& clues) {
  // Starting from an explicit array makes an empty clue list come out as [] and not as null.
  nlohmann::json out = nlohmann::json::array();
  for (const auto& [number, text] : clues) out.push_back({number, text});
  return out;
}

}  // namespace

PdfRead readPdfBudgeted(std::vector<std::uint8_t> bytes, std::chrono::microseconds limit) {
  BudgetRun budget(limit);
  try {
    return pdf_puzzle::readPdf(std::move(bytes));
  } catch (const PdfProblem&) {
    // Rethrown unchanged, so a problem keeps its own kind and detail.
    throw;
  } catch (const std::exception& error) {
    throw PdfProblem("damaged", firstCharacters(error.what(), 200));
  } catch (...) {
    throw PdfProblem("damaged", "unknown failure");
  }
}

std::string encodeRead(const PdfRead& read) {
  nlohmann::json body;
  if (read.puzzle) {
    const PdfPuzzle& p = *read.puzzle;
    nlohmann::json puzzle;
    puzzle["width"] = p.width;
    puzzle["height"] = p.height;
    puzzle["black"] = p.black;
    puzzle["circles"] = p.circles;
    nlohmann::json shades = nlohmann::json::array();
    for (const auto& [cell, lightness] : p.shades) shades.push_back({cell, lightness});
    puzzle["shades"] = std::move(shades);
    puzzle["numbers"] = p.numbers;
    puzzle["across"] = numbered(p.across);
    puzzle["down"] = numbered(p.down);
    puzzle["title"] = p.title;
    puzzle["author"] = p.author;
    puzzle["copyright"] = p.copyright;
    puzzle["notes"] = p.notes;
    puzzle["dateText"] = p.dateText;
    puzzle["missing"] = p.missing;
    // The key is present even without a solution, with null as its value.
    puzzle["solution"] = p.solution ? nlohmann::json(*p.solution) : nlohmann::json();
    body["puzzle"] = std::move(puzzle);
  } else {
    body["puzzle"] = nullptr;
  }
  nlohmann::json solutions = nlohmann::json::array();
  for (const SolutionGrid& grid : read.solutions) {
    solutions.push_back({{"width", grid.width},
                         {"height", grid.height},
                         {"page", grid.page},
                         {"shape", grid.shape},
                         {"letters", grid.letters},
                         {"caption", grid.caption}});
  }
  body["solutions"] = std::move(solutions);
  body["dateText"] = read.dateText;
  return dump(nlohmann::json{{"read", std::move(body)}});
}

std::string encodeProblem(const PdfProblem& problem) {
  return dump(
      nlohmann::json{{"problem", {{"kind", problem.kind()}, {"detail", problem.detail()}}}});
}

}  // namespace quillet::pdf_read_budgeted
