#pragma once
// The one text of a failed Windows Runtime, COM or Core Audio call: the
// error's message, a space and the code as "(0x8007001F)"; the code alone
// when there is no message. Implementations of the seam build their error
// texts with it (a Windows one from the error object's description or
// FormatMessage), so callers hand the text on unchanged.
#include <cstdint>
#include <string>
#include <string_view>

namespace tarnel::platform {

using HResult = uint32_t;

inline constexpr HResult E_POINTER = 0x80004003;
inline constexpr HResult E_FAIL = 0x80004005;
inline constexpr HResult E_NOTFOUND = 0x80070490;                       // HRESULT_FROM_WIN32(ERROR_NOT_FOUND)
inline constexpr HResult E_BOUNDS = 0x8000000B;
inline constexpr HResult ERROR_TIMEOUT_HRESULT = 0x800705B4;            // HRESULT_FROM_WIN32(ERROR_TIMEOUT)
inline constexpr HResult RPC_E_DISCONNECTED = 0x80010108;
inline constexpr HResult AUDCLNT_E_DEVICE_INVALIDATED = 0x88890004;
inline constexpr HResult AUDCLNT_E_UNSUPPORTED_FORMAT = 0x88890008;
inline constexpr HResult AUDCLNT_E_SERVICE_NOT_RUNNING = 0x88890010;

std::string windows_error_text(HResult code, std::string_view message = {});

// ERROR_TIMEOUT's text: a wait or a call to another program that passed its
// time limit, the same words wherever it ended.
std::string timeout_error_text();

}  // namespace tarnel::platform
