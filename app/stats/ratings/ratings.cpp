#include "stats/ratings/ratings.hpp"

#include <sys/stat.h>
#include <unicode/decimfmt.h>
#include <unicode/locid.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <stdexcept>

#include "l10n/l10n.hpp"
#include "net/session/session_messages.hpp"
#include "platform/crypto.hpp"
#include "platform/decimal.hpp"
#include "platform/env.hpp"
#include "platform/files.hpp"
#include "platform/http.hpp"
#include "platform/json_in.hpp"
#include "platform/json_write.hpp"
#include "settings/settings.hpp"
#include "stats/log/solve.hpp"

namespace quillet {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t maxQueue = 500;
// A file of a few hundred buckets is a few megabytes; a larger one is kept aside unread.
constexpr std::size_t maxFileBytes = 32u << 20;
// A bucket answer above this counts as a failed download.
constexpr std::size_t maxBucketBytes = 1u << 20;
constexpr std::int64_t msPerDay = 86'400'000;
// Prefixed to the puzzle id in the rater id's MAC; fixed for every install.
constexpr std::string_view raterLabel = "quillet-ratings-v1|";
static_assert(raterLabel.size() == 19);

bool isHex(std::string_view text, std::size_t length) {
  return text.size() == length && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

void appendInt(std::string& out, std::int64_t value) {
  char digits[24];
  auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(digits, end);
}

BucketStars readStars(const JsonValue& object) {
  std::vector<BucketStars::Entry> entries;
  entries.reserve(object.size());
  for (std::size_t i = 0, n = object.size(); i < n; ++i) {
    std::string_view id = object.nameAt(i);
    JsonValue value = object.valueAt(i);
    if (!ratings::isPuzzleId(id) || !value.isArray() || value.size() != 4) continue;
    if (!value.at(0).isInt() || !value.at(1).isInt() || !value.at(2).isInt() ||
        !value.at(3).isInt()) {
      continue;
    }
    BucketStars::Entry& entry = entries.emplace_back();
    std::memcpy(entry.id.data(), id.data(), entry.id.size());
    entry.stars.average =
        static_cast<double>(std::clamp<std::int64_t>(value.at(0).asInt(), 10, 50)) / 10;
    entry.stars.ratings = value.at(1).asInt();
    entry.stars.finishes = value.at(2).asInt();
    entry.stars.minutes = value.at(3).asInt();
  }
  return BucketStars(std::move(entries));
}

std::string oneDecimal(double value) {
  icu::Locale locale(L10n::currentLocale().toString().c_str());
  UErrorCode status = U_ZERO_ERROR;
  icu::DecimalFormat format(icu::UnicodeString("0.0"), icu::DecimalFormatSymbols(locale, status),
                            status);
  if (U_FAILURE(status)) return decimal::fixed(value, 1);
  icu::UnicodeString out;
  format.format(value, out);
  std::string text;
  out.toUTF8String(text);
  return text;
}

}  // namespace

// ---- Community stars ----

namespace {

bool idBefore(const BucketStars::Entry& a, const BucketStars::Entry& b) {
  return std::memcmp(a.id.data(), b.id.data(), a.id.size()) < 0;
}

}  // namespace

BucketStars::BucketStars(std::vector<Entry> entries) : entries_(std::move(entries)) {
  // Only puzzle ids: the file's writer copies them without escaping.
  std::erase_if(entries_, [](const Entry& entry) { return !ratings::isPuzzleId(entry.puzzle()); });
  // Answers and files written by this program come in id order: one pass shows it.
  if (std::adjacent_find(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) {
        return !idBefore(a, b);
      }) == entries_.end()) {
    return;
  }
  // In a stable order an id's entries keep the order they came in: the last of each run
  // is the one that counts.
  std::stable_sort(entries_.begin(), entries_.end(), idBefore);
  std::size_t kept = 0;
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (i + 1 < entries_.size() && entries_[i + 1].id == entries_[i].id) continue;
    entries_[kept++] = entries_[i];
  }
  entries_.resize(kept);
}

const PuzzleStars* BucketStars::find(std::string_view puzzle) const {
  if (puzzle.size() != Entry{}.id.size()) return nullptr;
  auto at = std::lower_bound(entries_.begin(), entries_.end(), puzzle,
                             [](const Entry& entry, std::string_view id) {
                               return std::memcmp(entry.id.data(), id.data(), id.size()) < 0;
                             });
  if (at == entries_.end() || at->puzzle() != puzzle) return nullptr;
  return &at->stars;
}

