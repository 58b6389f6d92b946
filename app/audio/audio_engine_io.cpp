// The GStreamer audio engine. One output pipeline (appsrc → convert → sink) plays a mix
// that the engine computes itself: every voice adds its samples at its own volume.
// Effects are decoded whole into memory when they are loaded; a music track is decoded
// while it plays by a small pipeline of its own (appsrc with the track's bytes →
// decodebin → appsink) that the mix pulls from.
//
// Threads: the mix is computed on the output's streaming thread, under the engine's
// lock; decoding a file runs on a worker. Everything the application sees (the Task
// results, handles) comes back on the main loop.

#include <gst/gst.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <mutex>
#include <stdexcept>

#include "audio/audio_engine.hpp"

namespace quillet {

namespace {

constexpr int kRate = 44100;
constexpr int kChannels = 2;
constexpr int kFramesPerBuffer = 512;  // about 12 ms
// The longest sound decoded whole into memory (the effects are well under a second).
constexpr std::size_t kMaxEffectSamples = std::size_t(kRate) * kChannels * 10;
constexpr const char* kRawCaps =
    "audio/x-raw,format=S16LE,layout=interleaved,channels=2,rate=44100";

using Samples = std::vector<std::int16_t>;

std::string errorText(GError* error) {
  std::string text = error && error->message ? error->message : "unknown error";
  if (error) g_error_free(error);
  return text;
}

void ensureGst() {
  static std::once_flag once;
  static std::string failure;
  std::call_once(once, [] {
    GError* error = nullptr;
    if (!gst_init_check(nullptr, nullptr, &error)) failure = errorText(error);
  });
  if (!failure.empty()) throw std::runtime_error(failure);
}

// Decodes a sound file whole into interleaved stereo samples (on a worker).
Samples decodeFile(const std::string& path) {
  std::string description = "filesrc name=src ! decodebin ! audioconvert ! audioresample ! " +
                            std::string(kRawCaps) + " ! appsink name=out sync=false";
  GError* error = nullptr;
  GstElement* pipeline = gst_parse_launch(description.c_str(), &error);
  if (!pipeline) throw std::runtime_error(errorText(error));
  if (error) g_error_free(error);
  GstElement* src = gst_bin_get_by_name(GST_BIN(pipeline), "src");
  GstElement* out = gst_bin_get_by_name(GST_BIN(pipeline), "out");
  g_object_set(src, "location", path.c_str(), nullptr);
  gst_element_set_state(pipeline, GST_STATE_PLAYING);

  Samples samples;
  bool tooLong = false;
  std::string failure;
  GstBus* bus = gst_element_get_bus(pipeline);
  const gint64 deadline = g_get_monotonic_time() + 10 * G_USEC_PER_SEC;
  while (true) {
    // An error does not wake a waiting pull: wait in short steps and look at the bus.
    GstSample* sample = nullptr;
    g_signal_emit_by_name(out, "try-pull-sample", guint64(50 * GST_MSECOND), &sample);
    if (!sample) {
      gboolean eos = FALSE;
      g_object_get(out, "eos", &eos, nullptr);
      if (eos) break;
      if (GstMessage* message = gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR)) {
        GError* gstError = nullptr;
        gst_message_parse_error(message, &gstError, nullptr);
        failure = errorText(gstError);
        gst_message_unref(message);
        break;
      }
      if (g_get_monotonic_time() > deadline) {
        failure = "decoding took too long";
        break;
      }
      continue;
    }
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    GstMapInfo map;
    if (buffer && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
      const auto* data = reinterpret_cast<const std::int16_t*>(map.data);
      samples.insert(samples.end(), data, data + map.size / sizeof(std::int16_t));
      gst_buffer_unmap(buffer, &map);
    }
    gst_sample_unref(sample);
    if (samples.size() > kMaxEffectSamples) {
      tooLong = true;
      break;
    }
  }
  gst_object_unref(bus);
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(src);
  gst_object_unref(out);
  gst_object_unref(pipeline);
  if (!failure.empty()) throw std::runtime_error(path + ": " + failure);
  if (tooLong) throw std::runtime_error(path + ": longer than 10 seconds");
  if (samples.empty()) throw std::runtime_error(path + ": no sound in it");
  return samples;
}

// The first sink of `names` (or of the installed audio sinks, by rank) that opens.
std::string probeSink(const std::vector<std::string>& names) {
  std::vector<std::string> candidates = names;
  if (candidates.empty()) {
    GList* factories = gst_element_factory_list_get_elements(
        GST_ELEMENT_FACTORY_TYPE_SINK | GST_ELEMENT_FACTORY_TYPE_MEDIA_AUDIO, GST_RANK_MARGINAL);
    factories = g_list_sort(factories, gst_plugin_feature_rank_compare_func);
    for (GList* item = factories; item; item = item->next) {
      std::string name = gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(item->data));
      // The automatic sink falls back to a fake one; it would hide a missing device.
      if (name.find("auto") == std::string::npos && name.find("fake") == std::string::npos) {
        candidates.push_back(name);
      }
    }
    gst_plugin_feature_list_free(factories);
  }
  for (const auto& name : candidates) {
    GstElement* sink = gst_element_factory_make(name.c_str(), nullptr);
    if (!sink) continue;
    gst_object_ref_sink(sink);
    GstStateChangeReturn opened = gst_element_set_state(sink, GST_STATE_READY);
    gst_element_set_state(sink, GST_STATE_NULL);
    gst_object_unref(sink);
    if (opened != GST_STATE_CHANGE_FAILURE) return name;
  }
  throw std::runtime_error("no audio output device");
}

