/*
 * Decodes PDF stream data with one free function per encoding, which takes the encoded bytes and
 * returns a new vector. No state is shared between calls; within a call, ByteSteps turns the
 * amount of data handled into budget checks. Damaged or cut input mostly ends a decode quietly
 * with the bytes made so far. predict is a second stage: it expects bytes that are already
 * decompressed and undoes their row differencing.
 */
#include "pdf_import/reader/pdf_filters.hpp"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdlib>

#include "pdf_import/reader/pdf_value.hpp"

namespace quillet::pdf_filters {

namespace {

[[noreturn]] void tooLarge() {
  throw PdfProblem("tooLarge");
}

// Counts one budget step per KiB that a filter reads or writes.
class ByteSteps {
 public:
  // The remainder is kept between calls, so many small adds cost the same as one large one: 3000
  // bytes make two checks and leave 952 for the next add.
  void add(std::size_t count) {
    count_ += count;
    while (count_ >= 1024) {
      count_ -= 1024;
      PdfBudget::check();
    }
  }

 private:
  std::size_t count_ = 0;
};

// The inflater's output: grows from 32 KiB as needed and refuses to pass the cap.
class CappedOutput {
 public:
  CappedOutput() { bytes_.reserve(32768); }
  void append(const std::uint8_t* data, std::size_t count) {
    if (count > outputCap - bytes_.size()) tooLarge();
    bytes_.insert(bytes_.end(), data, data + count);
    steps_.add(count);
  }
  bool empty() const { return bytes_.empty(); }
  Bytes take() { return std::move(bytes_); }

 private:
  Bytes bytes_;
  ByteSteps steps_;
};

// Ties inflateEnd to scope, so the zlib state is freed also when append throws in the middle of a
// decode.
class RawInflater {
 public:
  RawInflater() {
    // Negative window bits select raw deflate with a 32 KiB window: zlib then expects no header
    // and checks no trailing checksum.
    if (inflateInit2(&z_, -15) != Z_OK) throw PdfProblem("damaged", "deflate");
  }
  ~RawInflater() { inflateEnd(&z_); }
  RawInflater(const RawInflater&) = delete;
  RawInflater& operator=(const RawInflater&) = delete;
  z_stream* operator->() { return &z_; }
  z_stream* get() { return &z_; }

