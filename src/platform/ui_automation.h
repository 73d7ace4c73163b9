#pragma once
// UI Automation: the CUIAutomation object, ElementFromHandle and the
// control-view tree walker, with the two properties the caption scan reads.
#include <cstdint>
#include <memory>
#include <optional>

#include "common/result.h"
#include "platform/types.h"

namespace tarnel::platform {

inline constexpr int UIA_ButtonControlTypeId = 50000;
inline constexpr int UIA_TabItemControlTypeId = 50019;
inline constexpr int UIA_DocumentControlTypeId = 50030;

// An element reference, valid within the session that gave it.
using UiaElement = uint64_t;

class UiaSession {
 public:
  virtual ~UiaSession() = default;
  virtual Result<UiaElement> element_from_handle(Hwnd hwnd) = 0;
  // Control-view walker: none when there is no such element or the call fails.
  virtual std::optional<UiaElement> first_child(UiaElement el) = 0;
  virtual std::optional<UiaElement> next_sibling(UiaElement el) = 0;
  virtual Result<ScreenRect> bounding_rect(UiaElement el) = 0;
  virtual Result<int> control_type(UiaElement el) = 0;
};

class UiAutomation {
 public:
  virtual ~UiAutomation() = default;
  // CoInitializeEx(MTA) + CoCreateInstance(CUIAutomation).
  virtual Result<std::unique_ptr<UiaSession>> create() = 0;
};

}  // namespace tarnel::platform
