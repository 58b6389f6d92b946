#pragma once

// Raw deflate data (no zlib or gzip header) to bytes, with a hard cap on the output that
// is enforced while inflating: a small input that would inflate to gigabytes costs at
// most the cap in memory.

#include <cstdint>
#include <span>
#include <vector>

#include "platform/async.hpp"
#include "puzzle/read_problem.hpp"

namespace quillet {

// The decompressor's own failure on data that are no valid deflate stream; its text is
// zlib's message. A format failure, so readers report it as a skip reason.
class InflateFormatError : public FormatError {
 public:
  using FormatError::FormatError;
};

// At most `cap` bytes of output (exactly `cap` is accepted). Throws
// ReadProblem(tooLargeForCrossword) as soon as the output would pass the cap,
// InflateFormatError for data that do not inflate, and ReadProblem(damagedArchive) for
// any other failure of the decompressor (a stream cut short among them).
std::vector<std::uint8_t> inflateCappedSync(std::span<const std::uint8_t> data, std::size_t cap);
Task<std::vector<std::uint8_t>> inflateCapped(std::vector<std::uint8_t> data, std::size_t cap);

}  // namespace quillet
