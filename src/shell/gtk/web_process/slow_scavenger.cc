// Each web process's allocator scavenger wakes once a second at most, as
// ours does (shell/gtk/allocator_scavenger.h). Runs when WebKit loads this
// module into the web process, before the page's script.
#include "shell/gtk/allocator_scavenger.h"

namespace {

[[gnu::constructor]] void slow_scavenger_at_load() { (void)tarnel::shell::gtk::slow_allocator_scavenger(); }

}  // namespace