 private:
  z_stream z_{};
};

}  // namespace

Bytes inflate(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return {};
  // A zlib header has method 8 in the low nibble and a 16-bit value divisible by 31: 0x78 0x9C is
  // 30876 = 31 * 996. It is cut off because the inflater reads raw data; other input is raw from
  // its first byte.
  if (bytes.size() >= 3 && (bytes[0] & 0x0F) == 8 && (bytes[0] * 256 + bytes[1]) % 31 == 0) {
    bytes = bytes.subspan(2);
  }
  CappedOutput out;
  RawInflater z;
  // Fed in slices, so that zlib's counters (32-bit) never see the whole input at once.
  constexpr std::size_t slice = 1 << 20;
  std::array<std::uint8_t, 32768> chunk;
  bool failed = false;
  bool ended = false;
  for (std::size_t at = 0; at < bytes.size() && !ended && !failed;) {
    const std::size_t take = std::min(slice, bytes.size() - at);
    z->next_in = const_cast<Bytef*>(bytes.data() + at);
    z->avail_in = static_cast<uInt>(take);
    for (;;) {
      z->next_out = chunk.data();
      z->avail_out = static_cast<uInt>(chunk.size());
      const int rc = ::inflate(z.get(), Z_NO_FLUSH);
      // Appended before rc is looked at, so the bytes that precede a bad block are kept.
      out.append(chunk.data(), chunk.size() - z->avail_out);
      if (rc == Z_STREAM_END) {
        ended = true;
        break;
      }
      if (rc == Z_BUF_ERROR) break;  // wants more input
      if (rc != Z_OK) {
        failed = true;
        break;
      }
      // With the input used up and room left in chunk, zlib has nothing pending. A completely
      // filled chunk needs another round, which may report Z_BUF_ERROR just because nothing was
      // left.
      if (z->avail_in == 0 && z->avail_out != 0) break;
    }
    at += take - z->avail_in;
    if (z->avail_in == take && !ended && !failed) break;  // no progress: the input is cut
  }
  if (failed && out.empty()) throw PdfProblem("damaged", "deflate");
  return out.take();
}

Bytes lzw(std::span<const std::uint8_t> bytes, int earlyChange) {
  // Each entry is its prefix entry plus one byte; entries are written out by walking back.
  struct Entry {
    int prefix;
    std::uint8_t last;
    std::uint8_t first;
    int length;
  };
  // Indexes 0 to 255 are single bytes, 256 and 257 are empty places for the clear and end codes,
  // and learned strings start at 258. A prefix is always an earlier index, so walking back ends at
  // -1.
  std::vector<Entry> table;
  table.reserve(4096);
  auto reset = [&] {
    table.clear();
    for (int i = 0; i < 256; ++i) {
      table.push_back({-1, static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i), 1});
    }
    table.push_back({-1, 0, 0, 0});
    table.push_back({-1, 0, 0, 0});
  };
  reset();
  Bytes out;
  ByteSteps steps;
  int width = 9;
  int previous = -1;
  std::uint32_t buffer = 0;
  int buffered = 0;
  auto write = [&](int index, std::uint8_t extra, bool withExtra) {
    const int length = table[index].length + (withExtra ? 1 : 0);
    if (static_cast<std::size_t>(length) > outputCap - out.size()) {
      out.resize(outputCap);
      tooLarge();
    }
    const std::size_t start = out.size();
    out.resize(start + length);
    std::size_t at = start + length;
    if (withExtra) out[--at] = extra;
    for (int i = index; i >= 0 && at > start; i = table[i].prefix) out[--at] = table[i].last;
    steps.add(length);
  };
  for (std::uint8_t byte : bytes) {
    buffer = (buffer << 8) | byte;
    buffered += 8;
    while (buffered >= width) {
      const int code = static_cast<int>((buffer >> (buffered - width)) & ((1u << width) - 1));
      buffered -= width;
      if (code == 256) {
        reset();
        width = 9;
        previous = -1;
        continue;
      }
      if (code == 257) return out;
      std::uint8_t first;
      int entryIndex;
      // A code not yet in the table stands for the previous string plus that string's first byte.
      // After code 65 ("A"), code 258 meets a table of 258 entries and writes "AA"; the push below
      // then makes that entry 258.
      bool selfReference = code >= static_cast<int>(table.size());
      if (selfReference) {
        if (previous < 0) return out;
        first = table[previous].first;
        write(previous, first, true);
        entryIndex = -1;
      } else {
        first = table[code].first;
        write(code, 0, false);
        entryIndex = code;
      }
      if (previous >= 0 && table.size() < 4096) {
        table.push_back({previous, first, table[previous].first, table[previous].length + 1});
      }
      // earlyChange moves the switch by one entry: with 1 the width becomes 10 when the table
      // reaches 511 entries, with 0 at 512.
      if (width < 12 && earlyChange + static_cast<int>(table.size()) >= (1 << width)) ++width;
      // The new entry is the previous one plus its own first byte for a code past the
      // table; that is exactly the entry just added.
      previous = entryIndex >= 0 ? entryIndex : static_cast<int>(table.size()) - 1;
    }
  }
  return out;
}

Bytes asciiHex(std::span<const std::uint8_t> bytes) {
  Bytes out;
  out.reserve(bytes.size() / 2);
  ByteSteps steps;
  int high = -1;
  for (std::uint8_t byte : bytes) {
    steps.add(1);
    if (byte == '>') break;
    int digit = -1;
    if (byte >= '0' && byte <= '9') digit = byte - '0';
    if (byte >= 'A' && byte <= 'F') digit = byte - 'A' + 10;
    if (byte >= 'a' && byte <= 'f') digit = byte - 'a' + 10;
    if (digit < 0) continue;
    if (high < 0) {
      high = digit;
    } else {
      out.push_back(static_cast<std::uint8_t>(high * 16 + digit));
      high = -1;
    }
  }
  if (high >= 0) out.push_back(static_cast<std::uint8_t>(high * 16));
  return out;
}

Bytes ascii85(std::span<const std::uint8_t> bytes) {
  Bytes out;
  std::array<std::uint32_t, 5> group{};
  int count = 0;
  auto emit = [&](int n) {
    std::uint32_t value = 0;
    for (std::uint32_t digit : group) value = value * 85 + digit;  // modulo 2^32
    for (int i = 0; i < n; ++i) out.push_back(static_cast<std::uint8_t>(value >> (24 - 8 * i)));
  };
  ByteSteps steps;
  for (std::uint8_t byte : bytes) {
    steps.add(1);
    if (byte == '~') break;
    if (byte == 'z') {
      if (count == 0) out.insert(out.end(), 4, 0);
      continue;
    }
    if (byte < '!' || byte > 'u') continue;
    group[count++] = byte - 33;
    if (count == 5) {
      emit(4);
      count = 0;
    }
  }
  // A short last group of n characters gives n - 1 bytes, and a single leftover character gives
  // none. Padding with the highest digit keeps the kept bytes from coming out too low: "5l" has
  // digits 20 and 75, which padded make 1090685999, whose top byte is 65.
  if (count >= 2) {
    for (int i = count; i < 5; ++i) group[i] = 84;
    emit(count - 1);
  }
  return out;
}

