#include "platform/linux/buses/bus_size_guard.h"

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <utility>


namespace tarnel::platform::linux_desktop {

RunSpacing::Clock::time_point RunSpacing::ask(Clock::time_point now) {
  if (!due_) due_ = last_run_ ? std::max(now, *last_run_ + spacing_) : now;
  return *due_;
}

void RunSpacing::ran(Clock::time_point now) {
  last_run_ = now;
  due_.reset();
}

namespace {

std::atomic<size_t> dropped{0};
std::atomic<size_t> trimmed{0};

// The one thread that trims, started by the first ask and left to the end
// of the process. `spacing` and `asked_since_run` are guarded by `mutex`;
// every ask is announced on `asked`.
//
// A trim that served an ask is followed by one more a spacing later: what
// is freed just after a trim (a message let go by its last handler, the read
// buffer of a replaced connection, freed by GDBus's thread once the
// connection is gone) is handed back too.
struct Trimmer {
  std::mutex mutex;
  std::condition_variable asked;
  RunSpacing spacing{kTrimSpacing};
  bool asked_since_run = false;

  Trimmer() { std::thread([this] { run(); }).detach(); }

  void ask() {
    {
      std::lock_guard lock(mutex);
      spacing.ask(spacing_now());
      asked_since_run = true;
    }
    asked.notify_one();
  }

  bool waiting() {
    std::lock_guard lock(mutex);
    return spacing.due().has_value();
  }

  [[noreturn]] void run() {
    std::unique_lock lock(mutex);
    for (;;) {
      asked.wait(lock, [&] { return spacing.due().has_value(); });
      auto due = *spacing.due();
      if (spacing_now() < due) {
        asked.wait_for(lock, spacing_sleep(due));
        continue;
      }
      // Marked before it runs: what is freed during the trim asks again.
      auto now = spacing_now();
      spacing.ran(now);
      if (std::exchange(asked_since_run, false)) spacing.ask(now);
      lock.unlock();
      malloc_trim(0);
      trimmed.fetch_add(1);
      lock.lock();
    }
  }
};

// The error that answers a call whose reply was too large: same serial and
// sender, so GDBus hands it to the caller in place of the reply.
GDBusMessage* too_large_answer(GDBusMessage* reply, size_t size) {
  GDBusMessage* e = g_dbus_message_new();
  g_dbus_message_set_message_type(e, G_DBUS_MESSAGE_TYPE_ERROR);
  g_dbus_message_set_reply_serial(e, g_dbus_message_get_reply_serial(reply));
  if (const gchar* sender = g_dbus_message_get_sender(reply)) g_dbus_message_set_sender(e, sender);
  g_dbus_message_set_error_name(e, "org.freedesktop.DBus.Error.LimitsExceeded");
  std::string text = "reply of " + std::to_string(size) + " bytes is larger than " +
                     std::to_string(kMaxMessageBytes);
  g_dbus_message_set_body(e, g_variant_new("(s)", text.c_str()));
  return e;
}

// What the filter of one connection needs. The filter runs on GDBus's own
// thread and reaches the owner only through a job on the owner's context.
struct GuardOwner {
  GMainContext* context;  // a reference of ours; null with no owner to tell
  std::function<void(const DroppedMessage&)> on_drop;
  static void free(gpointer data) {
    auto* owner = static_cast<GuardOwner*>(data);
    if (owner->context) g_main_context_unref(owner->context);
    delete owner;
  }
  void tell_dropped(DroppedMessage what) const {
    if (!context || !on_drop) return;
    struct Job {
      std::function<void(const DroppedMessage&)> on_drop;
      DroppedMessage what;
    };
    GSource* source = g_idle_source_new();
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(
        source,
        [](gpointer data) -> gboolean {
          auto* job = static_cast<Job*>(data);
          job->on_drop(job->what);
          return G_SOURCE_REMOVE;
        },
        new Job{on_drop, std::move(what)}, [](gpointer data) { delete static_cast<Job*>(data); });
    g_source_attach(source, context);
    g_source_unref(source);
  }
};

// Marks a large message: its last reference, dropped on whichever thread
// lets go of it last (GDBus's, or the owner's after the handlers), frees its
// parse and then asks for the trim.
void trim_once_freed(GDBusMessage* message) {
  static char key;
  g_object_set_data_full(G_OBJECT(message), "tarnel-trim-once-freed", &key, [](gpointer) { ask_for_trim(); });
}

// GDBus's thread, for every message: lets a small one pass, marks a large
// one for the trim, and drops one that is too large.
GDBusMessage* screen_message(GDBusConnection*, GDBusMessage* message, gboolean incoming, gpointer data) {
  if (!incoming) return message;
  GVariant* body = g_dbus_message_get_body(message);
  size_t size = body ? g_variant_get_size(body) : 0;
  if (size < kTrimAfterBytes) return message;
  trim_once_freed(message);
  if (size <= kMaxMessageBytes) return message;
  // A reply, or an error in its place: its caller is answered now, not at
  // the end of its time limit.
  GDBusMessage* answer = nullptr;
  auto type = g_dbus_message_get_message_type(message);
  bool is_answer = type == G_DBUS_MESSAGE_TYPE_METHOD_RETURN || type == G_DBUS_MESSAGE_TYPE_ERROR;
  if (is_answer) answer = too_large_answer(message, size);
  const gchar* sender = g_dbus_message_get_sender(message);
  DroppedMessage what{sender ? sender : "", is_answer};
  g_object_unref(message);
  static_cast<GuardOwner*>(data)->tell_dropped(std::move(what));
  dropped.fetch_add(1);
  return answer;
}

Trimmer& trimmer() {
  // Never destroyed: its thread runs to the end of the process.
  static Trimmer* one = new Trimmer();
  return *one;
}

}  // namespace

void guard_message_sizes(GDBusConnection* connection, GMainContext* owner,
                         std::function<void(const DroppedMessage&)> on_drop) {
  g_dbus_connection_add_filter(connection, screen_message,
                               new GuardOwner{owner ? g_main_context_ref(owner) : nullptr, std::move(on_drop)},
                               GuardOwner::free);
}

void ask_for_trim() { trimmer().ask(); }

size_t messages_dropped() { return dropped.load(); }
size_t trims_run() { return trimmed.load(); }
bool trim_waiting() { return trimmer().waiting(); }

}  // namespace tarnel::platform::linux_desktop
