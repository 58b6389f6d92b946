#include "pdf_import/reader/pdf_value.hpp"

namespace quillet {

std::string PdfString::latin1Text() const {
  std::string text;
  text.reserve(bytes.size());
  for (std::uint8_t byte : bytes) {
    if (byte < 0x80) {
      text.push_back(static_cast<char>(byte));
    } else {
      text.push_back(static_cast<char>(0xC0 | (byte >> 6)));
      text.push_back(static_cast<char>(0x80 | (byte & 0x3F)));
    }
  }
  return text;
}

const PdfArray* PdfValue::array() const {
  const auto* held = std::get_if<std::shared_ptr<const PdfArray>>(&v);
  return held ? held->get() : nullptr;
}

const PdfDict* PdfValue::dict() const {
  const auto* held = std::get_if<std::shared_ptr<const PdfDict>>(&v);
  return held ? held->get() : nullptr;
}

const PdfStream* PdfValue::stream() const {
  const auto* held = std::get_if<std::shared_ptr<const PdfStream>>(&v);
  return held ? held->get() : nullptr;
}

PdfProblem::PdfProblem(std::string kind, std::string detail)
    : std::runtime_error(detail.empty() ? "PdfProblem(" + kind + ")"
                                        : "PdfProblem(" + kind + ": " + detail + ")"),
      kind_(std::move(kind)),
      detail_(std::move(detail)) {}

std::string PdfProblem::toString() const {
  return what();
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
  const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(
      std::chrono::steady_clock::now() - *clock_);
  if (elapsed > limit_) throw PdfProblem("timeout");
}

}  // namespace quillet
