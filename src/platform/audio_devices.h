#pragma once
// The multimedia device API of Core Audio: COM on the calling thread, the
// device enumerator (MMDeviceEnumerator) and one endpoint device (IMMDevice),
// on which the endpoint volume and the audio client are activated.
//
// Each object is one COM reference: dropping the pointer releases it. Objects
// may be used from the thread that obtained them and handed to another; none
// is shared between threads at the same time.
#include <memory>

#include "common/result.h"
#include "platform/audio_capture.h"
#include "platform/endpoint_volume.h"

namespace tarnel::platform {

// EDataFlow and ERole.
enum class DataFlow { Render = 0, Capture = 1 };
enum class Role { Console = 0, Multimedia = 1, Communications = 2 };

class MmDevice {
 public:
  virtual ~MmDevice() = default;
  // IMMDevice::Activate(IID_IAudioEndpointVolume, CLSCTX_ALL, nullptr).
  virtual Result<std::unique_ptr<AudioEndpointVolume>> activate_endpoint_volume() = 0;
  // IMMDevice::Activate(IID_IAudioClient, CLSCTX_ALL, nullptr).
  virtual Result<std::unique_ptr<AudioClient>> activate_audio_client() = 0;
};

class MmDeviceEnumerator {
 public:
  virtual ~MmDeviceEnumerator() = default;
  // GetDefaultAudioEndpoint; an error (E_NOTFOUND) when there is no such device.
  virtual Result<std::unique_ptr<MmDevice>> default_audio_endpoint(DataFlow flow, Role role) = 0;
};

class AudioDevices {
 public:
  virtual ~AudioDevices() = default;
  // CoInitializeEx(nullptr, COINIT_MULTITHREADED) on the calling thread; the
  // outcome does not matter to any caller (an initialised thread goes on).
  virtual void co_initialize_multithreaded() = 0;
  // CoCreateInstance(CLSID_MMDeviceEnumerator, CLSCTX_ALL).
  virtual Result<std::unique_ptr<MmDeviceEnumerator>> create_device_enumerator() = 0;
};

}  // namespace tarnel::platform
