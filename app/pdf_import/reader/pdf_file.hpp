#pragma once

// One PDF file as the reader sees it: objects found by scanning the bytes for their
// headers (no cross-reference table is trusted), the merged trailer, objects packed in
// object streams, reference resolution and decoded stream data with its budget.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

#include "pdf_import/reader/pdf_value.hpp"

namespace quillet {

struct PdfFont;

class PdfFile {
 public:
  static constexpr std::size_t maxFileBytes = 20 * 1024 * 1024;
  static constexpr std::size_t maxObjects = 100000;
  static constexpr std::size_t maxDecodedTotal = 64 * 1024 * 1024;
  static constexpr std::size_t maxFontTextTotal = 64 * 1024 * 1024;
  // Bytes lexed in all to read the file's objects: twice the file's size and 1 MiB more,
  // at most 64 MiB. Objects never overlap in a sound file, so its objects take at most its
  // own size (twice when headers inside streams are read too); in a file whose objects
  // open strings or dictionaries that run on into the next ones, each object would read
  // (and copy) the rest of the file again.
  static constexpr std::size_t maxObjectBytesTotal = 64 * 1024 * 1024;
  // How many stream lengths given as references are followed one inside another (a length
  // that is itself a stream whose length is another stream, and so on).
  static constexpr int maxLengthDepth = 32;

  // Scans a file's bytes. Throws PdfProblem tooLarge (over 20 MiB; "objects" for more than
  // 100,000 objects or objects that take more lexing than the cap below), notPdf,
  // encrypted and the scan's timeout.
  static std::unique_ptr<PdfFile> parse(std::vector<std::uint8_t> bytes);

  explicit PdfFile(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
  PdfFile(const PdfFile&) = delete;
  PdfFile& operator=(const PdfFile&) = delete;

  // The object a value stands for (following up to 32 references); null for a reference
  // that leads nowhere.
  PdfValue resolve(const PdfValue& value);
  // Resolves; a dictionary, or a stream's dictionary; else nothing.
  std::shared_ptr<const PdfDict> dict(const PdfValue& value);
  std::shared_ptr<const PdfArray> array(const PdfValue& value);
  // Resolves; an integer or real as a real (a non-finite real counts as none).
  std::optional<double> number(const PdfValue& value);

  // The decoded bytes of a stream, decoded once and counted toward the file's 64 MiB.
  // Throws PdfProblem tooLarge "streams" past that total, and the filters' problems.
  std::shared_ptr<const std::vector<std::uint8_t>> streamData(const PdfStream& stream);
  // Counts `bytes` more of decoded data toward the same 64 MiB: copies made of data already
  // counted, such as one stream joined into a page's content more than once. Throws
  // PdfProblem tooLarge "streams" past the total.
  void countDecoded(std::size_t bytes);

  std::span<const std::uint8_t> bytes() const { return bytes_; }
  const PdfDict& trailer() const { return trailer_; }
  // Object numbers with a plain header, in order of first appearance, and where each
  // object's body begins.
  const std::vector<std::int64_t>& offsetOrder() const { return offsetOrder_; }
  std::optional<std::size_t> offsetOf(std::int64_t num) const;
  // (object stream number, index) of an object found only in an object stream.
  std::optional<std::pair<std::int64_t, std::int64_t>> packedAt(std::int64_t num) const;
  std::size_t decodedTotal() const { return decodedTotal_; }

  // Fonts built from this file's font objects, keyed by the resolved object's identity;
  // each entry holds its object, so an identity is never reused while the file lives.
  std::shared_ptr<const PdfFont> cachedFont(const void* identity) const;
  void cacheFont(const void* identity, PdfValue object, std::shared_ptr<const PdfFont> font);
  // Counts the bytes of code texts the file's fonts hold: a few kilobytes of character map
  // can name 65,536 long texts, so fonts past 64 MiB of text in all throw PdfProblem
  // tooLarge "fonts".
  void countFontText(std::size_t bytes);

  // The raw bytes of a stream whose data begin at `start` (a view of the file).
  std::span<const std::uint8_t> streamBytes(const PdfDict& dict, std::size_t start);

 private:
  void scan();
  void scanHeaders();
  void scanObjectStreams(const std::vector<std::int64_t>& streams);
  void findRoot();
  PdfValue readAt(std::int64_t num);
  PdfValue fromObjStream(std::int64_t num);
  std::shared_ptr<const std::vector<std::uint8_t>> decode(const PdfStream& stream);
  std::optional<std::size_t> endstreamFrom(std::size_t start);
  // Counts bytes lexed for an object toward the cap; throws PdfProblem tooLarge "objects"
  // past it.
  void countObjectBytes(std::size_t bytes);

  // The header pairs of one object stream, read as far as a request has needed.
  struct StreamHeader {
    std::shared_ptr<const std::vector<std::uint8_t>> data;
    std::size_t lexerPos = 0;
    bool ended = false;
    std::vector<std::optional<std::int64_t>> offsets;
  };

  std::vector<std::uint8_t> bytes_;
  std::unordered_map<std::int64_t, std::size_t> offsets_;
  std::vector<std::int64_t> offsetOrder_;
  std::unordered_map<std::int64_t, std::pair<std::int64_t, std::int64_t>> packed_;
  std::vector<std::int64_t> packedOrder_;
  std::unordered_map<std::int64_t, PdfValue> objects_;
  PdfDict trailer_;
  // Keyed by the stream object's address: every stream is held by `objects_` for the
  // file's whole life, so an address is never reused for another stream.
  std::unordered_map<const PdfStream*, std::shared_ptr<const std::vector<std::uint8_t>>> decoded_;
  std::size_t decodedTotal_ = 0;
  int lengthDepth_ = 0;
  std::unordered_map<std::int64_t, StreamHeader> headers_;
  std::optional<std::vector<std::size_t>> endstreams_;
  struct CachedFont {
    PdfValue object;
    std::shared_ptr<const PdfFont> font;
  };
  std::unordered_map<const void*, CachedFont> fonts_;
  std::size_t fontTextTotal_ = 0;
  std::size_t objectBytesTotal_ = 0;
};

namespace pdf_file {

// The first position at or after `from` where `needle` occurs, or nothing.
std::optional<std::size_t> indexOf(std::span<const std::uint8_t> bytes, std::string_view needle,
                                   std::size_t from);
// A real truncated to an integer; nothing when it is not finite or out of range.
std::optional<long long> truncated(double value);

}  // namespace pdf_file

}  // namespace quillet
