/*
 * Inflates raw deflate data with zlib piece by piece, checking the output limit before each piece
 * is kept. inflateCappedSync feeds input slices in order to one RawInflater, which holds the zlib
 * state between them, until the stream ends, and turns an exceeded limit or an unexpected failure
 * into a ReadProblem.
 */
#include "import/inflate_io.hpp"

#include <zlib.h>

#include <algorithm>
#include <new>

namespace quillet {

namespace {

constexpr std::size_t slice = 1024;

struct TooLarge {};

class RawInflater {
 public:
  RawInflater() {
    // Negative window bits select raw deflate, with no header expected.
    if (inflateInit2(&z_, -15) != Z_OK) throw ReadProblem(Why::damagedArchive);
  }
  ~RawInflater() { inflateEnd(&z_); }
  RawInflater(const RawInflater&) = delete;
  RawInflater& operator=(const RawInflater&) = delete;

  // Feeds one slice; true once the stream has ended.
  bool feed(std::span<const std::uint8_t> in, std::vector<std::uint8_t>& out, std::size_t cap) {
    z_.next_in = const_cast<Bytef*>(in.data());
    z_.avail_in = static_cast<uInt>(in.size());
    std::uint8_t chunk[16384];
    for (;;) {
      z_.next_out = chunk;
      z_.avail_out = sizeof chunk;
      const int rc = inflate(&z_, Z_NO_FLUSH);
      const std::size_t produced = sizeof chunk - z_.avail_out;
      // `out` never grows past `cap`, so the subtraction cannot wrap: with a cap of 100 and 90
      // bytes kept, 10 more pass and 11 throw.
      if (produced > cap - out.size()) throw TooLarge{};
      out.insert(out.end(), chunk, chunk + produced);
      if (rc == Z_STREAM_END) return true;
      if (rc == Z_DATA_ERROR) {
        throw InflateFormatError(z_.msg ? z_.msg : "invalid deflate data");
      }
      if (rc == Z_BUF_ERROR) return false;  // needs more input
      if (rc != Z_OK) throw ReadProblem(Why::damagedArchive);
      // A full chunk may mean that output is still pending, so only a partly filled one ends the
      // slice.
      if (z_.avail_in == 0 && z_.avail_out != 0) return false;
    }
  }

 private:
  z_stream z_{};
};

}  // namespace

std::vector<std::uint8_t> inflateCappedSync(std::span<const std::uint8_t> data, std::size_t cap) {
  std::vector<std::uint8_t> out;
  try {
    RawInflater inflater;
    bool ended = false;
    for (std::size_t at = 0; at < data.size() && !ended; at += slice) {
      ended = inflater.feed(data.subspan(at, std::min(slice, data.size() - at)), out, cap);
    }
    // Closing: a stream that never reached its end was cut short.
    if (!ended && !inflater.feed({}, out, cap)) throw ReadProblem(Why::damagedArchive);
  } catch (const TooLarge&) {
    throw ReadProblem(Why::tooLargeForCrossword);
  } catch (const FormatError&) {
    // Rethrown so that the std::exception handler below does not replace zlib's message with
    // damagedArchive.
    throw;
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
    throw ReadProblem(Why::damagedArchive);
  }
  return out;
}

Task<std::vector<std::uint8_t>> inflateCapped(std::vector<std::uint8_t> data, std::size_t cap) {
  co_return inflateCappedSync(data, cap);
}

}  // namespace quillet