Bytes runLength(std::span<const std::uint8_t> bytes) {
  Bytes out;
  ByteSteps steps;
  std::size_t at = 0;
  while (at < bytes.size()) {
    const std::uint8_t length = bytes[at++];
    const std::size_t before = out.size();
    if (length == 128) break;
    // Lengths 0 to 127 copy the next length + 1 bytes, fewer if the input is cut; 129 to 255
    // repeat one byte 257 - length times, so 254 makes three.
    if (length < 128) {
      const std::size_t take = std::min<std::size_t>(length + 1, bytes.size() - at);
      out.insert(out.end(), bytes.begin() + at, bytes.begin() + at + take);
      at += take;
    } else {
      if (at >= bytes.size()) break;
      out.insert(out.end(), 257 - length, bytes[at++]);
    }
    if (out.size() > outputCap) tooLarge();
    steps.add(out.size() - before);
  }
  return out;
}

Bytes predict(Bytes bytes, const Predictor& parameters) {
  if (parameters.predictor <= 1) return bytes;
  const long long colors = std::clamp(parameters.colors, 1LL, 32LL);
  const long long bits = std::clamp(parameters.bitsPerComponent, 1LL, 16LL);
  const long long columns = std::clamp(parameters.columns, 1LL, 1048576LL);
  const std::size_t rowBytes = static_cast<std::size_t>((colors * bits * columns + 7) / 8);
  // The distance back to the matching byte of the pixel on the left, at least 1: three 8-bit
  // colors give 3, one 1-bit color gives 1.
  const std::size_t bpp = static_cast<std::size_t>((colors * bits + 7) / 8);
  ByteSteps steps;
  if (parameters.predictor == 2) {
    if (bits != 8) return bytes;
    for (std::size_t row = 0; row + rowBytes <= bytes.size(); row += rowBytes) {
      // Runs left to right in place, so the byte added is already restored. A trailing partial row
      // is left as it was.
      for (std::size_t i = bpp; i < rowBytes; ++i) {
        bytes[row + i] = static_cast<std::uint8_t>(bytes[row + i] + bytes[row + i - bpp]);
      }
      steps.add(rowBytes);
    }
    return bytes;
  }
  // A row of one input byte can make a row of 64 MiB: the output is capped like a
  // filter's, before any row is made.
  if (bytes.empty()) return bytes;
  if (rowBytes > outputCap) tooLarge();
  Bytes out;
  Bytes previous(rowBytes, 0);
  Bytes row(rowBytes, 0);
  std::size_t at = 0;
  while (at < bytes.size()) {
    if (rowBytes > outputCap - out.size()) tooLarge();
    const std::uint8_t tag = bytes[at++];
    const std::size_t take = std::min(rowBytes, bytes.size() - at);
    std::copy_n(bytes.begin() + at, take, row.begin());
    std::fill(row.begin() + take, row.end(), 0);
    at += take;
    for (std::size_t i = 0; i < rowBytes; ++i) {
      const int left = i >= bpp ? row[i - bpp] : 0;
      const int up = previous[i];
      const int upperLeft = i >= bpp ? previous[i - bpp] : 0;
      int add = 0;
      // The row's own tag picks the filter, not the predictor parameter. An unknown tag, like 0,
      // leaves the row as read.
      switch (tag) {
        case 1:
          add = left;
          break;
        case 2:
          add = up;
          break;
        case 3:
          add = (left + up) / 2;
          break;
        case 4: {
          // Takes the neighbour nearest to left + up - upperLeft, ties going to left, then up. For
          // 10, 20 and 12 the estimate is 18 and the distances are 8, 2 and 6, so up is added.
          const int p = left + up - upperLeft;
          const int pa = std::abs(p - left);
          const int pb = std::abs(p - up);
          const int pc = std::abs(p - upperLeft);
          add = (pa <= pb && pa <= pc) ? left : (pb <= pc ? up : upperLeft);
          break;
        }
        default:
          break;
      }
      row[i] = static_cast<std::uint8_t>(row[i] + add);
    }
    out.insert(out.end(), row.begin(), row.end());
    previous.swap(row);
    steps.add(rowBytes);
  }
  return out;
}

}  // namespace quillet::pdf_filters
