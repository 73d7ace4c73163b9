/*
 * Reaches the default playback device's volume control in steps, each needing the object the one
 * before returned; the first failure ends the chain with that step's error.
 */
#include "platform/endpoint_volume.h"

#include "platform/platform.h"
#include "platform/windows_error.h"

namespace tarnel::platform {

Result<std::unique_ptr<AudioEndpointVolume>> open_audio_endpoint(Platform& p) {
  if (!p.audio) return fail(windows_error_text(E_POINTER, "Invalid pointer"));
  p.audio->co_initialize_multithreaded();
  auto enumerator = p.audio->create_device_enumerator();
  if (!enumerator) return fail(enumerator.error());
  auto device = (*enumerator)->default_audio_endpoint(DataFlow::Render, Role::Console);
  if (!device) return fail(device.error());
  auto volume = (*device)->activate_endpoint_volume();
  if (!volume) return fail(volume.error());
  // A step that reports success without an interface is still a failure.
  if (!*volume) return fail(windows_error_text(E_POINTER, "Invalid pointer"));
  // `*volume` is an lvalue and a unique_ptr cannot be copied, so the move is what hands ownership
  // to the caller.
  return std::move(*volume);
}

}  // namespace tarnel::platform
