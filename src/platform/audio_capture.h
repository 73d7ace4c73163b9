#pragma once
// Shared-mode capture through Core Audio: IAudioClient (activated on an
// endpoint device, see audio_devices.h) and its IAudioCaptureClient. With the
// loopback flag on a render endpoint it hands back what the device plays.
//
// One capture thread owns both objects; dropping them releases them.
#include <cstdint>
#include <memory>

#include "common/result.h"

namespace tarnel::platform {

inline constexpr uint16_t WAVE_FORMAT_PCM = 0x0001;
inline constexpr uint16_t WAVE_FORMAT_IEEE_FLOAT = 0x0003;
inline constexpr uint16_t WAVE_FORMAT_EXTENSIBLE = 0xFFFE;

// The SubFormat GUID of WAVEFORMATEXTENSIBLE, reduced to the kinds we tell
// apart (KSDATAFORMAT_SUBTYPE_PCM, KSDATAFORMAT_SUBTYPE_IEEE_FLOAT).
enum class SubFormat { None, Pcm, IeeeFloat, Other };

// WAVEFORMATEX, with the extensible part when wFormatTag is WAVE_FORMAT_EXTENSIBLE.
struct WaveFormat {
  uint16_t format_tag = WAVE_FORMAT_IEEE_FLOAT;
  uint16_t channels = 2;
  uint32_t samples_per_sec = 48000;
  uint16_t bits_per_sample = 32;
  uint16_t block_align = 8;          // bytes per frame
  uint16_t valid_bits_per_sample = 0;
  uint32_t channel_mask = 0;
  SubFormat sub_format = SubFormat::None;
};

inline constexpr uint32_t AUDCLNT_SHAREMODE_SHARED = 0;
inline constexpr uint32_t AUDCLNT_STREAMFLAGS_LOOPBACK = 0x00020000;
inline constexpr uint32_t AUDCLNT_BUFFERFLAGS_DATA_DISCONTINUITY = 0x1;
inline constexpr uint32_t AUDCLNT_BUFFERFLAGS_SILENT = 0x2;

// One packet from GetBuffer. `data` is valid until ReleaseBuffer and may be
// null; it holds `frames` frames of block_align bytes each.
struct CapturePacket {
  const uint8_t* data = nullptr;
  uint32_t frames = 0;
  uint32_t flags = 0;
};

class AudioCaptureClient {
 public:
  virtual ~AudioCaptureClient() = default;
  virtual Result<uint32_t> get_next_packet_size() = 0;  // GetNextPacketSize, in frames
  virtual Result<CapturePacket> get_buffer() = 0;       // GetBuffer
  virtual Status release_buffer(uint32_t frames) = 0;    // ReleaseBuffer
};

class AudioClient {
 public:
  virtual ~AudioClient() = default;
  // GetMixFormat; the format's memory (CoTaskMemFree) is the seam's to free.
  virtual Result<WaveFormat> get_mix_format() = 0;
  // Initialize(share mode, stream flags, buffer duration and periodicity in
  // 100 ns units, format, no session GUID).
  virtual Status initialize(uint32_t share_mode, uint32_t stream_flags, int64_t buffer_duration,
                            int64_t periodicity, const WaveFormat& format) = 0;
  // GetService(IID_IAudioCaptureClient).
  virtual Result<std::unique_ptr<AudioCaptureClient>> get_capture_client() = 0;
  virtual Status start() = 0;  // Start
  virtual Status stop() = 0;   // Stop
};

}  // namespace tarnel::platform