struct Sound {
  std::shared_ptr<const Samples> pcm;                        // an effect, decoded
  std::shared_ptr<const std::vector<std::uint8_t>> encoded;  // a track, decoded while it plays
};

struct VoiceState {
  std::shared_ptr<const Samples> pcm;
  std::size_t position = 0;
  float volume = 1;
  GstElement* decoder = nullptr;  // a track's own pipeline
  GstElement* decoded = nullptr;  // its appsink
  Samples pending;                // decoded samples not mixed yet
  std::size_t pendingAt = 0;
  bool finished = false;
};

// The engine's state shared with the output's streaming thread.
struct Mixer {
  std::mutex lock;
  std::map<AudioEngine::Voice, VoiceState> voices;
  guint64 frames = 0;

  // Adds one voice's next samples into `mix`; false once the voice has nothing more.
  static bool addVoice(VoiceState& v, std::vector<float>& mix) {
    std::size_t at = 0;
    while (at < mix.size()) {
      if (v.pcm) {
        std::size_t n = std::min(mix.size() - at, v.pcm->size() - v.position);
        for (std::size_t i = 0; i < n; ++i) mix[at + i] += v.volume * (*v.pcm)[v.position + i];
        v.position += n;
        at += n;
        if (v.position >= v.pcm->size()) return false;
        continue;
      }
      if (v.pendingAt >= v.pending.size()) {
        v.pending.clear();
        v.pendingAt = 0;
        GstSample* sample = nullptr;
        g_signal_emit_by_name(v.decoded, "try-pull-sample", guint64(0), &sample);
        if (!sample) {
          gboolean eos = FALSE;
          g_object_get(v.decoded, "eos", &eos, nullptr);
          return !eos;  // not decoded yet: silence this round
        }
        GstBuffer* buffer = gst_sample_get_buffer(sample);
        GstMapInfo map;
        if (buffer && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
          const auto* data = reinterpret_cast<const std::int16_t*>(map.data);
          v.pending.assign(data, data + map.size / sizeof(std::int16_t));
          gst_buffer_unmap(buffer, &map);
        }
        gst_sample_unref(sample);
        continue;
      }
      std::size_t n = std::min(mix.size() - at, v.pending.size() - v.pendingAt);
      for (std::size_t i = 0; i < n; ++i) mix[at + i] += v.volume * v.pending[v.pendingAt + i];
      v.pendingAt += n;
      at += n;
    }
    return true;
  }

