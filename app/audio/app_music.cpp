/*
 * Turns two switches, the user's setting and whether a TV is playing, into one playing state and
 * runs a chain of tracks while that state holds. A change of state loads and shuffles the playlist
 * if none is held, then a track is fetched from the cache or the site, handed to Sounds, and a
 * timer is set to start the next. Coroutines share the cursor, playlist and generation counter, so
 * after an await they check that the player still exists and that their generation is current
 * before going on.
 */
#include "audio/app_music.hpp"

#include <glib.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <system_error>

#include "about/web_site.hpp"
#include "audio/sounds.hpp"
#include "net/download.hpp"
#include "platform/files.hpp"
#include "platform/json_in.hpp"

namespace quillet {

namespace fs = std::filesystem;

namespace {

AppMusic::Schedule mainLoopSchedule() {
  return [](std::chrono::seconds delay, std::function<void()> run) -> std::function<void()> {
    auto* job = new std::function<void()>(std::move(run));
    // The heap copy of the callback belongs to the GLib source: the destroy function deletes it
    // both after the timer fires and when the source is removed early.
    guint id = g_timeout_add_seconds_full(
        G_PRIORITY_DEFAULT, static_cast<guint>(delay.count()),
        [](gpointer data) -> gboolean {
          (*static_cast<std::function<void()>*>(data))();
          return G_SOURCE_REMOVE;
        },
        job, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
    return [id] { g_source_remove(id); };
  };
}

bool isLowerAlnumOrHyphen(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
}
bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

}  // namespace

AppMusic::AppMusic(std::optional<fs::path> cacheFolder, std::shared_ptr<Sounds> sounds,
                   Options options)
    : cacheFolder_(std::move(cacheFolder)),
      sounds_(std::move(sounds)),
      base_(site::base()),
      schedule_(options.schedule ? std::move(options.schedule) : mainLoopSchedule()),
      random_(options.seed ? *options.seed : std::random_device{}()) {}

// The pending timer callback holds a plain this pointer, so it must be cancelled before the
// members go.
AppMusic::~AppMusic() {
  cancelTimer();
}

void AppMusic::setOn(bool on) {
  if (on == on_) return;
  on_ = on;
  update().detach();
}

void AppMusic::setTvPlaying(bool playing) {
  if (playing == tvPlaying_) return;
  tvPlaying_ = playing;
  update().detach();
}

void AppMusic::cancelTimer() {
  // The member is emptied before the call, so one cancel function runs at most once and a repeated
  // call does nothing.
  if (cancelTimer_) std::exchange(cancelTimer_, nullptr)();
}

// Works backwards from the end: "rain-2.v13.mp3" loses ".mp3", then the two digits, then ".v",
// leaving "rain-2" to be checked. That remainder may hold no dot or slash, which is what lets the
// name be joined to a folder path.
bool AppMusic::validTrackName(std::string_view file) {
  // ^[a-z0-9-]+\.v[0-9]+\.mp3$
  constexpr std::string_view kEnd = ".mp3";
  if (!file.ends_with(kEnd)) return false;
  file.remove_suffix(kEnd.size());
  std::size_t digits = 0;
  while (digits < file.size() && isDigit(file[file.size() - 1 - digits])) ++digits;
  if (digits == 0) return false;
  file.remove_suffix(digits);
  if (!file.ends_with(".v")) return false;
  file.remove_suffix(2);
  return !file.empty() && std::all_of(file.begin(), file.end(), isLowerAlnumOrHyphen);
}

std::vector<AppMusic::Track> AppMusic::parsePlaylist(std::span<const std::uint8_t> bytes) {
  std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  std::optional<JsonDocument> json = JsonDocument::parse(text, kPlaylistCap);
  if (!json) throw std::runtime_error("the playlist is not JSON");
  std::vector<Track> tracks;
  JsonValue list = json->root()["tracks"];
  if (!json->root().isObject() || !list.isArray()) return tracks;
  // The limit counts accepted tracks, so skipped entries do not use it up.
  for (std::size_t i = 0; i < list.size() && tracks.size() < kMaxTracks; ++i) {
    JsonValue entry = list.at(i);
    JsonValue file = entry["file"];
    if (!entry.isObject() || !file.isString() || !validTrackName(file.str())) continue;
    Track track{std::string(file.str()), std::nullopt};
    JsonValue seconds = entry["seconds"];
    if (seconds.isNumber()) track.seconds = seconds.asDouble();
    tracks.push_back(std::move(track));
  }
  return tracks;
}

std::chrono::seconds AppMusic::untilNext(const Track& track) {
  // A length of 200.6 gives 201 + 2 = 203 seconds, 4 gives 12, and a missing one 182.
  double length = track.seconds ? std::clamp(*track.seconds, 10.0, 3600.0) : 180.0;
  return std::chrono::seconds(std::lround(length) + 2);
}

Task<void> AppMusic::update() {
  const bool playing = on_ && !tvPlaying_;
  if (playing == playing_) co_return;
  playing_ = playing;
  // Raised before the first await. If music goes on, off and on during a load, the counter goes 1,
  // 2, 3, and the first load wakes with 1 and drops its result.
  const std::uint64_t generation = ++generation_;
  sounds_->setMusicOn(playing);
  auto alive = lifetime_.token();
  if (playing) {
    // A loaded playlist and its cursor outlive a pause, so music resumes with the following track.
    // After a failed load the list is still empty and playNext returns at once.
    if (playlist_.empty()) {
      co_await loadPlaylist(generation);
      if (!alive || generation != generation_) co_return;
    }
    co_await playNext(generation);
  } else {
    cancelTimer();
    MusicCommand stop = StopMusic{};
    // The local copy keeps Sounds alive through the await even if this player is destroyed
    // meanwhile.
    auto sounds = sounds_;
    co_await sounds->music(std::move(stop));
  }
}

Task<void> AppMusic::loadPlaylist(std::uint64_t generation) {
  auto alive = lifetime_.token();
  try {
    http::Limits limits;
    limits.total = std::chrono::seconds(15);
    download::Result result =
        co_await download::download(base_ + "/music/playlist.json", kPlaylistCap, limits);
    if (!alive || generation != generation_) co_return;
    std::vector<Track> tracks = parsePlaylist(result.bytes);
    std::shuffle(tracks.begin(), tracks.end(), random_);
    prune(tracks);
    playlist_ = std::move(tracks);
  } catch (const std::exception&) {
    // No music this time; the playlist is tried again when music next starts.
  }
}

Task<void> AppMusic::playNext(std::uint64_t generation) {
  cancelTimer();
  // The empty check also protects the modulo below from a zero divisor.
  if (!playing_ || playlist_.empty() || generation != generation_) co_return;
  auto alive = lifetime_.token();
  auto sounds = sounds_;
  // At most one pass over the list: if no track can be fetched, the chain ends without setting a
  // timer.
  const std::size_t attempts = playlist_.size();
  for (std::size_t i = 0; i < attempts; ++i) {
    // Copied because it is used after awaits. With 3 tracks, cursor 4 picks index 1; the cursor
    // moves on before the fetch, so a failing track is passed over.
    Track track = playlist_[cursor_ % playlist_.size()];
    ++cursor_;
    std::optional<std::vector<std::uint8_t>> bytes = co_await trackBytes(track.file);
    if (!alive || !playing_ || generation != generation_) co_return;
    if (!bytes) continue;
    MusicCommand play = PlayTrack{track.file, std::move(*bytes)};
    co_await sounds->music(std::move(play));
    if (!alive || generation != generation_) co_return;
    cancelTimer_ =
        schedule_(untilNext(track), [this, generation] { playNext(generation).detach(); });
    co_return;
  }
}

// Takes the name by value so that the coroutine owns it across the download.
Task<std::optional<std::vector<std::uint8_t>>> AppMusic::trackBytes(std::string file) {
  // The name was checked against the track pattern: it cannot leave the cache folder.
  std::optional<fs::path> cached;
  if (cacheFolder_) {
    cached = *cacheFolder_ / file;
    std::error_code error;
    if (fs::is_regular_file(*cached, error)) {
      // A cached file that yields no bytes falls through to a fresh download.
      if (auto bytes = files::readAll(*cached, kTrackCap)) co_return bytes;
    }
  }
  std::optional<std::vector<std::uint8_t>> bytes;
  try {
    http::Limits limits;
    limits.total = std::chrono::seconds(60);
    download::Result result =
        co_await download::download(base_ + "/music/" + file, kTrackCap, limits);
    bytes = std::move(result.bytes);
  } catch (const std::exception&) {
    co_return std::nullopt;
  }
  if (cached) {
    try {
      fs::create_directories(*cacheFolder_);
      files::writeAtomic(*cached, std::span<const std::uint8_t>(*bytes));
    } catch (const std::exception&) {
      co_return std::nullopt;
    }
  }
  co_return bytes;
}

void AppMusic::prune(const std::vector<Track>& tracks) {
  if (!cacheFolder_ || !fs::is_directory(*cacheFolder_)) return;
  std::vector<std::string> keep;
  for (const auto& track : tracks) keep.push_back(track.file);
  // Only plain files directly inside the folder; a listing failure fails the load.
  for (const auto& entry : fs::directory_iterator(*cacheFolder_)) {
    std::error_code error;
    // is_regular_file follows symbolic links, so links need their own test.
    if (!entry.is_regular_file(error) || entry.is_symlink(error)) continue;
    std::string name = entry.path().filename().string();
    if (!name.ends_with(".mp3")) continue;
    // Names carry a version, so once "rain.v2.mp3" is listed alone, a cached "rain.v1.mp3" is
    // removed.
    if (std::find(keep.begin(), keep.end(), name) != keep.end()) continue;
    fs::remove(entry.path(), error);
  }
}

namespace {
std::unique_ptr<AppMusic>& musicHolder() {
  static std::unique_ptr<AppMusic> music;
  return music;
}
}  // namespace

AppMusic* appMusic() {
  return musicHolder().get();
}
// Replacing the player destroys the previous one, so pointers obtained earlier from appMusic()
// must not be kept across this call.
void setAppMusic(std::unique_ptr<AppMusic> music) {
  musicHolder() = std::move(music);
}

}  // namespace quillet
