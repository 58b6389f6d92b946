#pragma once

// One PDF read under the reader's time budget, as the worker process runs it, and the one
// line of JSON in which the worker hands its result back.

#include <chrono>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "pdf_import/reader/pdf_puzzle.hpp"
#include "pdf_import/reader/pdf_value.hpp"

namespace quillet::pdf_read_budgeted {

// Starts the budget, reads, and stops the budget on every way out. A failure that is no
// PdfProblem becomes PdfProblem damaged with the first 200 characters of its text.
PdfRead readPdfBudgeted(std::vector<std::uint8_t> bytes, std::chrono::microseconds limit);

// The worker's answer: {"read": {...}} or {"problem": {"kind": ..., "detail": ...}}.
std::string encodeRead(const PdfRead& read);
std::string encodeProblem(const PdfProblem& problem);

}  // namespace quillet::pdf_read_budgeted