const PuzzleStars& BucketStars::at(std::string_view puzzle) const {
  const PuzzleStars* stars = find(puzzle);
  if (!stars) throw std::out_of_range("no stars of that puzzle");
  return *stars;
}

std::string PuzzleStars::line() const {
  const AppLocalizations& l10n = L10n::current();
  std::string average = oneDecimal(this->average);
  if (minutes < 1) return l10n.ratingsStarsLine(average, finishes);
  return l10n.ratingsStarsLineMinutes(average, finishes, minutes);
}

std::string RatingItem::json() const {
  std::string out = "{\"puzzle\":";
  stats::appendJsonString(out, puzzle);
  out += ",\"rater\":";
  stats::appendJsonString(out, rater);
  out += ",\"stars\":";
  if (stars) {
    appendInt(out, *stars);
  } else {
    out += "null";
  }
  out += ",\"seconds\":";
  if (seconds) {
    appendInt(out, *seconds);
  } else {
    out += "null";
  }
  out += '}';
  return out;
}

namespace ratings {

std::string relayUrl() {
  return session::relayUrl();
}

std::string httpBase(std::string_view relay) {
  std::string base(relay);
  if (base.starts_with("ws")) base.replace(0, 2, "http");
  while (base.ends_with('/')) base.pop_back();
  return base;
}

std::optional<BucketStars> parseBucket(std::string_view text) {
  auto document = JsonDocument::parse(text, maxBucketBytes);
  if (!document || !document->root().isObject()) return std::nullopt;
  return readStars(document->root());
}

std::int64_t dayNumber(std::int64_t ms) {
  return ms / msPerDay;
}

bool isPuzzleId(std::string_view id) {
  return isHex(id, 16);
}

}  // namespace ratings

// ---- The store ----

struct Ratings::Flush {
  bool running = false;
  std::vector<Later<bool>> waiters;
};

Ratings::Ratings(fs::path file) : Ratings(std::move(file), Options{}) {}

Ratings::Ratings(fs::path file, Options options)
    : file_(std::move(file)), options_(std::move(options)), flush_(std::make_shared<Flush>()) {
  if (!options_.clock) options_.clock = stats::nowMs;
  if (options_.relay.empty()) options_.relay = ratings::relayUrl();
  load();
}

Ratings::~Ratings() {
  if (global() == this) setGlobal(nullptr);
}

namespace {
Ratings*& globalSlot() {
  static Ratings* ratings = nullptr;
  return ratings;
}
}  // namespace

Ratings* Ratings::global() {
  return globalSlot();
}

void Ratings::setGlobal(Ratings* ratings) {
  globalSlot() = ratings;
}

fs::path Ratings::defaultFile() {
  return Settings::stateFile("ratings.json");
}

bool Ratings::readText(std::string_view text) {
  auto document = JsonDocument::parse(text, maxFileBytes);
  if (!document || !document->root().isObject()) return false;
  const JsonValue root = document->root();
  bool whole = true;
  if (JsonValue secret = root["secret"]; secret.isString() && isHex(secret.str(), 64)) {
    secret_ = std::string(secret.str());
  } else {
    whole = false;
  }
  if (JsonValue queue = root["queue"]; queue.isArray()) {
    std::size_t n = std::min(queue.size(), maxQueue);
    whole = whole && queue.size() <= maxQueue;
    for (std::size_t i = 0; i < n; ++i) {
      JsonValue item = queue.at(i);
      if (!item.isObject() || !item["puzzle"].isString() || !item["rater"].isString()) {
        whole = false;
        continue;
      }
      RatingItem entry;
      entry.puzzle = std::string(item["puzzle"].str());
      entry.rater = std::string(item["rater"].str());
      if (JsonValue stars = item["stars"];
          stars.isInt() && stars.asInt() >= 1 && stars.asInt() <= 5) {
        entry.stars = stars.asInt();
      }
      if (JsonValue seconds = item["seconds"]; seconds.isInt()) entry.seconds = seconds.asInt();
      entry.serial = nextSerial_++;
      queue_.push_back(std::move(entry));
    }
  } else if (!queue.isNull()) {
    whole = false;
  }
  if (JsonValue buckets = root["buckets"]; buckets.isObject()) {
    for (std::size_t i = 0, n = buckets.size(); i < n; ++i) {
      JsonValue bucket = buckets.valueAt(i);
      if (!bucket.isObject() || !bucket["fetched"].isInt() || !bucket["stars"].isObject()) {
        whole = false;
        continue;
      }
      buckets_.insert_or_assign(
          std::string(buckets.nameAt(i)),
          RatingBucket{bucket["fetched"].asInt(), readStars(bucket["stars"])});
    }
  } else if (!buckets.isNull()) {
    whole = false;
  }
  return whole;
}

