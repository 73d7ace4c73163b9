#pragma once
// UI Automation: the CUIAutomation object, ElementFromHandle and the
// control-view tree walker, with the two properties the caption scan reads;
// the descendant search, names and the Invoke pattern the Clock mirror uses.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"
#include "platform/types.h"

namespace tarnel::platform {

inline constexpr int UIA_ButtonControlTypeId = 50000;
inline constexpr int UIA_TabItemControlTypeId = 50019;
inline constexpr int UIA_DocumentControlTypeId = 50030;
inline constexpr int UIA_InvokePatternId = 10000;

// An element handle: one reference to an IUIAutomationElement, owned by the
// session that handed it out and valid only until that session ends.
using UiaElement = uint64_t;

// One scan's elements. Every element the session hands out (each call that
// returns one gives a new reference, as COM does) is held by it and released
// when the session is destroyed, so a walk of hundreds of elements leaks none
// whichever way it ends. Used by one thread at a time; a handle from another
// or an ended session is refused.
class UiaSession {
 public:
  virtual ~UiaSession() = default;
  virtual Result<UiaElement> element_from_handle(Hwnd hwnd) = 0;
  // Control-view walker: none when there is no such element or the call fails.
  virtual std::optional<UiaElement> first_child(UiaElement el) = 0;
  virtual std::optional<UiaElement> next_sibling(UiaElement el) = 0;
  virtual Result<ScreenRect> bounding_rect(UiaElement el) = 0;
  virtual Result<int> control_type(UiaElement el) = 0;
  // FindAll(TreeScope_Descendants, CreateTrueCondition()): every descendant
  // in the order UI Automation returns them. An error when any of the three
  // calls fails.
  virtual Result<std::vector<UiaElement>> find_all_descendants(UiaElement el) = 0;
  // get_CurrentName (the BSTR as UTF-8), read at the time of the call.
  virtual Result<std::string> current_name(UiaElement el) = 0;
  // GetCurrentPatternAs(UIA_InvokePatternId, IID_IUIAutomationInvokePattern)
  // and Invoke; an error when the element has no such pattern or Invoke fails.
  virtual Status invoke(UiaElement el) = 0;
};

// The CUIAutomation object and its control-view walker, kept by the thread
// that created it for its whole life (COM is initialised on that thread).
class UiaClient {
 public:
  virtual ~UiaClient() = default;
  virtual std::unique_ptr<UiaSession> open_session() = 0;
};

class UiAutomation {
 public:
  virtual ~UiAutomation() = default;
  // CoInitializeEx(MTA) + CoCreateInstance(CUIAutomation), on the calling thread.
  virtual Result<std::unique_ptr<UiaClient>> create() = 0;
};

}  // namespace tarnel::platform
