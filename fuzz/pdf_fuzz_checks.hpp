// What the PDF reader's fuzz targets share: a failed expectation aborts, and the reader's
// own problem is an accepted way for a step to end.

#pragma once

#include <cstdlib>

#include "pdf_import/model/pdf_problem.hpp"

namespace quillet::pdf_fuzz {

inline void check(bool ok) {
  if (!ok) std::abort();
}

template <typename F>
void guarded(F run) {
  try {
    run();
  } catch (const PdfProblem&) {
  }
}

}  // namespace quillet::pdf_fuzz