void Ratings::load() {
  std::optional<files::UnreadFile> unread;
  struct stat found {};
  if (file_.empty()) {
    secret_ = crypto::toHex(crypto::randomBytes(32));
    return;
  }
  if (::lstat(file_.c_str(), &found) == 0) {
    auto text = files::readText(file_, maxFileBytes);
    if (!text || !readText(*text)) {
      unread = files::UnreadFile{file_, static_cast<std::uint64_t>(found.st_dev),
                                 static_cast<std::uint64_t>(found.st_ino)};
    }
  }
  if (!secret_.empty()) return;
  secret_ = crypto::toHex(crypto::randomBytes(32));
  // The new secret is kept at once; what could not be read goes aside first.
  if (unread) {
    if (auto aside = files::keepUnreadAside(*unread)) {
      std::fprintf(stderr, "QUILLET: the ratings file %s could not be read; kept it as %s\n",
                   file_.c_str(), aside->c_str());
    }
  }
  save();
}

namespace {

// The file is written in pieces of this size from one buffer, so that a save never holds
// the whole text (megabytes with a few hundred buckets) and each piece is still in the
// cache when it goes out.
constexpr std::size_t writePiece = 256u << 10;
// The longest entry of a bucket's stars: a comma, the quoted id and its colon, four
// integers of up to 20 characters with their brackets and commas.
constexpr std::size_t entryRoom = 1 + 18 + 1 + 2 + 4 * 20 + 3;

// A file's text in one buffer: each part asks for room for its longest form and is written
// straight into it. With a piece size, the text so far is passed on (`full`) whenever it
// has grown past it; the last part stays in `text`.
class TextBuffer {
 public:
  template <typename Full>
  TextBuffer(std::string& text, std::size_t piece, Full& full)
      : text_(text),
        piece_(piece),
        full_(&full),
        pass_([](void* full, std::string_view part) { (*static_cast<Full*>(full))(part); }) {
    text_.resize(text_.capacity());
  }
  ~TextBuffer() { text_.resize(used_); }
  TextBuffer(const TextBuffer&) = delete;
  TextBuffer& operator=(const TextBuffer&) = delete;

  // Room for `count` bytes at the end of the text; `wrote` says where the writing ended.
  char* room(std::size_t count) {
    if (text_.size() - used_ < count) text_.resize(std::max(used_ + count, text_.size() * 2));
    return text_.data() + used_;
  }
  void wrote(const char* end) { used_ = static_cast<std::size_t>(end - text_.data()); }
  void raw(std::string_view part) {
    char* at = room(part.size());
    std::memcpy(at, part.data(), part.size());
    used_ += part.size();
  }
  // `part` as a JSON string.
  void string(std::string_view part) {
    scratch_.clear();
    stats::appendJsonString(scratch_, part);
    raw(scratch_);
  }
  // Passes the text so far on when it fills a piece.
  void pieceDone() {
    if (used_ < piece_) return;
    pass_(full_, std::string_view(text_.data(), used_));
    used_ = 0;
  }

