#pragma once

// The PDF reader's one failure, and the step counter and clock of the read running in this
// process.

#include <chrono>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

namespace quillet {

// A kind (notPdf, encrypted, tooLarge, damaged, timeout, noPages, scan, unknownLayout) and a
// detail, often empty.
class PdfProblem : public std::runtime_error {
 public:
  PdfProblem(std::string kind, std::string detail = {});
  const std::string& kind() const { return kind_; }
  const std::string& detail() const { return detail_; }
  // "PdfProblem(kind: detail)", for diagnostics only.
  std::string toString() const;

 private:
  std::string kind_;
  std::string detail_;
};

// Every loop over input counts a step; every 1024th step compares the clock with the limit.
class PdfBudget {
 public:
  static void start(std::chrono::microseconds limit);
  static void stop();
  // Counts one step; throws PdfProblem("timeout") once the running read is over its limit.
  static void check() {
    if ((++steps_ & 1023) == 0) checkClock();
  }
  // Compares the clock with the limit now, whatever the step count.
  static void checkTime() { checkClock(); }
  static std::uint64_t steps() { return steps_; }
  static bool running() { return clock_.has_value(); }

 private:
  static void checkClock();
  static inline std::uint64_t steps_ = 0;
  static inline std::optional<std::chrono::steady_clock::time_point> clock_;
  static inline std::chrono::microseconds limit_ = std::chrono::seconds(10);
};

}  // namespace quillet
