/*
 * A thin front over a shared MprisWatcher: open() starts the watcher before wrapping it, requests
 * build a session manager on it, and destruction stops it.
 */
#include "platform/linux/media/mpris_sessions.h"

#include <unistd.h>

#include "platform/linux/media/mpris_adapters.h"
#include "platform/linux/media/mpris_watcher.h"
#include "platform/linux/proc_processes.h"

namespace tarnel::platform::linux_desktop {

MprisSessions::MprisSessions(std::shared_ptr<MprisWatcher> watcher) : watcher_(std::move(watcher)) {}

// Stopped explicitly, because the watcher is held by shared_ptr and another holder could keep it
// alive.
MprisSessions::~MprisSessions() { watcher_->stop(); }

OwnProcess own_process_tree() {
  // The pid is taken when the predicate is made, not at each call.
  return [self = uint32_t(::getpid())](uint32_t pid) { return ProcProcesses().descends_from(pid, self); };
}

Result<std::shared_ptr<MprisSessions>> MprisSessions::open(std::shared_ptr<Bus> bus, OwnProcess ours, SteadyNow now) {
  if (!bus) return fail(std::string("no session bus"));
  auto watcher = std::make_shared<MprisWatcher>(std::move(bus), std::move(ours), std::move(now));
  watcher->start();
  // The constructor is private, out of make_shared's reach, hence the plain new.
  return std::shared_ptr<MprisSessions>(new MprisSessions(std::move(watcher)));
}

void MprisSessions::set_art_fetch(ArtFetch fetch) { watcher_->set_art_fetch(std::move(fetch)); }

Result<AsyncOp<std::shared_ptr<MediaSessionManager>>> MprisSessions::request_async() {
  watcher_->admit_waiting();
  return completed_operation<std::shared_ptr<MediaSessionManager>>(mpris_session_manager(watcher_));
}

size_t MprisSessions::player_count() const { return watcher_->players().size(); }

size_t MprisSessions::resting_count() const { return watcher_->resting_count(); }

}  // namespace tarnel::platform::linux_desktop
