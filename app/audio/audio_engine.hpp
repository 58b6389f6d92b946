#pragma once

// The audio engine: short sounds loaded from the application's assets, music tracks
// from bytes in memory, several voices at once each at its own volume, a voice stopped
// by its handle. `gstreamerEngine()` is the desktop's (GStreamer); tests give their own.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/async.hpp"

namespace quillet {

class AudioEngine {
 public:
  using Source = std::uint32_t;
  using Voice = std::uint32_t;

  virtual ~AudioEngine() = default;
  virtual bool initialised() const = 0;
  // Opens the audio output; throws when there is none.
  virtual Task<void> initialise() = 0;
  // A sound file among the assets; throws when it cannot be read or decoded.
  virtual Task<Source> loadAsset(std::filesystem::path path) = 0;
  // A sound held in memory (a music track) under a name.
  virtual Task<Source> loadBytes(std::string name, std::vector<std::uint8_t> bytes) = 0;
  // Starts a voice at once; `volume` is 0 … 1.
  virtual Voice play(Source source, double volume) = 0;
  virtual Task<void> stop(Voice voice) = 0;
  virtual Task<void> release(Source source) = 0;
  // How many voices are sounding (a finished track counts until it is stopped).
  virtual std::size_t activeVoices() = 0;
};

// The GStreamer engine. It tries the audio sinks named in `sinks` in order (empty: the
// installed audio sinks by rank) and uses the first that opens.
std::shared_ptr<AudioEngine> gstreamerEngine(std::vector<std::string> sinks = {});

}  // namespace quillet
