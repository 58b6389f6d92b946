/*
 * Builds the failure's message and keeps the read's clock: start sets limit, step count and time
 * together, and after stop checkClock returns at once.
 */
#include "pdf_import/model/pdf_problem.hpp"

#include <utility>

namespace quillet {

namespace {

std::string describe(const std::string& kind, const std::string& detail) {
  return detail.empty() ? "PdfProblem(" + kind + ")" : "PdfProblem(" + kind + ": " + detail + ")";
}

}  // namespace

// The base class is initialised first, so describe reads both strings before they are moved from.
PdfProblem::PdfProblem(std::string kind, std::string detail)
    : std::runtime_error(describe(kind, detail)),
      kind_(std::move(kind)),
      detail_(std::move(detail)) {}

std::string PdfProblem::toString() const {
  return describe(kind_, detail_);
}

void PdfBudget::start(std::chrono::microseconds limit) {
  limit_ = limit;
  steps_ = 0;
  clock_ = std::chrono::steady_clock::now();
}

void PdfBudget::stop() {
  clock_.reset();
}

void PdfBudget::checkClock() {
  if (!clock_) return;
  if (std::chrono::steady_clock::now() - *clock_ > limit_) throw PdfProblem("timeout");
}

}  // namespace quillet
