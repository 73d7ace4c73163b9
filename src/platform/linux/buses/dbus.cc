#include "platform/linux/buses/dbus.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <future>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/linux/buses/bus_address.h"

namespace tarnel::platform::linux_desktop {

// ---- Variant ----

Variant Variant::adopt(GVariant* v) {
  Variant out;
  out.v_ = v ? g_variant_take_ref(v) : nullptr;
  return out;
}

Variant::Variant(const Variant& o) : v_(o.v_ ? g_variant_ref(o.v_) : nullptr) {}

Variant& Variant::operator=(const Variant& o) {
  if (this != &o) {
    if (v_) g_variant_unref(v_);
    v_ = o.v_ ? g_variant_ref(o.v_) : nullptr;
  }
  return *this;
}

Variant& Variant::operator=(Variant&& o) noexcept {
  if (this != &o) {
    if (v_) g_variant_unref(v_);
    v_ = o.v_;
    o.v_ = nullptr;
  }
  return *this;
}

Variant::~Variant() {
  if (v_) g_variant_unref(v_);
}

Variant Variant::child(size_t index) const {
  if (!v_ || !g_variant_is_container(v_) || index >= g_variant_n_children(v_)) return {};
  return adopt(g_variant_get_child_value(v_, index));
}

Variant Variant::unboxed() const {
  if (v_ && g_variant_is_of_type(v_, G_VARIANT_TYPE_VARIANT)) return adopt(g_variant_get_variant(v_));
  return *this;
}

Variant Variant::lookup(const char* key) const {
  if (!v_ || !g_variant_is_of_type(v_, G_VARIANT_TYPE_VARDICT)) return {};
  size_t n = std::min<size_t>(g_variant_n_children(v_), kMaxLookupEntries);
  for (size_t i = 0; i < n; ++i) {
    Variant entry = child(i);
    Variant name = entry.child(0);
    if (std::strcmp(g_variant_get_string(name.get(), nullptr), key) == 0) return entry.child(1).unboxed();
  }
  return {};
}

// ---- Bus ----

namespace {

std::string error_text(const std::string& what, GError* error) {
  std::string text = what + ": " + (error ? error->message : "unknown error");
  if (error) g_error_free(error);
  return text;
}

struct SignalSlot {
  SignalHandler handler;
};

struct NameSlot {
  NameHandler handler;
};

// A call's floating parameters are consumed even when it is never sent.
void drop_params(GVariant* params) {
  if (params) g_variant_unref(g_variant_ref_sink(params));
}

// After the last reference is dropped, what is still queued gets this long
// to finish (cancelled calls answer at once) before the thread ends anyway.
constexpr guint kStopGraceMs = 1000;

}  // namespace

// Everything of one bus that its signal thread uses. Owned by the Bus and by
// the thread, which outlives the Bus when the Bus is dropped on it.
struct BusCore {
  explicit BusCore(std::string a)
      : address(std::move(a)),
        context(g_main_context_new()),
        loop(g_main_loop_new(context, FALSE)),
        stopped(g_cancellable_new()) {}
  ~BusCore() {
    if (connection) g_object_unref(connection);
    g_main_loop_unref(loop);
    g_main_context_unref(context);
    g_object_unref(stopped);
  }

  const std::string address;
  GMainContext* const context;
  GMainLoop* const loop;
  // Cancelled once, when the Bus is dropped: every call, sync or not, ends.
  GCancellable* const stopped;
  GThread* thread = nullptr;

  // Written on the signal thread under `mutex`, read by any thread; every
  // change is announced on `changed`.
  mutable std::mutex mutex;
  std::condition_variable changed;
  GDBusConnection* connection = nullptr;  // a reference of ours; null while there is none
  bool attempted = false;                 // an attempt has ended (with or without a connection)
  std::string error;                      // why there is no connection now

