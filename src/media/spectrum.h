#pragma once
// The audio spectrum thread: while the page has the spectrum switched on
// (SPECTRUM_ACTIVE) it captures what the default output device plays
// (loopback), mixes it to mono, analyses it at most every 33 ms and sends
// `audio-spectrum`; otherwise it captures nothing and sleeps until the flag
// changes (SPECTRUM_WAKE).
//
// The capture run is a step machine: start_capture_run sets it up,
// capture_pass drains the packets and says whether to send levels and
// whether the run ends. Both read the clock only through the `now` they are
// given, so tests drive runs on the simulation's virtual clock;
// spectrum_thread is the real driver.
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "common/result.h"
#include "media/media_state.h"
#include "media/spectrum_analyser.h"
#include "platform/platform.h"
#include "shell/shell.h"

namespace tarnel::media {

using SteadyTime = std::chrono::steady_clock::time_point;

inline constexpr std::chrono::milliseconds kCapturePass{8};
inline constexpr std::chrono::milliseconds kAnalysisInterval{33};
inline constexpr std::chrono::milliseconds kStaleData{150};
inline constexpr std::chrono::milliseconds kSetupRetry{1000};
inline constexpr std::chrono::milliseconds kCaptureRetry{500};
inline constexpr int64_t kCaptureBufferDuration = 2'000'000;  // 100 ns units: 200 ms

// How the samples of an accepted mix format are read.
enum class SampleKind { Int16, Int32, Float32 };
struct SampleFormat {
  SampleKind kind;
  uint16_t channels;
  uint32_t block_align;  // bytes per frame
  uint32_t sample_rate;
};

// At least one channel, and 16-bit integers, 32-bit floats (the IEEE-float
// tag, or the extensible tag with a float sub-format) or 32-bit integers
// (PCM, plain or extensible: read as integers, never as floats). Anything
// else (24-bit, 8-bit, 64-bit) is refused.
std::optional<SampleFormat> accept_mix_format(const platform::WaveFormat& format);

// One mono sample per frame into the analyser: zeros when there is no data
// or the silent flag is set, else the mean over the channels (integers scaled
// to -1..1); a non-finite mean is 0.
void mix_packet(SpectrumAnalyser& analyser, const SampleFormat& format, const platform::CapturePacket& packet);

struct SpectrumRun {
  std::unique_ptr<platform::AudioClient> client;
  std::unique_ptr<platform::AudioCaptureClient> capture;
  SampleFormat format;
  SpectrumAnalyser analyser;
  SteadyTime last_analysis;
  SteadyTime last_data;
  bool failed = false;
};

// Sets up a run on the default render endpoint; a failing step gives its
// error and releases what was obtained.
Result<std::unique_ptr<SpectrumRun>> start_capture_run(platform::AudioDevices& audio, SteadyTime now);

struct CapturePass {
  std::optional<SpectrumLevels> levels;  // send these
  bool end = false;                      // the flag was cleared or the capture failed
};

// One pass after the 8 ms sleep.
CapturePass capture_pass(SpectrumRun& run, SteadyTime now, bool active);

// Stops the stream (errors ignored) and releases the run.
void end_capture_run(std::unique_ptr<SpectrumRun> run);

// The payload of audio-spectrum: five numbers, lowest band first.
std::string spectrum_payload(const SpectrumLevels& levels);

// The thread body; never returns.
[[noreturn]] void spectrum_thread(shell::App& app, std::shared_ptr<platform::Platform> p,
                                  std::shared_ptr<MediaState> state);

// Starts spectrum_thread, detached, with the platform and MediaState of
// managed state; without a platform nothing starts.
void start_spectrum_thread(shell::App& app);

}  // namespace tarnel::media