 private:
  std::string& text_;
  std::size_t used_ = 0;
  std::size_t piece_;
  void* full_;
  void (*pass_)(void*, std::string_view);
  std::string scratch_;
};

// average × 10 rounded half away from zero, as std::llround has it, without the library
// call for the values a bucket holds. From 0.5 up to 2^50, adding one half is exact or
// rounds to a value with the same whole part; below 0.5 it may not (0.49999999999999994).
std::int64_t tenths(double average) {
  const double value = average * 10;
  if (value >= 0.5 && value < 0x1p50) return static_cast<std::int64_t>(value + 0.5);
  return std::llround(value);
}

// `value` in decimal at `at` (room for 20 bytes); the end of what was written.
char* putInteger(char* at, std::int64_t value) {
  if (value >= 0 && value < 100) {
    // The common small counts without the general conversion.
    if (value >= 10) *at++ = static_cast<char>('0' + value / 10);
    *at++ = static_cast<char>('0' + value % 10);
    return at;
  }
  return std::to_chars(at, at + 20, value).ptr;
}

// One entry of a bucket's stars: "id":[tenths,ratings,finishes,minutes]. Ids are puzzle
// ids, which need no escaping.
char* putEntry(char* at, const BucketStars::Entry& entry) {
  *at++ = '"';
  std::memcpy(at, entry.id.data(), entry.id.size());
  at += entry.id.size();
  std::memcpy(at, "\":[", 3);
  at += 3;
  at = putInteger(at, tenths(entry.stars.average));
  *at++ = ',';
  at = putInteger(at, entry.stars.ratings);
  *at++ = ',';
  at = putInteger(at, entry.stars.finishes);
  *at++ = ',';
  at = putInteger(at, entry.stars.minutes);
  *at++ = ']';
  return at;
}

// Builds the file's text of the secret, the queue and the buckets in `text`, calling
// `full(part)` with the text so far whenever it has grown past `piece` bytes. The last
// part stays in `text`.
template <typename Full>
void buildText(const std::string& secret, const std::vector<RatingItem>& queue,
               const std::map<std::string, RatingBucket>& buckets, std::string& text,
               std::size_t piece, Full full) {
  TextBuffer out(text, piece, full);
  out.raw("{\"secret\":");
  out.string(secret);
  out.raw(",\"queue\":[");
  for (std::size_t i = 0; i < queue.size(); ++i) {
    if (i) out.raw(",");
    out.raw(queue[i].json());
  }
  out.raw("],\"buckets\":{");
  bool firstBucket = true;
  for (const auto& [name, bucket] : buckets) {
    if (!firstBucket) out.raw(",");
    firstBucket = false;
    out.string(name);
    char* at = out.room(32);
    std::memcpy(at, ":{\"fetched\":", 12);
    at = putInteger(at + 12, bucket.fetched);
    out.wrote(at);
    out.raw(",\"stars\":{");
    // Each entry written where it lies in the buffer: a bucket holds hundreds.
    bool first = true;
    for (const BucketStars::Entry& entry : bucket.stars) {
      at = out.room(entryRoom);
      if (!first) *at++ = ',';
      first = false;
      out.wrote(putEntry(at, entry));
      out.pieceDone();
    }
    out.raw("}}");
  }
  out.raw("}}");
}

}  // namespace

std::string Ratings::toText() const {
  // Room for the usual lengths of items, buckets and entries at once.
  std::size_t room = 256 + queue_.size() * 200;
  for (const auto& [name, bucket] : buckets_) room += 64 + name.size() + bucket.stars.size() * 40;
  std::string out;
  out.reserve(room);
  buildText(secret_, queue_, buckets_, out, std::string::npos, [](std::string_view) {});
  return out;
}

void Ratings::save() {
  if (file_.empty()) return;
  // The file holds the secret: owner-only, written whole so that a crash cannot cost it.
  try {
    Settings::guardTestWrite(file_);
    if (file_.has_parent_path()) fs::create_directories(file_.parent_path());
    std::string piece;
    // Room for a piece and the entry that ends it (only a long bucket name needs more).
    piece.reserve(writePiece + 4096);
    files::writeAtomic(
        file_,
        [&](std::ostream& out) {
          auto write = [&out](std::string_view text) {
            out.write(text.data(), static_cast<std::streamsize>(text.size()));
          };
          buildText(secret_, queue_, buckets_, piece, writePiece, write);
          write(piece);
        },
        0600);
  } catch (const std::system_error& error) {
    std::fprintf(stderr, "QUILLET: could not save %s: %s\n", file_.c_str(), error.what());
  }
}

std::string Ratings::raterFor(std::string_view puzzle) const {
  std::string message(raterLabel);
  message += puzzle;
  return crypto::toHex(crypto::hmacSha256(secret_, message));
}