  // Signal thread only. Subscriptions and watches are kept by our own ids,
  // which outlive the connection: `live` is GDBus's id on the present one.
  struct Subscription {
    std::string sender, iface, member, path;
    std::shared_ptr<SignalSlot> slot;
    guint live = 0;
  };
  struct Watch {
    std::string name;
    std::shared_ptr<NameSlot> slot;
    guint live = 0;
  };
  std::map<unsigned, Subscription> subscriptions;
  std::map<unsigned, Watch> watches;
  std::vector<std::function<void()>> connect_handlers;
  unsigned next_id = 1;
  // Counts the connections made: what a connection's size guard reports is
  // matched to the present one by it, never by its address, which a
  // connection freed meanwhile may have handed on.
  uint64_t generation = 0;
  int in_flight = 0;  // calls and attempts whose completion has not run yet
  bool stopping = false;
  GCancellable* attempt = nullptr;
  GSource* attempt_limit = nullptr;
  GSource* retry = nullptr;
  int retry_ms = kBusRetryFirstMs;
  gulong closed_handler = 0;
  // Replacements after a dropped message, spaced by kReplaceSpacing; one
  // that has to wait waits in `replace_later`.
  RunSpacing replacements{kReplaceSpacing};
  GSource* replace_later = nullptr;

  GDBusConnection* connection_ref() const {
    std::lock_guard lock(mutex);
    return connection ? G_DBUS_CONNECTION(g_object_ref(connection)) : nullptr;
  }

  GSource* timeout(int ms, GSourceFunc fn) {
    GSource* source = g_timeout_source_new(guint(ms));
    g_source_set_callback(source, fn, this, nullptr);
    g_source_attach(source, context);
    return source;
  }
  static void drop_source(GSource*& source) {
    if (!source) return;
    g_source_destroy(source);
    g_source_unref(source);
    source = nullptr;
  }

  void quit_if_idle() {
    if (stopping && in_flight == 0) g_main_loop_quit(loop);
  }

  void start_attempt() {
    attempt = g_cancellable_new();
    ++in_flight;
    g_dbus_connection_new_for_address(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, attempt,
        [](GObject*, GAsyncResult* result, gpointer data) {
          auto* core = static_cast<BusCore*>(data);
          GError* error = nullptr;
          GDBusConnection* c = g_dbus_connection_new_for_address_finish(result, &error);
          core->attempt_done(c, error);
        },
        this);
    // A socket that accepts and never speaks would hold the attempt forever.
    attempt_limit = timeout(kBusAttemptLimitMs, [](gpointer data) -> gboolean {
      auto* core = static_cast<BusCore*>(data);
      g_source_unref(core->attempt_limit);
      core->attempt_limit = nullptr;
      g_cancellable_cancel(core->attempt);
      return G_SOURCE_REMOVE;
    });
  }

  void attempt_done(GDBusConnection* c, GError* error) {
    --in_flight;
    drop_source(attempt_limit);
    bool timed_out = g_cancellable_is_cancelled(attempt);
    g_object_unref(attempt);
    attempt = nullptr;
    if (stopping) {
      if (c) {
        g_dbus_connection_close(c, nullptr, nullptr, nullptr);
        g_object_unref(c);
      }
      if (error) g_error_free(error);
      quit_if_idle();
      return;
    }
    if (!c) {
      std::string text = timed_out ? "no answer from the bus within " + std::to_string(kBusAttemptLimitMs) + " ms"
                                   : std::string(error ? error->message : "unknown error");
      if (error) g_error_free(error);
      {
        std::lock_guard lock(mutex);
        attempted = true;
        this->error = text;
      }
      changed.notify_all();
      schedule_retry();
      return;
    }
    // A bus that goes away must not end the process.
    g_dbus_connection_set_exit_on_close(c, FALSE);
    // A new connection has a read buffer of its own: whatever replacement
    // waited is served.
    drop_source(replace_later);
    replacements.forget_asks();
    uint64_t made = ++generation;
    // Every message passes the size guard from here on: before anything is
    // subscribed, so no signal comes earlier. Its report is a job on the
    // core's context, which runs only while the signal thread holds the core.
    guard_message_sizes(c, context, [this, made](const DroppedMessage&) { dropped_on(made); });
    closed_handler = g_signal_connect(c, "closed", G_CALLBACK(+[](GDBusConnection* c, gboolean, GError*, gpointer data) {
                                        static_cast<BusCore*>(data)->closed(c);
                                      }),
                                      this);
    {
      std::lock_guard lock(mutex);
      connection = c;
      attempted = true;
      this->error.clear();
    }
    changed.notify_all();
    retry_ms = kBusRetryFirstMs;
    for (auto& [id, s] : subscriptions) s.live = subscribe_on(c, s);
    for (auto& [id, w] : watches) w.live = watch_on(c, w);
    auto handlers = connect_handlers;  // a handler may add another
    for (auto& h : handlers) h();
  }

