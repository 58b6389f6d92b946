#include "stats/ratings/ratings.hpp"

#include <sys/stat.h>
#include <unicode/decimfmt.h>
#include <unicode/locid.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <ostream>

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
#include "stats/json_text.hpp"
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

std::map<std::string, PuzzleStars> readStars(const JsonValue& object) {
  std::map<std::string, PuzzleStars> stars;
  for (std::size_t i = 0, n = object.size(); i < n; ++i) {
    std::string_view id = object.nameAt(i);
    JsonValue value = object.valueAt(i);
    if (!ratings::isPuzzleId(id) || !value.isArray() || value.size() != 4) continue;
    if (!value.at(0).isInt() || !value.at(1).isInt() || !value.at(2).isInt() ||
        !value.at(3).isInt()) {
      continue;
    }
    PuzzleStars entry;
    entry.average = static_cast<double>(std::clamp<std::int64_t>(value.at(0).asInt(), 10, 50)) / 10;
    entry.ratings = value.at(1).asInt();
    entry.finishes = value.at(2).asInt();
    entry.minutes = value.at(3).asInt();
    stars.insert_or_assign(std::string(id), entry);
  }
  return stars;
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

std::optional<std::map<std::string, PuzzleStars>> parseBucket(std::string_view text) {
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
// the whole text (megabytes with a few hundred buckets).
constexpr std::size_t writePiece = 256u << 10;

// Builds the file's text of the secret, the queue and the buckets in `out`, calling
// `full(text)` with the text so far whenever it has grown past `piece` bytes, which is then
// dropped from `out`. The last part stays in `out`.
template <typename Full>
void buildText(const std::string& secret, const std::vector<RatingItem>& queue,
               const std::map<std::string, RatingBucket>& buckets, std::string& text,
               std::size_t piece, Full full) {
  json_write::Writer out(text);
  out.raw("{\"secret\":");
  out.string(secret);
  out.raw(",\"queue\":[");
  for (std::size_t i = 0; i < queue.size(); ++i) {
    if (i) out.put(',');
    out.raw(queue[i].json());
  }
  out.raw("],\"buckets\":{");
  bool firstBucket = true;
  for (const auto& [name, bucket] : buckets) {
    if (!firstBucket) out.put(',');
    firstBucket = false;
    out.string(name);
    out.raw(":{\"fetched\":");
    out.integer(bucket.fetched);
    out.raw(",\"stars\":{");
    // Each entry put together on the stack and handed on in one piece: a bucket holds
    // hundreds.
    stats::JsonText entries(out);
    bool first = true;
    for (const auto& [id, stars] : bucket.stars) {
      entries.room(stats::JsonText::stringRoom + 2 + 4 * 21);
      if (!first) entries.put(',');
      first = false;
      entries.string(id);
      entries.raw(":[");
      entries.integer(std::llround(stars.average * 10));
      entries.put(',');
      entries.integer(stars.ratings);
      entries.put(',');
      entries.integer(stars.finishes);
      entries.put(',');
      entries.integer(stars.minutes);
      entries.put(']');
      if (out.written().size() >= piece) {
        full(out.written());
        out.clear();
      }
    }
    entries.flush();
    out.raw("}}");
  }
  out.raw("}}");
}

}  // namespace

std::string Ratings::toText() const {
  std::string out;
  out.reserve(256 + queue_.size() * 200 + buckets_.size() * 16384);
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
    // Room for a piece and the entry that ends it (only an outsized id needs more).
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
  auto stars = bucket->second.stars.find(*puzzle);
  if (stars == bucket->second.stars.end()) return std::nullopt;
  return stars->second;
}

}  // namespace quillet
