/*
 * Reads a PDF by searching its bytes for object headers instead of following its cross-reference
 * table. parse checks size and signature, then scan records where objects lie, merges the
 * trailers, indexes the object streams and finds the catalog. After that, resolve reads objects on
 * demand, through readAt for plain ones and fromObjStream for packed ones, and both share the
 * cache objects_. Stream data is cut out by streamBytes and decoded once by streamData. Running
 * totals of lexed, decoded and font bytes bound the work, and passing one throws PdfProblem.
 */
#include "pdf_import/reader/pdf_file.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string_view>

#include "pdf_import/reader/pdf_filters.hpp"
#include "pdf_import/reader/pdf_lexer.hpp"

namespace quillet {

namespace {

bool isDigit(std::uint8_t byte) {
  return byte >= '0' && byte <= '9';
}

// White space as the scan's patterns see it: tab, line feed, vertical tab, form feed,
// carriage return, space and the no-break space of Latin-1.
bool isScanSpace(std::uint8_t byte) {
  return byte == 9 || byte == 10 || byte == 11 || byte == 12 || byte == 13 || byte == 32 ||
         byte == 0xA0;
}

bool isWordByte(std::uint8_t byte) {
  return isDigit(byte) || (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
         byte == '_';
}

bool opensHeader(std::uint8_t before) {
  // These are the bytes that may stand before a header for it to count: a null, white space or the
  // '>' that closes a dictionary. In "x12 0 obj" the header is matched but not recorded.
  return before == 0 || before == 9 || before == 10 || before == 12 || before == 13 ||
         before == 32 || before == '>';
}

bool startsWith(std::span<const std::uint8_t> bytes, std::size_t at, std::string_view text) {
  // Testing `at` first keeps the subtraction from wrapping below zero.
  return at <= bytes.size() && bytes.size() - at >= text.size() &&
         std::memcmp(bytes.data() + at, text.data(), text.size()) == 0;
}

// The header pattern "(\d{1,7})\s+(\d{1,5})\s+obj\b" tried at `at`: the end of the match
// and the object number, or nothing.
struct HeaderMatch {
  // Just past "obj", which is where the object's body begins and what offsets_ stores.
  std::size_t end;
  std::int64_t num;
};
std::optional<HeaderMatch> headerAt(std::span<const std::uint8_t> bytes, std::size_t at) {
  const std::size_t size = bytes.size();
  std::size_t i = at;
  std::int64_t num = 0;
  while (i < size && isDigit(bytes[i]) && i - at < 8) num = num * 10 + (bytes[i++] - '0');
  // The loop reads up to eight digits so that a number that is too long shows itself here.
  // "12345678 0 obj" fails at the 1, then matches from the 2, and scanHeaders drops that match
  // because a digit stands before it.
  if (i == at || i - at > 7) return std::nullopt;
  if (i >= size || !isScanSpace(bytes[i])) return std::nullopt;
  while (i < size && isScanSpace(bytes[i])) ++i;
  const std::size_t gen = i;
  while (i < size && isDigit(bytes[i]) && i - gen < 6) ++i;
  if (i == gen || i - gen > 5) return std::nullopt;
  if (i >= size || !isScanSpace(bytes[i])) return std::nullopt;
  while (i < size && isScanSpace(bytes[i])) ++i;
  if (!startsWith(bytes, i, "obj")) return std::nullopt;
  i += 3;
  // This is the word boundary of the pattern: "12 0 obj<<" passes, "12 0 object" does not.
  if (i < size && isWordByte(bytes[i])) return std::nullopt;
  return HeaderMatch{i, num};
}

std::optional<long long> integerOf(const PdfValue& value) {
  // Only a value held as an integer counts. A real gives nothing here, unlike in number().
  if (const std::int64_t* integer = value.integer()) return *integer;
  return std::nullopt;
}

}  // namespace

namespace pdf_file {

std::optional<std::size_t> indexOf(std::span<const std::uint8_t> bytes, std::string_view needle,
                                   std::size_t from) {
  if (needle.empty() || from > bytes.size()) return std::nullopt;
  const auto found = std::search(bytes.begin() + from, bytes.end(),
                                 std::boyer_moore_horspool_searcher(needle.begin(), needle.end()));
  if (found == bytes.end()) return std::nullopt;
  // The position counts from the start of `bytes`, not from `from`, so callers can continue the
  // search from it directly.
  return static_cast<std::size_t>(found - bytes.begin());
}

std::optional<long long> truncated(double value) {
  if (!std::isfinite(value)) return std::nullopt;
  const double whole = std::trunc(value);
  // The limit lies a little below 2^63, about 9.22e18, so the cast to long long stays defined.
  if (whole < -9.0e18 || whole > 9.0e18) return std::nullopt;
  return static_cast<long long>(whole);
}

}  // namespace pdf_file

std::shared_ptr<const PdfFont> PdfFile::cachedFont(const void* identity) const {
  const auto found = fonts_.find(identity);
  return found == fonts_.end() ? nullptr : found->second.font;
}

void PdfFile::cacheFont(const void* identity, PdfValue object,
                        std::shared_ptr<const PdfFont> font) {
  fonts_[identity] = {std::move(object), std::move(font)};
}

void PdfFile::countFontText(std::size_t bytes) {
  fontTextTotal_ += bytes;
  if (fontTextTotal_ > maxFontTextTotal) throw PdfProblem("tooLarge", "fonts");
}

std::unique_ptr<PdfFile> PdfFile::parse(std::vector<std::uint8_t> bytes) {
  if (bytes.size() > maxFileBytes) throw PdfProblem("tooLarge");
  // The signature may stand anywhere in the first 1024 bytes, so a file with some bytes before it
  // is still accepted.
  const std::span<const std::uint8_t> head(bytes.data(), std::min<std::size_t>(bytes.size(), 1024));
  if (!pdf_file::indexOf(head, "%PDF-", 0)) throw PdfProblem("notPdf");
  auto file = std::make_unique<PdfFile>(std::move(bytes));
  file->scan();
  // This has to follow scan(), which fills trailer_. An Encrypt entry that is null counts as
  // absent.
  if (const PdfValue* encrypt = file->trailer_.find("Encrypt"); encrypt && !encrypt->isNull()) {
    throw PdfProblem("encrypted");
  }
  return file;
}

void PdfFile::scan() {
  // Headers come first because everything after them reads objects through offsets_, even a stream
  // length given as a reference.
  scanHeaders();
  std::vector<PdfDict> trailers;
  // Classic trailers, in file order.
  for (std::size_t from = 0;;) {
    const std::optional<std::size_t> at = pdf_file::indexOf(bytes_, "trailer", from);
    if (!at) break;
    std::size_t i = *at + 7;
    // Moving on before the test below makes sure that a "trailer" without a dictionary is not
    // found again.
    from = i;
    while (i < bytes_.size() && isScanSpace(bytes_[i])) ++i;
    if (!startsWith(bytes_, i, "<<")) continue;
    from = i + 2;
    try {
      PdfLexer lexer(bytes_, i);
      if (std::optional<PdfValue> value = lexer.next()) {
        if (const PdfDict* dict = value->dict()) trailers.push_back(*dict);
      }
    } catch (const PdfProblem&) {
    }
    // The catch above can swallow a time-out, so the clock is tested again outside it.
    PdfBudget::checkTime();
  }
  // Cross-reference streams and object streams, in object order.
  std::vector<std::int64_t> objectStreams;
  for (std::int64_t num : offsetOrder_) {
    // Reading an object swallows its problems, a time-out among them: the clock is
    // tested between objects.
    PdfBudget::checkTime();
    const PdfValue object = readAt(num);
    const PdfStream* stream = object.stream();
    if (!stream) continue;
    const PdfValue* type = stream->dict->find("Type");
    if (!type) continue;
    if (type->isName("XRef")) trailers.push_back(*stream->dict);
    if (type->isName("ObjStm")) objectStreams.push_back(num);
  }
  // Classic trailers are merged first, in file order, then the dictionaries of cross-reference
  // streams in the order of offsetOrder_.
  for (const PdfDict& dict : trailers) {
    for (const auto& [key, value] : dict) trailer_.set(key, value);
  }
  scanObjectStreams(objectStreams);
  // The search for a catalog may need packed objects, so it runs after the object streams have
  // been indexed.
  findRoot();
}

void PdfFile::scanHeaders() {
  const std::size_t size = bytes_.size();
  std::size_t i = 0;
  while (i < size) {
    if (!isDigit(bytes_[i])) {
      ++i;
      continue;
    }
    const std::optional<HeaderMatch> match = headerAt(bytes_, i);
    if (!match) {
      ++i;
      continue;
    }
    // A match consumes its text whether or not the byte before it lets it count.
    const std::size_t start = i;
    i = match->end;
    if (start > 0 && !opensHeader(bytes_[start - 1])) continue;
    auto [entry, added] = offsets_.try_emplace(match->num, match->end);
    if (added) {
      offsetOrder_.push_back(match->num);
    } else {
      // A repeated number takes the later body but keeps its first place in the order. With object
      // 5 at 100 and again at 900, offsetOrder_ lists 5 once and readAt starts at 900.
      entry->second = match->end;
    }
    if (offsets_.size() > maxObjects) throw PdfProblem("tooLarge", "objects");
    PdfBudget::check();
  }
}

void PdfFile::scanObjectStreams(const std::vector<std::int64_t>& streams) {
  for (std::int64_t num : streams) {
    PdfBudget::checkTime();
    // scan() has already read each of these numbers with readAt, so the object is waiting in the
    // cache.
    const PdfValue container = objects_[num];
    const PdfStream* stream = container.stream();
    if (!stream) continue;
    const PdfValue* nValue = stream->dict->find("N");
    const std::optional<long long> n = nValue ? integerOf(resolve(*nValue)) : std::nullopt;
    // The count comes from the file and drives the loop below, so a missing, negative or oversized
    // one skips the stream.
    if (!n || *n < 0 || *n > static_cast<long long>(maxObjects)) continue;
    std::shared_ptr<const std::vector<std::uint8_t>> data;
    try {
      data = streamData(*stream);
    } catch (const PdfProblem&) {
      continue;
    }
    PdfLexer lexer(*data);
    for (long long k = 0; k < *n; ++k) {
      std::optional<PdfValue> first;
      try {
        first = lexer.next();
        // The header holds pairs of object number and offset. Only the number matters here, and
        // the offset is read past; fromObjStream reads it later.
        if (first && first->integer()) lexer.next();
      } catch (const PdfProblem& problem) {
        // Damaged data ends just this stream's list, while a time-out has to stop the whole scan.
        if (problem.kind() == "timeout") throw;
        break;
      }
      if (!first || !first->integer()) break;
      const std::int64_t member = *first->integer();
      // An object with a plain header takes precedence over a packed one of the same number, the
      // same choice resolve makes.
      if (!offsets_.contains(member)) {
        // The position `k` is stored, not the offset. A header "11 0 12 54" records object 11 at
        // index 0 and object 12 at index 1. When a later stream repeats a number, its place
        // replaces the earlier one.
        auto [entry, added] = packed_.try_emplace(member, num, k);
        if (added) {
          packedOrder_.push_back(member);
        } else {
          entry->second = {num, k};
        }
      }
      if (packed_.size() > maxObjects) throw PdfProblem("tooLarge", "objects");
    }
  }
}

void PdfFile::findRoot() {
  // A Root given by the trailer is kept without checking where it leads. Only without one is the
  // first object of type Catalog taken, plain objects before packed ones.
  if (const PdfValue* root = trailer_.find("Root"); root && !root->isNull()) return;
  auto tryNum = [&](std::int64_t num) {
    PdfBudget::checkTime();
    const PdfValue value = resolve(PdfValue(PdfRef{num, 0}));
    const PdfDict* dict = value.dict();
    if (!dict) return false;
    const PdfValue* type = dict->find("Type");
    if (!type || !type->isName("Catalog")) return false;
    trailer_.set("Root", PdfValue(PdfRef{num, 0}));
    return true;
  };
  for (std::int64_t num : offsetOrder_) {
    if (tryNum(num)) return;
  }
  for (std::int64_t num : packedOrder_) {
    if (tryNum(num)) return;
  }
}

std::optional<std::size_t> PdfFile::offsetOf(std::int64_t num) const {
  const auto found = offsets_.find(num);
  if (found == offsets_.end()) return std::nullopt;
  return found->second;
}

std::optional<std::pair<std::int64_t, std::int64_t>> PdfFile::packedAt(std::int64_t num) const {
  const auto found = packed_.find(num);
  if (found == packed_.end()) return std::nullopt;
  return found->second;
}

PdfValue PdfFile::resolve(const PdfValue& value) {
  PdfValue current = value;
  // The limit ends circular references: with 5 leading to 6 and 6 back to 5, the value is still a
  // reference after 32 rounds and becomes null.
  for (int round = 0; round < 32; ++round) {
    const PdfRef* ref = current.ref();
    if (!ref) return current;
    const std::int64_t num = ref->num;
    // Only the object number is used; the generation in the reference plays no part.
    current = packed_.contains(num) && !offsets_.contains(num) ? fromObjStream(num) : readAt(num);
  }
  return current.ref() ? PdfValue() : current;
}

std::shared_ptr<const PdfDict> PdfFile::dict(const PdfValue& value) {
  const PdfValue resolved = resolve(value);
  if (const auto* dict = std::get_if<std::shared_ptr<const PdfDict>>(&resolved.v)) return *dict;
  // The dictionary is shared, so it stays valid after `resolved` is gone.
  if (const PdfStream* stream = resolved.stream()) return stream->dict;
  return nullptr;
}

std::shared_ptr<const PdfArray> PdfFile::array(const PdfValue& value) {
  const PdfValue resolved = resolve(value);
  if (const auto* array = std::get_if<std::shared_ptr<const PdfArray>>(&resolved.v)) return *array;
  return nullptr;
}

std::optional<double> PdfFile::number(const PdfValue& value) {
  const PdfValue resolved = resolve(value);
  if (const std::int64_t* integer = resolved.integer()) return static_cast<double>(*integer);
  if (const double* real = resolved.real(); real && std::isfinite(*real)) return *real;
  return std::nullopt;
}

PdfValue PdfFile::readAt(std::int64_t num) {
  if (const auto cached = objects_.find(num); cached != objects_.end()) return cached->second;
  // The null placed here before reading stops endless recursion. If object 7 is a stream whose
  // Length is a reference to 7, the inner readAt finds this null, the length counts as missing and
  // the end is searched for instead.
  objects_.emplace(num, PdfValue());
  const auto offset = offsets_.find(num);
  if (offset == offsets_.end()) return PdfValue();
  PdfValue object;
  // The lexer lives outside the try so that its position can be counted below even when reading
  // fails.
  PdfLexer lexer(bytes_, offset->second);
  try {
    if (std::optional<PdfValue> value = lexer.next()) object = std::move(*value);
    if (const auto* dict = std::get_if<std::shared_ptr<const PdfDict>>(&object.v)) {
      lexer.skipWhite();
      if (startsWith(bytes_, lexer.pos, "stream")) {
        std::size_t start = lexer.pos + 6;
        // At most one line end is skipped, be it CR LF, LF or a lone CR; a further one belongs to
        // the data.
        if (start < bytes_.size() && bytes_[start] == '\r') ++start;
        if (start < bytes_.size() && bytes_[start] == '\n') ++start;
        auto stream = std::make_shared<PdfStream>();
        stream->dict = *dict;
        stream->raw = streamBytes(**dict, start);
        object = PdfValue(std::shared_ptr<const PdfStream>(std::move(stream)));
      }
    }
  } catch (const PdfProblem&) {
    object = PdfValue();
  }
  objects_[num] = object;
  // The lexer stops at the "stream" keyword, so stream data is not counted. Standing outside the
  // try, the cap's exception reaches the caller instead of turning the object into null.
  countObjectBytes(lexer.pos - offset->second);
  return object;
}

void PdfFile::countObjectBytes(std::size_t bytes) {
  objectBytesTotal_ += bytes;
  // A file of 1 MiB may have 3 MiB lexed: twice its size and 1 MiB more.
  const std::size_t cap = std::min(maxObjectBytesTotal, 2 * bytes_.size() + (1 << 20));
  if (objectBytesTotal_ > cap) throw PdfProblem("tooLarge", "objects");
}

std::optional<std::size_t> PdfFile::endstreamFrom(std::size_t start) {
  if (!endstreams_) {
    // One index of every "endstream" in the file, so that many streams without a usable
    // length do not each search the rest of the file.
    endstreams_.emplace();
    for (std::size_t from = 0;;) {
      const std::optional<std::size_t> at = pdf_file::indexOf(bytes_, "endstream", from);
      if (!at) break;
      endstreams_->push_back(*at);
      from = *at + 1;
    }
  }
  // The index was filled from front to back, so it is sorted and a binary search finds the first
  // entry at or after `start`.
  const auto found = std::lower_bound(endstreams_->begin(), endstreams_->end(), start);
  if (found == endstreams_->end()) return std::nullopt;
  return *found;
}

std::span<const std::uint8_t> PdfFile::streamBytes(const PdfDict& dict, std::size_t start) {
  const std::span<const std::uint8_t> all(bytes_);
  if (start > all.size()) start = all.size();
  std::optional<long long> length;
  if (const PdfValue* value = dict.find("Length")) {
    if (const PdfRef* ref = value->ref()) {
      // Reading the length can read another stream and its length in turn: past the
      // depth of references followed anywhere else, the length counts as missing.
      if (lengthDepth_ < maxLengthDepth) {
        ++lengthDepth_;
        // The destructor lowers the depth again even when readAt throws, so a failed read does not
        // use up the limit for later streams.
        struct Leave {
          int& depth;
          ~Leave() { --depth; }
        } leave{lengthDepth_};
        length = integerOf(readAt(ref->num));
      }
    } else {
      length = integerOf(*value);
    }
  }
  // Comparing with the bytes that remain, instead of adding the length to `start`, avoids overflow
  // for a huge length.
  if (length && *length >= 0 && static_cast<unsigned long long>(*length) <= all.size() - start) {
    PdfLexer after(all, start + static_cast<std::size_t>(*length));
    after.skipWhite();
    // A stated length is accepted only if "endstream" follows it, with white space allowed
    // between. Otherwise the data run to the next "endstream", or to the end of the file if there
    // is none.
    if (startsWith(all, after.pos, "endstream")) {
      return all.subspan(start, static_cast<std::size_t>(*length));
    }
  }
  std::size_t end = endstreamFrom(start).value_or(all.size());
  // The line end before "endstream" is not data: "AB" followed by CR LF gives two bytes. The tests
  // against `start` keep an empty stream from shrinking below zero.
  if (end > start && all[end - 1] == '\n') --end;
  if (end > start && all[end - 1] == '\r') --end;
  return all.subspan(start, end - start);
}

PdfValue PdfFile::fromObjStream(std::int64_t num) {
  if (const auto cached = objects_.find(num); cached != objects_.end()) return cached->second;
  // As in readAt, this null breaks cycles, for instance when the container's own entries lead back
  // to this object.
  objects_.emplace(num, PdfValue());
  const auto place = packed_.find(num);
  if (place == packed_.end()) return PdfValue();
  const auto [container, index] = place->second;
  const PdfValue holder = readAt(container);
  const PdfStream* stream = holder.stream();
  if (!stream) return PdfValue();
  const PdfValue* firstValue = stream->dict->find("First");
  const std::optional<long long> first =
      firstValue ? integerOf(resolve(*firstValue)) : std::nullopt;
  if (!first || *first < 0 || index < 0) return PdfValue();
  PdfValue object;
  try {
    // The parsed pairs stay in headers_, so reading many members goes through the header only
    // once. Decoding may add other entries to the map meanwhile, but unordered_map leaves its
    // elements in place, so the reference stays valid.
    StreamHeader& header = headers_[container];
    if (!header.data) header.data = streamData(*stream);
    PdfLexer lexer(*header.data, header.lexerPos);
    // Reading resumes at lexerPos and goes only as far as the wanted index.
    while (!header.ended && static_cast<std::int64_t>(header.offsets.size()) <= index) {
      const std::optional<PdfValue> number = lexer.next();
      const std::optional<PdfValue> offset = number ? lexer.next() : std::nullopt;
      if (!offset) header.ended = true;
      // An offset that is no integer is stored as empty, so that the indexes after it still match
      // their pairs.
      header.offsets.push_back(offset ? integerOf(*offset) : std::nullopt);
      header.lexerPos = lexer.pos;
    }
    if (static_cast<std::int64_t>(header.offsets.size()) > index) {
      const std::optional<long long> offset = header.offsets[index];
      const std::size_t size = header.data->size();
      if (offset && *offset >= 0 && static_cast<unsigned long long>(*first) < size &&
          static_cast<unsigned long long>(*offset) < size - static_cast<std::size_t>(*first)) {
        // Offsets count from First. With First 11 and the header "11 0 12 54", index 1 begins at
        // 11 + 54 = 65.
        PdfLexer body(*header.data, static_cast<std::size_t>(*first + *offset));
        if (std::optional<PdfValue> value = body.next()) object = std::move(*value);
      }
    }
  } catch (const PdfProblem&) {
    object = PdfValue();
  }
  objects_[num] = object;
  return object;
}

std::shared_ptr<const std::vector<std::uint8_t>> PdfFile::streamData(const PdfStream& stream) {
  // The cache goes by address, so pass the stream held by this file and not a copy: a copy would
  // be decoded and counted again. A hit adds nothing to the total.
  if (const auto cached = decoded_.find(&stream); cached != decoded_.end()) return cached->second;
  std::shared_ptr<const std::vector<std::uint8_t>> data = decode(stream);
  countDecoded(data->size());
  return data;
}

void PdfFile::countDecoded(std::size_t bytes) {
  decodedTotal_ += bytes;
  if (decodedTotal_ > maxDecodedTotal) throw PdfProblem("tooLarge", "streams");
}

std::shared_ptr<const std::vector<std::uint8_t>> PdfFile::decode(const PdfStream& stream) {
  using pdf_filters::Bytes;
  auto store = [&](Bytes bytes) {
    auto data = std::make_shared<const Bytes>(std::move(bytes));
    decoded_[&stream] = data;
    return data;
  };
  const PdfValue* filterValue = stream.dict->find("Filter");
  const PdfValue* parmsValue = stream.dict->find("DecodeParms");
  const PdfValue filter = filterValue ? resolve(*filterValue) : PdfValue();
  const PdfValue parms = parmsValue ? resolve(*parmsValue) : PdfValue();
  PdfArray filters;
  PdfArray parameters;
  // A single filter name becomes a list of one, so that the loop below handles both forms.
  if (filter.name()) {
    filters.push_back(filter);
    parameters.push_back(parms);
  } else if (const PdfArray* list = filter.array()) {
    filters = *list;
    if (const PdfArray* parmList = parms.array()) parameters = *parmList;
  } else {
    // Without a filter the raw bytes are the data. They are copied because `raw` is only a view of
    // the file.
    return store(Bytes(stream.raw.begin(), stream.raw.end()));
  }
  Bytes data(stream.raw.begin(), stream.raw.end());
  // Filters run in array order, each on the output of the one before, and take the parameters at
  // the same index.
  for (std::size_t i = 0; i < filters.size(); ++i) {
    const PdfValue name = resolve(filters[i]);
    if (!name.name()) break;
    std::shared_ptr<const PdfDict> parms;
    if (i < parameters.size()) parms = dict(parameters[i]);
    auto numberIn = [&](const char* key, long long fallback) {
      // A missing, non-numeric or out-of-range parameter falls back to the default rather than
      // failing the stream.
      if (!parms) return fallback;
      const PdfValue* value = parms->find(key);
      if (!value) return fallback;
      const std::optional<double> number = this->number(*value);
      if (!number) return fallback;
      return pdf_file::truncated(*number).value_or(fallback);
    };
    auto predictor = [&] {
      // With no parameters the predictor is 1, which in PDF means that no prediction was applied.
      return pdf_filters::Predictor{numberIn("Predictor", 1), numberIn("Colors", 1),
                                    numberIn("BitsPerComponent", 8), numberIn("Columns", 1)};
    };
    const std::string& n = name.name()->name;
    if (n == "FlateDecode" || n == "Fl") {
      data = pdf_filters::predict(pdf_filters::inflate(data), predictor());
    } else if (n == "LZWDecode" || n == "LZW") {
      // Clamping comes before the cast so that any number in the file fits an int.
      const long long early = std::clamp(numberIn("EarlyChange", 1), -8192LL, 8192LL);
      data = pdf_filters::predict(pdf_filters::lzw(data, static_cast<int>(early)), predictor());
    } else if (n == "ASCIIHexDecode" || n == "AHx") {
      data = pdf_filters::asciiHex(data);
    } else if (n == "ASCII85Decode" || n == "A85") {
      data = pdf_filters::ascii85(data);
    } else if (n == "RunLengthDecode" || n == "RL") {
      data = pdf_filters::runLength(data);
    } else {
      // An unlisted filter, such as DCTDecode for JPEG images, ends the chain without an error.
      // The caller then gets the bytes as the earlier filters left them, still encoded by this
      // one.
      break;
    }
  }
  return store(std::move(data));
}

}  // namespace quillet