  void schedule_retry() {
    retry = timeout(retry_ms, [](gpointer data) -> gboolean {
      auto* core = static_cast<BusCore*>(data);
      g_source_unref(core->retry);
      core->retry = nullptr;
      core->start_attempt();
      return G_SOURCE_REMOVE;
    });
    retry_ms = std::min(retry_ms * 2, kBusRetryMaxMs);
  }

  // A message too large was dropped on the connection `made`: if it is
  // still the present one it is replaced, now or once the spacing allows.
  void dropped_on(uint64_t made) {
    if (stopping || made != generation) return;
    auto now = spacing_now();
    auto due = replacements.ask(now);
    if (due <= now) {
      replace();
      return;
    }
    if (!replace_later) replace_when_due();
  }

  // Sleeps until the waiting replacement is due on the spacings' clock.
  void replace_when_due() {
    auto due = replacements.due();
    if (!due) return;
    replace_later = timeout(int(spacing_sleep(*due).count()), [](gpointer data) -> gboolean {
      auto* core = static_cast<BusCore*>(data);
      g_source_unref(core->replace_later);
      core->replace_later = nullptr;
      auto due = core->replacements.due();
      if (due && spacing_now() < *due) core->replace_when_due();
      else if (due) core->replace();
      return G_SOURCE_REMOVE;
    });
  }

  // Closes the present connection, which grew its read buffer to a message
  // too large for us, and starts a new one.
  void replace() {
    GDBusConnection* c;
    {
      std::lock_guard lock(mutex);
      if (!connection) return;  // closed meanwhile: the next one is new
      c = std::exchange(connection, nullptr);
      error = "the connection is being replaced";
    }
    replacements.ran(spacing_now());
    changed.notify_all();
    detach(c);
    // Its read buffer goes with it, once the last of its users lets go.
    g_object_weak_ref(G_OBJECT(c), [](gpointer, GObject*) { ask_for_trim(); }, nullptr);
    g_dbus_connection_close(c, nullptr, nullptr, nullptr);
    g_object_unref(c);
    drop_source(retry);
    start_attempt();
  }

  // Takes the present connection's subscriptions and watches off it.
  void detach(GDBusConnection* c) {
    g_signal_handler_disconnect(c, closed_handler);
    closed_handler = 0;
    for (auto& [id, s] : subscriptions)
      if (s.live) g_dbus_connection_signal_unsubscribe(c, std::exchange(s.live, 0));
    for (auto& [id, w] : watches)
      if (w.live) g_bus_unwatch_name(std::exchange(w.live, 0));
  }

  void closed(GDBusConnection* c) {
    if (stopping || c != connection) return;
    detach(c);
    {
      std::lock_guard lock(mutex);
      connection = nullptr;
      error = "the bus closed the connection";
    }
    changed.notify_all();
    g_object_unref(c);
    schedule_retry();
  }

  static guint subscribe_on(GDBusConnection* c, const Subscription& s) {
    auto or_null = [](const std::string& text) { return text.empty() ? nullptr : text.c_str(); };
    return g_dbus_connection_signal_subscribe(
        c, or_null(s.sender), or_null(s.iface), or_null(s.member), or_null(s.path), nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        [](GDBusConnection*, const gchar* from, const gchar* object_path, const gchar*, const gchar*, GVariant* params,
           gpointer data) {
          (*static_cast<std::shared_ptr<SignalSlot>*>(data))
              ->handler(from ? from : "", object_path ? object_path : "", Variant::adopt(g_variant_ref(params)));
        },
        new std::shared_ptr<SignalSlot>(s.slot),
        [](gpointer data) { delete static_cast<std::shared_ptr<SignalSlot>*>(data); });
  }

