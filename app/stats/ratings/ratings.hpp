#pragma once

// The user's anonymous puzzle ratings, kept in ratings.json until the relay server's
// rating endpoint takes them, and the community stars the server publishes per bucket
// of puzzle ids (the first two characters), fetched at most once per day.

#include <sigc++/signal.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/async.hpp"

namespace quillet {

// The community stars of one puzzle.
struct PuzzleStars {
  double average = 0;  // 1.0 to 5.0, one decimal
  std::int64_t ratings = 0;
  std::int64_t finishes = 0;
  std::int64_t minutes = 0;  // below 1 when the server gives none

  // "4.2 stars, finished 12 times, usually in about 9 min", in the current language.
  std::string line() const;
  bool operator==(const PuzzleStars&) const = default;
};

// One rating waiting for upload.
struct RatingItem {
  std::string puzzle;
  std::string rater;
  std::optional<std::int64_t> stars;  // 1..5; none for a finish without stars
  std::optional<std::int64_t> seconds;
  std::uint64_t serial = 0;  // tells this item from an equal one queued later

  // {"puzzle":…,"rater":…,"stars":…,"seconds":…}
  std::string json() const;
};

// The community stars of one bucket, by puzzle id (16 lower-case hexadecimal characters)
// in ascending order, kept flat: a bucket holds hundreds and the file hundreds of buckets.
class BucketStars {
 public:
  struct Entry {
    std::array<char, 16> id;
    PuzzleStars stars;

    std::string_view puzzle() const { return {id.data(), id.size()}; }
    bool operator==(const Entry&) const = default;
  };

  BucketStars() = default;
  // Takes entries in any order; of a repeated id the last one counts, and entries whose id
  // is no puzzle id are dropped.
  explicit BucketStars(std::vector<Entry> entries);

  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  std::vector<Entry>::const_iterator begin() const { return entries_.begin(); }
  std::vector<Entry>::const_iterator end() const { return entries_.end(); }
  // The stars of `puzzle`, or null.
  const PuzzleStars* find(std::string_view puzzle) const;
  // The same; throws std::out_of_range when there are none.
  const PuzzleStars& at(std::string_view puzzle) const;

  bool operator==(const BucketStars&) const = default;

 private:
  std::vector<Entry> entries_;
};

struct RatingBucket {
  std::int64_t fetched = 0;  // day number of the download
  BucketStars stars;
  bool operator==(const RatingBucket&) const = default;
};

class Ratings {
 public:
  struct Options {
    // Milliseconds since the epoch, now.
    std::function<std::int64_t()> clock;
    // The relay server's address; empty: ratings::relayUrl().
    std::string relay;
    // The time limit of each request.
    std::chrono::milliseconds timeLimit{15000};
  };

  // Loads `file`; makes and saves a new secret when it holds no valid one. An empty path
  // keeps everything in memory.
  explicit Ratings(std::filesystem::path file);
  Ratings(std::filesystem::path file, Options options);
  ~Ratings();
  Ratings(const Ratings&) = delete;
  Ratings& operator=(const Ratings&) = delete;

  // "ratings.json" beside the settings file.
  static std::filesystem::path defaultFile();
  // The program's one store (made at start-up), or null while none is set.
  static Ratings* global();
  static void setGlobal(Ratings* ratings);

  // Queues a rating of a finished puzzle and starts an upload. Nothing unless `share`,
  // the id is 16 lower-case hexadecimal characters and 30 <= seconds <= 86400; stars
  // outside 1..5 are sent as null. A newer rating replaces an unsent one.
  void rate(const std::optional<std::string>& puzzle, int stars, std::int64_t seconds, bool share);
  // The install's stable, anonymous id for rating `puzzle`.
  std::string raterFor(std::string_view puzzle) const;

  // Uploads the queue, item by item, until the server refuses one. Joins the upload that
  // is running, if any; ends when it ends.
  Task<void> flush();
  // Downloads the buckets of the given ids that were not fetched today.
  Task<void> refresh(std::vector<std::optional<std::string>> ids);

  std::optional<PuzzleStars> starsFor(const std::optional<std::string>& puzzle) const;

  const std::vector<RatingItem>& queue() const { return queue_; }
  const std::map<std::string, RatingBucket>& buckets() const { return buckets_; }
  const std::filesystem::path& file() const { return file_; }

  // New community stars were stored.
  sigc::signal<void()>& signal_changed() { return changed_; }

  // The file's text, and reading one (for tests and fuzzing): false when the text did not
  // read whole. A store read from text keeps its secret only when the text holds one.
  std::string toText() const;
  bool readText(std::string_view text);
  // Writes the file now (owner-only, atomically); a failure is reported and ignored.
  void save();

 private:
  struct Flush;
  void load();
  static Task<void> runFlush(Ratings* self, Lifetime::Token alive, std::shared_ptr<Flush> state);

  std::filesystem::path file_;
  Options options_;
  std::string secret_;
  std::vector<RatingItem> queue_;
  std::uint64_t nextSerial_ = 1;
  std::map<std::string, RatingBucket> buckets_;
  std::shared_ptr<Flush> flush_;
  sigc::signal<void()> changed_;
  Lifetime lifetime_;
};

namespace ratings {

// QUILLET_RELAY when set and not empty, else the built-in relay server.
std::string relayUrl();
// The HTTP base of the rating endpoints: `relay` with a leading "ws" turned into "http"
// and no trailing slash.
std::string httpBase(std::string_view relay);
// The stars of a bucket answer (puzzle id → [average × 10, ratings, finishes, minutes]);
// entries of another form are skipped. Nothing when `text` is no JSON object or too long.
std::optional<BucketStars> parseBucket(std::string_view text);
// The number of whole days since 1970-01-01 UTC at `ms`.
std::int64_t dayNumber(std::int64_t ms);
// 16 lower-case hexadecimal characters.
bool isPuzzleId(std::string_view id);

}  // namespace ratings

}  // namespace quillet