  GstBuffer* nextBuffer() {
    std::vector<float> mix(std::size_t(kFramesPerBuffer) * kChannels, 0.0f);
    {
      std::lock_guard guard(lock);
      for (auto it = voices.begin(); it != voices.end();) {
        VoiceState& v = it->second;
        if (!v.finished && !addVoice(v, mix)) v.finished = true;
        // A finished effect goes at once; a track's pipeline waits for stop().
        if (v.finished && !v.decoder) {
          it = voices.erase(it);
        } else {
          ++it;
        }
      }
    }
    GstBuffer* buffer =
        gst_buffer_new_allocate(nullptr, mix.size() * sizeof(std::int16_t), nullptr);
    GstMapInfo map;
    gst_buffer_map(buffer, &map, GST_MAP_WRITE);
    auto* out = reinterpret_cast<std::int16_t*>(map.data);
    for (std::size_t i = 0; i < mix.size(); ++i) {
      out[i] = static_cast<std::int16_t>(std::clamp(std::lround(mix[i]), -32768L, 32767L));
    }
    gst_buffer_unmap(buffer, &map);
    GST_BUFFER_PTS(buffer) = gst_util_uint64_scale(frames, GST_SECOND, kRate);
    GST_BUFFER_DURATION(buffer) = gst_util_uint64_scale(kFramesPerBuffer, GST_SECOND, kRate);
    frames += kFramesPerBuffer;
    return buffer;
  }

  static void onNeedData(GstElement* source, guint, gpointer data) {
    GstBuffer* buffer = static_cast<Mixer*>(data)->nextBuffer();
    GstFlowReturn flow;
    g_signal_emit_by_name(source, "push-buffer", buffer, &flow);
    gst_buffer_unref(buffer);
  }
};

void stopDecoder(GstElement* decoder, GstElement* decoded) {
  if (decoded) gst_object_unref(decoded);
  if (decoder) {
    gst_element_set_state(decoder, GST_STATE_NULL);
    gst_object_unref(decoder);
  }
}

class GstAudioEngine : public AudioEngine {
 public:
  explicit GstAudioEngine(std::vector<std::string> sinks)
      : sinks_(std::move(sinks)), mixer_(std::make_shared<Mixer>()) {}

  ~GstAudioEngine() override {
    if (output_) {
      gst_element_set_state(output_, GST_STATE_NULL);
      gst_object_unref(output_);
    }
    for (auto& [id, voice] : mixer_->voices) stopDecoder(voice.decoder, voice.decoded);
  }

  bool initialised() const override { return output_ != nullptr; }