  static guint watch_on(GDBusConnection* c, const Watch& w) {
    return g_bus_watch_name_on_connection(
        c, w.name.c_str(), G_BUS_NAME_WATCHER_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, const gchar* owner, gpointer data) {
          (*static_cast<std::shared_ptr<NameSlot>*>(data))->handler(true, owner ? owner : "");
        },
        [](GDBusConnection*, const gchar*, gpointer data) {
          (*static_cast<std::shared_ptr<NameSlot>*>(data))->handler(false, "");
        },
        new std::shared_ptr<NameSlot>(w.slot), [](gpointer data) { delete static_cast<std::shared_ptr<NameSlot>*>(data); });
  }

  // Ends everything of the bus; the loop ends once what is in flight has
  // been answered, or after kStopGraceMs.
  void stop() {
    stopping = true;
    g_cancellable_cancel(stopped);
    if (attempt) g_cancellable_cancel(attempt);
    drop_source(retry);
    drop_source(replace_later);
    GDBusConnection* c;
    {
      std::lock_guard lock(mutex);
      c = std::exchange(connection, nullptr);
      error = "the bus was closed";
    }
    changed.notify_all();
    if (c) {
      detach(c);
      // Closed before the loop ends: what GDBus still had in flight for the
      // subscriptions and watches (their match rules, a name's first owner)
      // is answered now, on this loop, and lets go of the handlers.
      g_dbus_connection_close_sync(c, nullptr, nullptr);
      g_object_unref(c);
    }
    subscriptions.clear();
    watches.clear();
    connect_handlers.clear();
    GSource* grace = g_timeout_source_new(kStopGraceMs);
    g_source_set_callback(
        grace,
        [](gpointer loop) -> gboolean {
          g_main_loop_quit(static_cast<GMainLoop*>(loop));
          return G_SOURCE_REMOVE;
        },
        loop, nullptr);
    g_source_attach(grace, context);
    g_source_unref(grace);
    quit_if_idle();
  }
};

namespace {

// GDBus delivers a subscription's signals, a call's reply and a
// connection's own signals to the thread-default context of the thread
// that made them: all are made on this thread, whose default is the bus's
// own context. The thread holds the core until its loop has ended.
gpointer run_loop(gpointer data) {
  std::unique_ptr<std::shared_ptr<BusCore>> keep(static_cast<std::shared_ptr<BusCore>*>(data));
  BusCore& core = **keep;
  g_main_context_push_thread_default(core.context);
  g_main_loop_run(core.loop);
  // What was queued before the end still runs: its calls answer cancelled.
  for (int i = 0; i < 1000 && g_main_context_iteration(core.context, FALSE); ++i) {
  }
  g_main_context_pop_thread_default(core.context);
  return nullptr;
}

// Runs `fn` on the core's signal thread and waits for it.
void on_thread_of(BusCore& core, const std::function<void()>& fn) {
  if (g_main_context_is_owner(core.context)) {
    fn();
    return;
  }
  struct Job {
    const std::function<void()>* fn;
    std::promise<void> done;
  } job{&fn, {}};
  auto finished = job.done.get_future();
  g_main_context_invoke(
      core.context,
      [](gpointer data) -> gboolean {
        auto* j = static_cast<Job*>(data);
        (*j->fn)();
        j->done.set_value();
        return G_SOURCE_REMOVE;
      },
      &job);
  finished.wait();
}

}  // namespace

Result<std::shared_ptr<Bus>> Bus::connect(GBusType type) {
  auto address = type == G_BUS_TYPE_SYSTEM ? system_bus_address() : session_bus_address();
  if (!address) return fail(address.error());
  return connect_address(*address);
}

Result<std::shared_ptr<Bus>> Bus::connect_address(const std::string& address) {
  auto local = local_bus_address(address);
  if (!local) return fail(local.error());
  auto core = std::make_shared<BusCore>(*local);
  core->thread = g_thread_new("tarnel-dbus", run_loop, new std::shared_ptr<BusCore>(core));
  g_main_context_invoke(
      core->context,
      [](gpointer data) -> gboolean {
        static_cast<BusCore*>(data)->start_attempt();
        return G_SOURCE_REMOVE;
      },
      core.get());
  return std::shared_ptr<Bus>(new Bus(std::move(core)));
}