void Ratings::rate(const std::optional<std::string>& puzzle, int stars, std::int64_t seconds,
                   bool share) {
  if (!share || !puzzle) return;
  if (!ratings::isPuzzleId(*puzzle) || seconds < 30 || seconds > 86400) return;
  std::erase_if(queue_, [&](const RatingItem& item) { return item.puzzle == *puzzle; });
  RatingItem item;
  item.puzzle = *puzzle;
  item.rater = raterFor(*puzzle);
  if (stars >= 1 && stars <= 5) item.stars = stars;
  item.seconds = seconds;
  item.serial = nextSerial_++;
  queue_.push_back(std::move(item));
  save();
  flush().detach();
}

Task<void> Ratings::flush() {
  std::shared_ptr<Flush> state = flush_;
  Later<bool> done;
  state->waiters.push_back(done);
  if (!state->running) {
    state->running = true;
    runFlush(this, lifetime_.token(), state).detach();
  }
  co_await done;
}

Task<void> Ratings::runFlush(Ratings* self, Lifetime::Token alive, std::shared_ptr<Flush> state) {
  std::vector<RatingItem> items = self->queue_;
  const std::string address = ratings::httpBase(self->options_.relay) + "/ratings";
  http::Limits limits{self->options_.timeLimit, self->options_.timeLimit, self->options_.timeLimit,
                      self->options_.timeLimit};
  for (const RatingItem& item : items) {
    http::Request request;
    request.method = "POST";
    request.address = address;
    request.body = item.json();
    request.contentType = "application/json";
    int status = 0;
    {
      http::HttpGet client("Quillet/1.0", limits);
      try {
        http::Head head = co_await client.open(std::move(request));
        status = head.status;
      } catch (const std::exception&) {
        status = 0;
      }
    }
    if (!alive) break;
    if (status != 204 && status != 400) break;
    auto& queue = self->queue_;
    auto sent = std::find_if(queue.begin(), queue.end(), [&](const RatingItem& queued) {
      return queued.serial == item.serial;
    });
    if (sent != queue.end()) queue.erase(sent);
    self->save();
  }
  state->running = false;
  for (Later<bool>& waiter : std::exchange(state->waiters, {})) waiter.give(true);
}

Task<void> Ratings::refresh(std::vector<std::optional<std::string>> ids) {
  auto alive = lifetime_.token();
  std::vector<std::string> wanted;
  for (const auto& id : ids) {
    if (!id || !ratings::isPuzzleId(*id)) continue;
    std::string bucket = id->substr(0, 2);
    if (std::find(wanted.begin(), wanted.end(), bucket) == wanted.end()) wanted.push_back(bucket);
  }
  const std::int64_t today = ratings::dayNumber(options_.clock());
  const std::string base = ratings::httpBase(options_.relay) + "/ratings/b/";
  const http::Limits limits{options_.timeLimit, options_.timeLimit, options_.timeLimit,
                            options_.timeLimit};
  bool changed = false;
  for (const std::string& bucket : wanted) {
    if (auto known = buckets_.find(bucket);
        known != buckets_.end() && known->second.fetched == today) {
      continue;
    }
    int status = 0;
    std::string body;
    bool failed = false;
    {
      http::HttpGet client("Quillet/1.0", limits);
      try {
        const std::string address = base + bucket;
        http::Head head = co_await client.open(address);
        status = head.status;
        if (status == 200) {
          if (head.contentLength &&
              *head.contentLength > static_cast<std::int64_t>(maxBucketBytes)) {
            failed = true;
          }
          while (!failed) {
            auto chunk = co_await client.next();
            if (!chunk) break;
            if (body.size() + chunk->size() > maxBucketBytes) {
              failed = true;
              break;
            }
            body.append(chunk->begin(), chunk->end());
          }
        }
      } catch (const std::exception&) {
        failed = true;
      }
    }
    if (!alive) co_return;
    if (failed) co_return;
    if (status != 200) continue;
    auto stars = ratings::parseBucket(body);
    if (!stars) co_return;
    buckets_.insert_or_assign(bucket, RatingBucket{today, std::move(*stars)});
    changed = true;
  }
  if (changed) {
    save();
    changed_.emit();
  }
}

std::optional<PuzzleStars> Ratings::starsFor(const std::optional<std::string>& puzzle) const {
  if (!puzzle || puzzle->size() < 2) return std::nullopt;
  auto bucket = buckets_.find(puzzle->substr(0, 2));
  if (bucket == buckets_.end()) return std::nullopt;
  const PuzzleStars* stars = bucket->second.stars.find(*puzzle);
  if (!stars) return std::nullopt;
  return *stars;
}

}  // namespace quillet
