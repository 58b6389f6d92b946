#pragma once

// Background music: tracks listed in a playlist on the product's site, downloaded once
// into a cache folder and played one after the other in a shuffled order, while the
// user's music setting is on and no TV of the party plays music itself. The tracks are
// handed to `Sounds` as PlayTrack commands.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/async.hpp"

namespace quillet {

class Sounds;

class AppMusic {
 public:
  // The largest playlist and track accepted (the site's own files are far smaller).
  static constexpr std::size_t kPlaylistCap = 256 * 1024;
  static constexpr std::size_t kTrackCap = 16 * 1024 * 1024;
  static constexpr std::size_t kMaxTracks = 500;

  struct Track {
    std::string file;
    std::optional<double> seconds;
    bool operator==(const Track&) const = default;
  };

  // Runs `run` once after `delay`; the function it returns cancels it. Tests give a
  // fake clock; the default is a main-loop timer.
  using Schedule =
      std::function<std::function<void()>(std::chrono::seconds delay, std::function<void()> run)>;

  struct Options {
    Schedule schedule;                  // none: a main-loop timer
    std::optional<std::uint32_t> seed;  // none: a random seed
  };

  AppMusic(std::optional<std::filesystem::path> cacheFolder, std::shared_ptr<Sounds> sounds,
           Options options);
  AppMusic(std::optional<std::filesystem::path> cacheFolder, std::shared_ptr<Sounds> sounds)
      : AppMusic(std::move(cacheFolder), std::move(sounds), Options{}) {}
  ~AppMusic();
  AppMusic(const AppMusic&) = delete;
  AppMusic& operator=(const AppMusic&) = delete;

  bool on() const { return on_; }
  void setOn(bool on);
  bool tvPlaying() const { return tvPlaying_; }
  void setTvPlaying(bool playing);
  bool playing() const { return playing_; }

  const std::vector<Track>& playlist() const { return playlist_; }
  std::size_t cursor() const { return cursor_; }

  // The valid entries of a playlist file, in order; throws when the text is not JSON.
  static std::vector<Track> parsePlaylist(std::span<const std::uint8_t> bytes);
  // Whether a playlist's file name is a track's: "name.v<digits>.mp3" in lower case.
  static bool validTrackName(std::string_view file);
  // The time from a track's start to the next one: its length, rounded and kept in
  // 10 … 3600 (180 when unknown), plus 2 seconds.
  static std::chrono::seconds untilNext(const Track& track);

 private:
  Task<void> update();
  Task<void> loadPlaylist(std::uint64_t generation);
  Task<void> playNext(std::uint64_t generation);
  Task<std::optional<std::vector<std::uint8_t>>> trackBytes(std::string file);
  void prune(const std::vector<Track>& tracks);
  void cancelTimer();

  std::optional<std::filesystem::path> cacheFolder_;
  std::shared_ptr<Sounds> sounds_;
  std::string base_;
  Schedule schedule_;
  std::mt19937 random_;
  bool on_ = false;
  bool tvPlaying_ = false;
  bool playing_ = false;
  // Every change of the playing state starts a new generation; awaits of an older one
  // stop where they are, so turning music off and on never runs two chains of tracks.
  std::uint64_t generation_ = 0;
  std::function<void()> cancelTimer_;
  std::vector<Track> playlist_;
  std::size_t cursor_ = 0;
  Lifetime lifetime_;
};

// The program's music player, made at start-up; none before.
AppMusic* appMusic();
void setAppMusic(std::unique_ptr<AppMusic> music);

}  // namespace quillet