Result<std::shared_ptr<Bus>> Bus::open(GBusType type, int limit_ms) {
  auto bus = connect(type);
  if (!bus) return bus;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
  if (auto s = (*bus)->wait_connected(deadline, limit_ms); !s)
    return fail((type == G_BUS_TYPE_SYSTEM ? "system bus: " : "session bus: ") + s.error());
  return bus;
}

Result<std::shared_ptr<Bus>> Bus::open_address(const std::string& address, int limit_ms) {
  auto bus = connect_address(address);
  if (!bus) return bus;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
  if (auto s = (*bus)->wait_connected(deadline, limit_ms); !s) return fail(s.error());
  return bus;
}

Bus::~Bus() {
  BusCore* core = core_.get();
  auto stop = [](gpointer data) -> gboolean {
    static_cast<BusCore*>(data)->stop();
    return G_SOURCE_REMOVE;
  };
  if (g_main_context_is_owner(core->context)) {
    // Dropped by a handler or a reply on the signal thread itself: the
    // thread cannot wait for its own end, and ends by itself after this
    // dispatch, still holding the core.
    stop(core);
    g_thread_unref(core->thread);
    return;
  }
  g_main_context_invoke(core->context, stop, core);
  g_thread_join(core->thread);
}

Status Bus::wait_connected(std::chrono::steady_clock::time_point deadline, int limit_ms) {
  std::unique_lock lock(core_->mutex);
  core_->changed.wait_until(lock, deadline, [&] { return core_->connection || core_->attempted; });
  if (core_->connection) return ok();
  if (!core_->error.empty()) return fail(core_->error);
  return fail("no answer from the bus within " + std::to_string(limit_ms) + " ms");
}

bool Bus::connected() const {
  std::lock_guard lock(core_->mutex);
  return core_->connection != nullptr;
}

GDBusConnection* Bus::connection() const {
  std::lock_guard lock(core_->mutex);
  return core_->connection;
}

void Bus::on_connect(std::function<void()> handler) {
  on_thread_of(*core_, [&] { core_->connect_handlers.push_back(std::move(handler)); });
}

Result<Variant> Bus::call(const std::string& name, const std::string& path, const std::string& iface,
                          const std::string& method, GVariant* params, int timeout_ms) {
  GDBusConnection* c = core_->connection_ref();
  if (!c) {
    drop_params(params);
    return fail(iface + "." + method + ": no connection to the bus");
  }
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(c, name.c_str(), path.c_str(), iface.c_str(), method.c_str(), params,
                                                nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, timeout_ms, core_->stopped,
                                                &error);
  g_object_unref(c);
  if (!reply) return fail(error_text(iface + "." + method, error));
  return Variant::adopt(reply);
}

Result<Variant> Bus::get_property(const std::string& name, const std::string& path, const std::string& iface,
                                  const std::string& property, int timeout_ms) {
  auto reply = call(name, path, "org.freedesktop.DBus.Properties", "Get",
                    g_variant_new("(ss)", iface.c_str(), property.c_str()), timeout_ms);
  if (!reply) return fail(reply.error());
  if (!reply->is(G_VARIANT_TYPE("(v)"))) return fail(iface + "." + property + ": unexpected reply");
  return reply->child(0).unboxed();
}

Result<Variant> Bus::get_all(const std::string& name, const std::string& path, const std::string& iface,
                             int timeout_ms) {
  auto reply = call(name, path, "org.freedesktop.DBus.Properties", "GetAll", g_variant_new("(s)", iface.c_str()),
                    timeout_ms);
  if (!reply) return fail(reply.error());
  if (!reply->is(G_VARIANT_TYPE("(a{sv})"))) return fail(iface + ": unexpected properties reply");
  return reply->child(0);
}

Status Bus::set_property(const std::string& name, const std::string& path, const std::string& iface,
                         const std::string& property, GVariant* value, int timeout_ms) {
  auto reply = call(name, path, "org.freedesktop.DBus.Properties", "Set",
                    g_variant_new("(ssv)", iface.c_str(), property.c_str(), value), timeout_ms);
  if (!reply) return fail(reply.error());
  return ok();
}

