#pragma once
// Lets a report through only when it differs from the one last let through:
// the pages learn nothing from a repeat, and each send wakes every web
// process. A page that starts listening later hears the last report from the
// shell's ReportMemory, so nothing has to be sent again while the state
// holds. Owned by one loop; not shared between threads.
#include <optional>

namespace tarnel {

template <class Payload>
class ChangeGate {
 public:
  // Whether `p` goes out; `always` lets it through regardless. What goes out
  // becomes the payload later ones are compared with.
  bool pass(const Payload& p, bool always = false) {
    if (last_ && *last_ == p && !always) return false;
    last_ = p;
    return true;
  }

 private:
  std::optional<Payload> last_;
};

}  // namespace tarnel