  Task<void> initialise() override {
    // GStreamer starts on the worker too: reading its plugin registry takes a while.
    auto probe = [names = sinks_] {
      ensureGst();
      return probeSink(names);
    };
    std::string sinkName = co_await runInWorker(probe);
    if (output_) co_return;
    std::string description = "appsrc name=mix format=time caps=\"" + std::string(kRawCaps) +
                              "\" ! audioconvert ! audioresample ! " + sinkName + " name=sink";
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(description.c_str(), &error);
    if (!pipeline) throw std::runtime_error(errorText(error));
    if (error) g_error_free(error);
    GstElement* mix = gst_bin_get_by_name(GST_BIN(pipeline), "mix");
    g_object_set(mix, "max-bytes", guint64(kFramesPerBuffer * kChannels * 2 * 2), nullptr);
    g_signal_connect(mix, "need-data", G_CALLBACK(&Mixer::onNeedData), mixer_.get());
    gst_object_unref(mix);
    GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
    // Short device buffers keep an effect close to the key that asked for it.
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(sink), "buffer-time")) {
      g_object_set(sink, "buffer-time", gint64(60000), "latency-time", gint64(10000), nullptr);
    }
    g_object_set(sink, "sync", TRUE, nullptr);
    gst_object_unref(sink);
    if (gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
      gst_object_unref(pipeline);
      throw std::runtime_error("the audio output did not start");
    }
    output_ = pipeline;
  }

  Task<Source> loadAsset(std::filesystem::path path) override {
    auto decode = [file = path.string()] {
      ensureGst();
      return decodeFile(file);
    };
    Samples samples = co_await runInWorker(decode);
    Source id = ++lastId_;
    sounds_[id] = Sound{std::make_shared<const Samples>(std::move(samples)), nullptr};
    co_return id;
  }

  Task<Source> loadBytes(std::string, std::vector<std::uint8_t> bytes) override {
    Source id = ++lastId_;
    sounds_[id] =
        Sound{nullptr, std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes))};
    co_return id;
  }

  Voice play(Source source, double volume) override {
    auto sound = sounds_.find(source);
    if (sound == sounds_.end() || !output_) throw std::runtime_error("no such sound");
    VoiceState voice;
    voice.volume = static_cast<float>(std::clamp(volume, 0.0, 1.0));
    if (sound->second.pcm) {
      voice.pcm = sound->second.pcm;
    } else {
      startDecoder(*sound->second.encoded, voice);
    }
    Voice id = ++lastId_;
    std::lock_guard guard(mixer_->lock);
    mixer_->voices.emplace(id, std::move(voice));
    return id;
  }

  Task<void> stop(Voice voice) override {
    VoiceState state;
    {
      std::lock_guard guard(mixer_->lock);
      auto it = mixer_->voices.find(voice);
      if (it == mixer_->voices.end()) co_return;
      state = std::move(it->second);
      mixer_->voices.erase(it);
    }
    stopDecoder(state.decoder, state.decoded);
    co_return;
  }

  Task<void> release(Source source) override {
    sounds_.erase(source);
    co_return;
  }

  std::size_t activeVoices() override {
    std::lock_guard guard(mixer_->lock);
    return mixer_->voices.size();
  }

 private:
  static void startDecoder(const std::vector<std::uint8_t>& bytes, VoiceState& voice) {
    std::string description = "appsrc name=src ! decodebin ! audioconvert ! audioresample ! " +
                              std::string(kRawCaps) +
                              " ! appsink name=out sync=false max-buffers=16";
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(description.c_str(), &error);
    if (!pipeline) throw std::runtime_error(errorText(error));
    if (error) g_error_free(error);
    GstElement* src = gst_bin_get_by_name(GST_BIN(pipeline), "src");
    auto* copy = new std::vector<std::uint8_t>(bytes);
    GstBuffer* buffer = gst_buffer_new_wrapped_full(
        GST_MEMORY_FLAG_READONLY, copy->data(), copy->size(), 0, copy->size(), copy,
        [](gpointer data) { delete static_cast<std::vector<std::uint8_t>*>(data); });
    GstFlowReturn flow;
    g_signal_emit_by_name(src, "push-buffer", buffer, &flow);
    gst_buffer_unref(buffer);
    g_signal_emit_by_name(src, "end-of-stream", &flow);
    gst_object_unref(src);
    voice.decoded = gst_bin_get_by_name(GST_BIN(pipeline), "out");
    voice.decoder = pipeline;
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
  }

  std::vector<std::string> sinks_;
  std::shared_ptr<Mixer> mixer_;
  GstElement* output_ = nullptr;
  std::map<Source, Sound> sounds_;
  std::uint32_t lastId_ = 0;
};

}  // namespace

std::shared_ptr<AudioEngine> gstreamerEngine(std::vector<std::string> sinks) {
  return std::make_shared<GstAudioEngine>(std::move(sinks));
}

}  // namespace quillet