Result<std::vector<std::string>> Bus::list_names(int timeout_ms) {
  auto reply = call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ListNames", nullptr,
                    timeout_ms);
  if (!reply) return fail(reply.error());
  if (!reply->is(G_VARIANT_TYPE("(as)"))) return fail("ListNames: unexpected reply");
  std::vector<std::string> names;
  Variant list = reply->child(0);
  for (size_t i = 0, n = g_variant_n_children(list.get()); i < n; ++i) {
    Variant item = list.child(i);
    names.emplace_back(g_variant_get_string(item.get(), nullptr));
  }
  return names;
}

void Bus::call_async(const std::string& name, const std::string& path, const std::string& iface,
                     const std::string& method, GVariant* params, int timeout_ms, CallDone done) {
  struct Pending {
    BusCore* core;
    std::string name, path, iface, method;
    GVariant* params;
    int timeout_ms;
    CallDone done;
    ~Pending() { drop_params(params); }
  };
  // GDBus delivers the reply to the context that was the thread's default
  // when the call was made: the call is made on the signal thread, which
  // holds the core until the reply has run.
  auto* pending = new Pending{core_.get(), name, path, iface, method,
                              params ? g_variant_ref_sink(params) : nullptr, timeout_ms, std::move(done)};
  g_main_context_invoke(
      core_->context,
      [](gpointer data) -> gboolean {
        auto* p = static_cast<Pending*>(data);
        BusCore* core = p->core;
        GDBusConnection* c = core->stopping ? nullptr : core->connection_ref();
        if (!c) {
          std::unique_ptr<Pending> gone(p);
          gone->done(fail(gone->iface + "." + gone->method + ": no connection to the bus"));
          return G_SOURCE_REMOVE;
        }
        ++core->in_flight;
        g_dbus_connection_call(
            c, p->name.c_str(), p->path.c_str(), p->iface.c_str(), p->method.c_str(), std::exchange(p->params, nullptr),
            nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, p->timeout_ms, core->stopped,
            [](GObject* source, GAsyncResult* result, gpointer data) {
              std::unique_ptr<Pending> p(static_cast<Pending*>(data));
              GError* error = nullptr;
              GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
              // `done` may drop the last reference to the Bus: the core
              // stays with the thread.
              BusCore* core = p->core;
              if (reply) p->done(Variant::adopt(reply));
              else p->done(fail(error_text(p->iface + "." + p->method, error)));
              p.reset();
              --core->in_flight;
              core->quit_if_idle();
            },
            p);
        g_object_unref(c);
        return G_SOURCE_REMOVE;
      },
      pending);
}

unsigned Bus::subscribe(const std::string& sender, const std::string& iface, const std::string& member,
                        const std::string& path, SignalHandler handler) {
  unsigned id = 0;
  on_thread_of(*core_, [&] {
    id = core_->next_id++;
    auto& s = core_->subscriptions[id];
    s = {sender, iface, member, path, std::make_shared<SignalSlot>(SignalSlot{std::move(handler)}), 0};
    if (core_->connection) s.live = BusCore::subscribe_on(core_->connection, s);
  });
  return id;
}

void Bus::unsubscribe(unsigned id) {
  on_thread_of(*core_, [&] {
    auto it = core_->subscriptions.find(id);
    if (it == core_->subscriptions.end()) return;
    if (it->second.live && core_->connection) g_dbus_connection_signal_unsubscribe(core_->connection, it->second.live);
    core_->subscriptions.erase(it);
  });
}

unsigned Bus::watch_name(const std::string& name, NameHandler handler) {
  unsigned id = 0;
  on_thread_of(*core_, [&] {
    id = core_->next_id++;
    auto& w = core_->watches[id];
    w = {name, std::make_shared<NameSlot>(NameSlot{std::move(handler)}), 0};
    if (core_->connection) w.live = BusCore::watch_on(core_->connection, w);
  });
  return id;
}

void Bus::unwatch_name(unsigned id) {
  on_thread_of(*core_, [&] {
    auto it = core_->watches.find(id);
    if (it == core_->watches.end()) return;
    if (it->second.live) g_bus_unwatch_name(it->second.live);
    core_->watches.erase(it);
  });
}

}  // namespace tarnel::platform::linux_desktop
