#include "shell/gtk/allocator_scavenger.h"

#include <dlfcn.h>

#include <atomic>

namespace tarnel::shell::gtk {

bool slow_allocator_scavenger(double period_ms) {
  void* symbol = dlsym(RTLD_DEFAULT, "pas_scavenger_period_in_milliseconds");
  if (!symbol) return false;
  // The scavenger's thread reads the double with plain loads; an aligned
  // eight-byte store is never seen half-written.
  std::atomic_ref<double> period(*static_cast<double*>(symbol));
  if (period.load(std::memory_order_relaxed) < period_ms) period.store(period_ms, std::memory_order_relaxed);
  return true;
}

}  // namespace tarnel::shell::gtk
