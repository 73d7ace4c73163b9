// MPRIS players that attack: art that is no picture, times at their limits,
// huge and mistyped metadata, commands never answered, names that never
// answer, and a player of our own. Each plays from test_mpris_player.py on a
// private bus.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/album_art.h"
#include "media/media_commands.h"
#include "media/media_loop.h"
#include "platform/linux/buses/bus_size_guard.h"
#include "platform/linux/buses/glib_allocator.h"
#include "platform/linux/media/mpris_art.h"
#include "platform/linux/media/mpris_sessions.h"
#include "platform/linux/media/mpris_values.h"
#include "platform/linux/proc_processes.h"
#include "platform/linux/testing/test_bus.h"
#include "platform/linux/testing/test_media_rounds.h"
#include "platform/linux/testing/test_pictures.h"
#include "platform/linux/testing/test_script_players.h"
#include "platform/sim/sim_world.h"
#include "platform/windows_error.h"

namespace tarnel::platform::linux_desktop {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// This binary runs as the product does, GLib taking its blocks from malloc:
// the memory test below would otherwise measure GLib's slice allocator.
TARNEL_GLIB_BLOCKS_FROM_MALLOC;


const std::string kArtServerScript = std::string(TARNEL_SOURCE_DIR) + "/src/platform/linux/testing/test_art_server.py";

void write_file(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// This process's peak resident memory since the last reset_peak(), in MiB.
uint64_t peak_mib() {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);)
    if (line.starts_with("VmHWM:")) return std::stoull(line.substr(6)) >> 10;
  return 0;
}
void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

std::string file_uri(const std::string& path) { return "file://" + path; }

TEST(MprisArt, OnlyPicturesInRegularFilesOfBoundedSizeAreRead) {
  std::string dir = fresh_folder("art");
  write_file(dir + "/cover.png", kPng);
  write_file(dir + "/cover.jpg", kJpeg);
  write_file(dir + "/cover.gif", kGif);
  write_file(dir + "/cover.webp", kWebpLossy);
  write_file(dir + "/cover.bmp", kBmp);
  write_file(dir + "/service.txt", "BMW service record, PIN 4242, password=hunter2\n");
  write_file(dir + "/secret.txt", "root:*:19000:0:99999:7:::\n");
  write_file(dir + "/empty.png", "");
  ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0600), 0);
  {
    // Sparse: past the bound without filling the disk.
    int fd = ::open((dir + "/huge.png").c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, kPng.data(), kPng.size(), 0), ssize_t(kPng.size()));
    ASSERT_EQ(::ftruncate(fd, off_t(kMaxArtBytes) + 1), 0);
    ::close(fd);
  }
  std::filesystem::create_symlink("/dev/zero", dir + "/device.png");
  std::filesystem::create_symlink(dir + "/cover.png", dir + "/link.png");

  struct Case {
    std::string uri;
    bool read;
  };
  const Case cases[] = {
      {file_uri(dir + "/cover.png"), true},
      {file_uri(dir + "/cover.jpg"), true},
      {file_uri(dir + "/cover.gif"), true},
      {file_uri(dir + "/cover.webp"), true},
      {file_uri(dir + "/cover.bmp"), true},
      {file_uri(dir + "/link.png"), true},  // a link to a picture is that picture
      {file_uri(dir + "/secret.txt"), false},
      {file_uri(dir + "/service.txt"), false},  // begins as a BMP does
      {"file://" + dir + "/../../../../../../.." + dir + "/secret.txt", false},
      {file_uri(dir + "/empty.png"), false},
      {file_uri(dir + "/huge.png"), false},
      {file_uri(dir + "/fifo"), false},  // never waited on
      {file_uri(dir + "/device.png"), false},
      {"file:///dev/zero", false},
      {"file:///proc/self/status", false},
      {"file:///proc/self/cmdline", false},
      {file_uri(dir), false},
      {file_uri(dir + "/missing.png"), false},
      {"http://example.invalid/cover.png", false},
  };
  for (const auto& c : cases) {
    auto file = read_art_file(c.uri, kMaxArtBytes);
    EXPECT_EQ(bool(file), c.read) << c.uri << ": " << (file ? "read" : file.error());
    // Whatever the file's format, the page is handed a PNG made here.
    if (file) {
      EXPECT_TRUE(std::string(file->bytes->begin(), file->bytes->end()).starts_with("\x89PNG\r\n\x1a\n")) << c.uri;
    }
  }
  std::filesystem::remove_all(dir);
}

TEST(MprisArt, AFileChangedSinceItsLastReadIsReadAgain) {
  std::string dir = fresh_folder("art");
  std::string path = dir + "/cover.png";
  // The same picture in another colour: the same size, its palette's bytes
  // and their checksum changed.
  std::string other = kPng.substr(0, 33) + test_png::chunk("PLTE", "\x30\xc0\x30") + kPng.substr(48);
  ASSERT_EQ(other.size(), kPng.size());
  auto bytes_of = [](const ArtFile& f) { return std::string(f.bytes->begin(), f.bytes->end()); };
  // What is kept is the still picture made of the file.
  auto still_of = [](const std::string& file) {
    auto still = art_picture({reinterpret_cast<const uint8_t*>(file.data()), file.size()});
    return still ? std::string(still->begin(), still->end()) : still.error();
  };
  ASSERT_NE(still_of(kPng), still_of(other));
  struct Case {
    const char* what;
    std::function<void()> change;
  };
  const Case cases[] = {
      {"rewritten in place", [&] { write_file(path, other); }},
      {"replaced by another file",
       [&] {
         write_file(dir + "/next.png", other);
         std::filesystem::rename(dir + "/next.png", path);
       }},
  };
  for (const auto& c : cases) {
    write_file(path, kPng);
    auto first = read_art_file(file_uri(path), kMaxArtBytes);
    ASSERT_TRUE(first) << first.error();
    ASSERT_EQ(bytes_of(*first), still_of(kPng));
    c.change();
    auto second = read_art_file(file_uri(path), kMaxArtBytes, *first);
    ASSERT_TRUE(second) << c.what << ": " << second.error();
    EXPECT_EQ(bytes_of(*second), still_of(other)) << c.what;
  }
  // Settled and unchanged, it is neither read nor decoded again.
  ArtFile settled;
  ASSERT_TRUE(wait_until([&] {
    auto file = read_art_file(file_uri(path), kMaxArtBytes);
    if (file) settled = *file;
    return file && file->settled;
  }));
  auto again = read_art_file(file_uri(path), kMaxArtBytes, settled);
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(again->bytes, settled.bytes);
  std::filesystem::remove_all(dir);
}

// The connections of fetches under way, which a test ends when it chooses,
// as the transport's time-out would.
class HeldFetches {
 public:
  void add(int fd) {
    std::lock_guard lock(mutex_);
    fds_.push_back(fd);
  }
  // Before the descriptor is closed, so that end_all never reaches another.
  void remove(int fd) {
    std::lock_guard lock(mutex_);
    std::erase(fds_, fd);
  }
  void end_all() {
    std::lock_guard lock(mutex_);
    for (int fd : fds_) ::shutdown(fd, SHUT_RDWR);
  }

 private:
  std::mutex mutex_;
  std::vector<int> fds_;
};

// A GET of http://127.0.0.1:PORT/PATH as the product's transport answers
// it: the body of a 2xx reply of at most `max_bytes`, else an error. A
// reply not begun within 10 s ends it, unless `held` keeps it until the
// test ends it.
Result<std::vector<uint8_t>> http_get(const std::string& url, size_t max_bytes, HeldFetches* held = nullptr) {
  int port = 0;
  char path[256] = {};
  if (std::sscanf(url.c_str(), "http://127.0.0.1:%d%255s", &port, path) != 2) return fail(std::string("bad address"));
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  timeval limit{10, 0};
  if (held) held->add(fd);
  else ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
  auto close_fd = [&] {
    if (held) held->remove(fd);
    ::close(fd);
  };
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(uint16_t(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string request = std::string("GET ") + path + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 ||
      ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) != ssize_t(request.size())) {
    close_fd();
    return fail(std::string("no connection"));
  }
  std::string reply;
  char buf[65536];
  ssize_t n;
  while (reply.size() <= max_bytes + 4096 && (n = ::recv(fd, buf, sizeof(buf), 0)) > 0) reply.append(buf, size_t(n));
  close_fd();
  auto head_end = reply.find("\r\n\r\n");
  if (head_end == std::string::npos) return fail(std::string("no reply"));
  int status = 0;
  std::sscanf(reply.c_str(), "HTTP/%*s %d", &status);
  if (status < 200 || status > 299) return fail("HTTP " + std::to_string(status));
  if (reply.size() - head_end - 4 > max_bytes) return fail(std::string("body too large"));
  return std::vector<uint8_t>(reply.begin() + head_end + 4, reply.end());
}

// test_art_server.py on a free port; every request's path is kept in order,
// and the closing of each connection to /hang/.
class ArtServer {
 public:
  explicit ArtServer(const std::string& dir)
      : port_file_(dir + "/port"), log_(dir + "/requests"),
        child_({"/usr/bin/python3", kArtServerScript, port_file_, log_}) {}
  bool ready() {
    return wait_until([&] { return std::filesystem::exists(port_file_); });
  }
  std::string url(const std::string& path) {
    std::ifstream in(port_file_);
    std::string port;
    in >> port;
    return "http://127.0.0.1:" + port + path;
  }
  size_t requests(const std::string& path) {
    std::ifstream in(log_);
    size_t n = 0;
    for (std::string line; std::getline(in, line);) n += line == path;
    return n;
  }
  // Connections to /hang/ closed so far, and the most that were open at once.
  size_t closed() {
    std::ifstream in(log_);
    size_t n = 0;
    for (std::string line; std::getline(in, line);) n += line.starts_with("closed ");
    return n;
  }
  size_t most_open() {
    std::ifstream in(log_);
    size_t open = 0, most = 0;
    for (std::string line; std::getline(in, line);) {
      if (line.starts_with("/hang/")) most = std::max(most, ++open);
      else if (line.starts_with("closed ")) --open;
    }
    return most;
  }

 private:
  std::string port_file_, log_;
  Child child_;
};

TEST(OwnProcesses, AProcessDescendsFromItsParentsOnly) {
  Child shell({"/bin/sh", "-c", "sleep 60; :"});
  ProcProcesses proc;
  uint32_t sleeper = 0;
  ASSERT_TRUE(wait_until([&] {
    auto all = proc.snapshot();
    if (all)
      for (auto& e : *all)
        if (proc.parent_of(e.pid) == uint32_t(shell.pid()) && e.exe_file == u"sleep") sleeper = e.pid;
    return sleeper != 0;
  }));
  EXPECT_TRUE(proc.descends_from(sleeper, uint32_t(shell.pid())));
  EXPECT_TRUE(proc.descends_from(sleeper, uint32_t(::getpid())));
  EXPECT_TRUE(proc.descends_from(uint32_t(::getpid()), uint32_t(::getpid())));
  EXPECT_FALSE(proc.descends_from(uint32_t(shell.pid()), sleeper));
  EXPECT_FALSE(proc.descends_from(1, uint32_t(::getpid())));
}

class HostilePlayer : public ScriptPlayersTest {
 protected:
  // Sessions timed by clock_ms_, a clock that only the test moves, whose
  // web art is fetched by http_get on a thread of its own (held there when
  // `held` is given); fetches_ended_ counts the fetches that ended.
  void open_sessions_fetching_art(std::shared_ptr<HeldFetches> held = nullptr) {
    open_sessions([](uint32_t) { return false; }, [clock_ms = clock_ms_] {
      return std::chrono::steady_clock::time_point(std::chrono::milliseconds(clock_ms->load()));
    });
    sessions_->set_art_fetch([held, ended = fetches_ended_](const std::string& url, size_t max_bytes, ArtFetchDone done) {
      std::thread([=] {
        auto body = http_get(url, max_bytes, held.get());
        ++*ended;
        done(std::move(body));
      }).detach();
    });
  }
  // Every round of a track's first ten reads its art, then every eighth.
  void rounds(int n) {
    for (int i = 0; i < n; ++i) round();
  }

  std::shared_ptr<std::atomic<int64_t>> clock_ms_ = std::make_shared<std::atomic<int64_t>>(3'600'000);
  std::shared_ptr<std::atomic<int>> fetches_ended_ = std::make_shared<std::atomic<int>>(0);
};

TEST_F(HostilePlayer, ExtremeTimesHugeMetadataAndArtAtAFifoAreBounded) {
  open_sessions();
  ASSERT_EQ(mkfifo((dir_ + "/cover").c_str(), 0600), 0);
  Child p = player({{"name", "hostile"},
                    {"position", {"x", INT64_MAX}},
                    {"metadata",
                     {{"mpris:trackid", "o", "/track/1"},
                      {"xesam:title", "repeat", {"J", 1 << 20}},
                      {"xesam:artist", "as", {"Penyanyi", 20000}},
                      {"xesam:album", "i", 7},
                      {"mpris:length", "x", INT64_MAX},
                      {"mpris:artUrl", "s", file_uri(dir_ + "/cover")}}}});
  ASSERT_TRUE(round_until([](const media::MediaRound& r) { return r.status["title"].get<std::string>().starts_with("JJJ"); }))
      << last_.status.dump().substr(0, 300);
  EXPECT_EQ(last_.status["title"], std::string(kMaxText, 'J'));
  // The first kMaxArtists of the list, and nothing of the rest.
  std::string artists = "Penyanyi";
  for (size_t i = 1; i < kMaxArtists; ++i) artists += ", Penyanyi";
  EXPECT_EQ(last_.status["artist"], artists);
  double duration = last_.status["duration_secs"].get<double>();
  double position = last_.status["position_secs"].get<double>();
  EXPECT_EQ(duration, double(kMaxPlayerTimeUs) / 1e6);
  EXPECT_GT(position, 0.0);
  EXPECT_LE(position, duration);
  EXPECT_EQ(last_.status["album_art"], "");
  EXPECT_EQ(cache_.get(), "");
  // The loop goes on: a seek to the far end is sent within bounds.
  EXPECT_TRUE(media::media_seek(platform_, state_, 1e300));
}

TEST_F(HostilePlayer, TheLargestSignalIsDroppedAndLeavesNothingBehindOnceThePlayerLeaves) {
#ifdef __SANITIZE_THREAD__
  GTEST_SKIP() << "ThreadSanitizer's allocator keeps what is freed: resident memory tells nothing under it";
#endif
  open_sessions();
  std::string log = dir_ + "/flood";
  // 8,000,000 one-byte artists: 64 MB on the wire, the most a D-Bus array holds.
  Child p = player({{"name", "flood"}, {"log", log}, {"flood", 8'000'000},
                    {"metadata", {{"xesam:title", "s", "Banjir"}, {"mpris:trackid", "o", "/t/1"}}}});
  ASSERT_TRUE(round_until(titled("Banjir")));
  reset_peak();
  uint64_t before = resident_mib();
  size_t dropped = messages_dropped();
  ASSERT_TRUE(media::media_transport(platform_, state_, media::Transport::TogglePlayPause));
  ASSERT_TRUE(wait_until([&] { return log_lines(log) == 2; }));  // the command, then the flood
  // It reached this process and was dropped.
  ASSERT_TRUE(wait_until([&] { return messages_dropped() > dropped; }));
  p.end();
  EXPECT_TRUE(wait_until([&] { return resident_mib() < before + 50; }))
      << "before " << before << " MiB, peak " << peak_mib() << " MiB, now " << resident_mib() << " MiB";
  // The watcher hears the next player, on the connection that replaced the
  // one that took the flood.
  Child calm = player(
      {{"name", "calm"}, {"metadata", {{"xesam:title", "s", "Tenang"}, {"xesam:artist", "as", json::array({"Sunyi"})}}}});
  EXPECT_TRUE(round_until(titled("Tenang"))) << last_.status.dump();
  EXPECT_EQ(last_.status["artist"], "Sunyi");
}

TEST_F(HostilePlayer, APlayerThatNeverAnswersCommandsHoldsOneCallerAtMost) {
  open_sessions();
  std::string log = dir_ + "/commands";
  Child p = player({{"name", "mute"}, {"answer_commands", false}, {"log", log},
                    {"metadata", {{"xesam:title", "s", "Diam"}, {"mpris:trackid", "o", "/t/1"}}}});
  ASSERT_TRUE(round_until(titled("Diam")));
  auto first = std::async(std::launch::async, [&] {
    return media::media_transport(platform_, state_, media::Transport::TogglePlayPause);
  });
  ASSERT_TRUE(wait_until([&] { return log_lines(log) == 1; }));
  // While it is unanswered, every other command is refused at once.
  for (int i = 0; i < 30; ++i) {
    auto which = i % 3 == 0 ? media::Transport::Next : i % 3 == 1 ? media::Transport::Previous
                                                                  : media::Transport::TogglePlayPause;
    auto refused = media::media_transport(platform_, state_, which);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "the player has not answered the previous command");
  }
  auto seek = media::media_seek(platform_, state_, 10);
  ASSERT_FALSE(seek);
  EXPECT_EQ(seek.error(), "the player has not answered the previous command");
  EXPECT_EQ(log_lines(log), 1u);
  auto ended = first.get();
  ASSERT_FALSE(ended);  // ended by its limit
  EXPECT_EQ(ended.error(), timeout_error_text());
  // Once the bus gives up on it, the next one goes out.
  EXPECT_TRUE(wait_until([&] {
    (void)media::media_transport(platform_, state_, media::Transport::Next, 100ms);
    return log_lines(log) >= 2;
  }));
  // The player's own limit on a command ends it in the same words, whoever
  // waits longer than that.
  Result<bool> own;
  ASSERT_TRUE(wait_until([&] {
    auto session = media::current_media_session(platform_, state_);
    if (!session) return false;
    own = media::wait_for((*session)->try_skip_next_async(), std::chrono::milliseconds(kPlayerCommandLimitMs) * 10);
    return own || own.error() != "the player has not answered the previous command";
  }));
  ASSERT_FALSE(own);
  EXPECT_EQ(own.error(), timeout_error_text());
}

TEST_F(HostilePlayer, NamesThatNeverAnswerGiveTheirPlacesToARealPlayer) {
  open_sessions();
  Child silent = player({{"silent", kMaxPlayers}});
  ASSERT_TRUE(wait_until([&] { return has_owner("org.mpris.MediaPlayer2.silent" + std::to_string(kMaxPlayers - 1)); }));
  ASSERT_TRUE(wait_until([&] { return sessions_->player_count() == kMaxPlayers; }));
  Child real = player({{"name", "real"}, {"metadata", {{"xesam:title", "s", "Nyata"}}}});
  ASSERT_TRUE(wait_until([&] { return has_owner("org.mpris.MediaPlayer2.real"); }));
  EXPECT_TRUE(round_until(titled("Nyata"))) << last_.status.dump();
  // The silent ones rest outside the table.
  EXPECT_TRUE(wait_until([&] { return sessions_->player_count() == 1; })) << sessions_->player_count();
}

TEST_F(HostilePlayer, APlayerWhoseFirstReadsAreRefusedRestsDoublingToAMinuteThenIsRead) {
  // A clock that only the test moves: a rest ends when it says so.
  auto clock_ms = std::make_shared<std::atomic<int64_t>>(3'600'000);
  open_sessions([](uint32_t) { return false; },
                [clock_ms] { return std::chrono::steady_clock::time_point(std::chrono::milliseconds(clock_ms->load())); });
  // As a bus at its limit of pending replies refuses them; the log has a
  // line for each read refused.
  std::string log = dir_ + "/refused";
  Child p = player({{"name", "busy"}, {"fail_reads", 8}, {"log", log}, {"metadata", {{"xesam:title", "s", "Sibuk"}}}});
  size_t refused = 1;
  for (int64_t rest_ms : {1000, 2000, 4000, 8000, 16000, 32000, 60000, 60000}) {
    SCOPED_TRACE(rest_ms);
    ASSERT_TRUE(wait_until([&] { return sessions_->resting_count() == 1 && log_lines(log) == refused; }));
    // Each request for the sessions ends a rest that is over, and only then.
    *clock_ms += rest_ms - 1;
    ASSERT_TRUE(sessions_->request_async());
    EXPECT_EQ(sessions_->resting_count(), 1u);
    EXPECT_EQ(log_lines(log), refused);
    *clock_ms += 1;
    ASSERT_TRUE(sessions_->request_async());
    // Read again at once: refused while it fails, then heard.
    if (refused < 8) {
      ASSERT_TRUE(wait_until([&] { return log_lines(log) == refused + 1; }));
    }
    ++refused;
  }
  EXPECT_TRUE(round_until(titled("Sibuk"))) << last_.status.dump();
  EXPECT_EQ(sessions_->player_count(), 1u);
  EXPECT_EQ(sessions_->resting_count(), 0u);
}

TEST_F(HostilePlayer, APlayerOwningTwoNamesIsOneSessionUntilItsLastNameGoes) {
  open_sessions();
  Child twice = player({{"name", "twice"},
                        {"also", {"twice.instance7"}},
                        {"metadata", {{"xesam:title", "s", "Dua Nama"}}},
                        {"on_usr1", {{"release", {"twice"}}, {"metadata", {{"xesam:title", "s", "Satu Nama"}}}}}});
  ASSERT_TRUE(wait_until([&] { return has_owner("org.mpris.MediaPlayer2.twice.instance7"); }));
  ASSERT_TRUE(round_until(titled("Dua Nama"))) << last_.status.dump();
  // A player heard after both names: once it is read, both were heard.
  Child other = player({{"name", "other"}, {"status", "Paused"}, {"metadata", {{"xesam:title", "s", "Lain"}}}});
  ASSERT_TRUE(wait_until([&] { return session_count() == 2; }));
  EXPECT_EQ(sessions_->player_count(), 2u);
  EXPECT_TRUE(round().secondary.is_null());  // the paused one is never beside it

  // One name goes, the other stays: so does the player, which still signals.
  twice.signal(SIGUSR1);
  EXPECT_TRUE(round_until(titled("Satu Nama"))) << last_.status.dump();
  EXPECT_FALSE(has_owner("org.mpris.MediaPlayer2.twice"));
  EXPECT_EQ(sessions_->player_count(), 2u);
  twice.end();
  EXPECT_TRUE(round_until(titled("Lain"))) << last_.status.dump();
  EXPECT_EQ(sessions_->player_count(), 1u);
}

TEST_F(HostilePlayer, WebArtThatFailsIsFetchedAgainOnlyAfterItsRestWhateverTheTitle) {
  ArtServer server(dir_);
  ASSERT_TRUE(server.ready());
  ASSERT_NO_FATAL_FAILURE(open_sessions_fetching_art());
  auto& finished = fetches_ended_;
  auto& clock_ms = clock_ms_;
  // An error, a body past kMaxArtBytes, a page that is no picture.
  for (std::string path : {"/fail", "/huge", "/text"}) {
    SCOPED_TRACE(path);
    int before = finished->load();
    auto titled_at = [&](const std::string& title) {
      return json{{"xesam:title", "s", title}, {"mpris:artUrl", "s", server.url(path)}};
    };
    // A player that changes its title at every update, its art the same.
    Child p = player({{"name", "art"},
                      {"metadata", titled_at(path)},
                      {"on_usr1", {{"cycle", {titled_at(path + " 2"), titled_at(path + " 3"), titled_at(path + " 4")}}}}});
    ASSERT_TRUE(round_until(titled(path))) << last_.status.dump();
    ASSERT_TRUE(wait_until([&] {
      round();
      return finished->load() >= before + 1;
    }));
    rounds(30);
    EXPECT_EQ(server.requests(path), 1u);
    EXPECT_EQ(last_.status["album_art"], "");

    for (std::string next : {" 2", " 3", " 4"}) {
      p.signal(SIGUSR1);
      ASSERT_TRUE(round_until(titled(path + next))) << last_.status.dump();
      rounds(12);
    }
    EXPECT_EQ(server.requests(path), 1u);

    // Fetched again once the rest is over, not before.
    *clock_ms += kArtRetryAfterMs - 1;
    rounds(30);
    EXPECT_EQ(server.requests(path), 1u);
    *clock_ms += 1;
    EXPECT_TRUE(wait_until([&] {
      round();
      return finished->load() >= before + 2;
    }));
    EXPECT_EQ(server.requests(path), 2u);
  }
}

TEST_F(HostilePlayer, WebArtIsFetchedOneAddressAtATimeAndEachFailedAddressIsRemembered) {
  ArtServer server(dir_);
  ASSERT_TRUE(server.ready());
  auto held = std::make_shared<HeldFetches>();
  ASSERT_NO_FATAL_FAILURE(open_sessions_fetching_art(held));
  auto& finished = fetches_ended_;
  auto& clock_ms = clock_ms_;
  // Tracks whose art is on a server that never answers.
  auto track = [&](const std::string& name) {
    return json{{"xesam:title", "s", name}, {"mpris:artUrl", "s", server.url("/hang/" + name + ".png")}};
  };
  auto fetches = [&](const std::string& name) { return server.requests("/hang/" + name + ".png"); };
  // a, then at each signal b, a, c, a, and round again.
  Child p = player(
      {{"name", "art"}, {"metadata", track("a")}, {"on_usr1", {{"cycle", {track("b"), track("a"), track("c"), track("a")}}}}});
  auto play = [&](const std::string& next) {
    p.signal(SIGUSR1);
    ASSERT_TRUE(round_until(titled(next))) << last_.status.dump();
  };
  ASSERT_TRUE(round_until(titled("a"))) << last_.status.dump();
  ASSERT_TRUE(wait_until([&] {
    round();
    return fetches("a") == 1;
  }));
  // Each track's first ten rounds look for its art.
  for (std::string next : {"b", "a", "c", "a"}) {
    ASSERT_NO_FATAL_FAILURE(play(next));
    rounds(12);
  }
  EXPECT_EQ(server.most_open(), 1u);
  EXPECT_EQ(fetches("a"), 1u);
  EXPECT_EQ(fetches("b") + fetches("c"), 0u);

  // The transport gives up on a; b is fetched once the player is back on it.
  held->end_all();
  ASSERT_TRUE(wait_until([&] { return finished->load() == 1 && server.closed() == 1; }));
  rounds(30);
  EXPECT_EQ(fetches("a"), 1u);
  ASSERT_NO_FATAL_FAILURE(play("b"));
  ASSERT_TRUE(wait_until([&] {
    round();
    return fetches("b") == 1;
  }));
  held->end_all();
  ASSERT_TRUE(wait_until([&] { return finished->load() == 2 && server.closed() == 2; }));

  // Both failures are remembered, each by its address.
  ASSERT_NO_FATAL_FAILURE(play("a"));
  rounds(30);
  EXPECT_EQ(fetches("a"), 1u);
  *clock_ms += kArtRetryAfterMs;
  EXPECT_TRUE(wait_until([&] {
    round();
    return fetches("a") == 2;
  }));
  held->end_all();
  EXPECT_TRUE(wait_until([&] { return server.closed() == 3; }));
  EXPECT_EQ(server.most_open(), 1u);
}

TEST_F(HostilePlayer, NamesThatLeaveFreeTheirPlacesForTheWaiting) {
  open_sessions();
  // Silent names that hold their places while the real one comes, and leave.
  Child silent = player({{"silent", kMaxPlayers}});
  ASSERT_TRUE(wait_until([&] { return sessions_->player_count() == kMaxPlayers; }));
  Child real = player({{"name", "real"}, {"metadata", {{"xesam:title", "s", "Nyata"}}}});
  ASSERT_TRUE(wait_until([&] { return has_owner("org.mpris.MediaPlayer2.real"); }));
  silent.end();
  EXPECT_TRUE(round_until(titled("Nyata"))) << last_.status.dump();
  // Each silent name is its own connection, whose leaving the bus may tell
  // after the real one has been read.
  EXPECT_TRUE(wait_until([&] { return sessions_->player_count() == 1; })) << sessions_->player_count();
}

TEST_F(HostilePlayer, PlayersOfOurOwnProcessesAreNoSessions) {
  // "Ours" is whatever descends from the shell below: its player is one of
  // our web processes, the other a player of the user's.
  Child shell({"/bin/sh", "-c",
               "/usr/bin/python3 " + kPlayerScript + " " + bus_.address() + " '" +
                   json({{"name", "tarnel.instance1"}, {"metadata", {{"xesam:title", "s", "Suara Kita"}}}}).dump() + "'; :"});
  uint32_t ancestor = uint32_t(shell.pid());
  open_sessions([ancestor](uint32_t pid) { return ProcProcesses().descends_from(pid, ancestor); });
  ASSERT_TRUE(wait_until([&] { return has_owner("org.mpris.MediaPlayer2.tarnel.instance1"); }));
  Child theirs = player({{"name", "theirs"}, {"status", "Paused"}, {"metadata", {{"xesam:title", "s", "Lagu Mereka"}}}});
  // Ours plays and theirs is paused: ours would be the current session.
  EXPECT_TRUE(round_until(titled("Lagu Mereka"))) << last_.status.dump();
  auto manager = sessions_->request_async();
  ASSERT_TRUE(manager);
  auto list = (*(*manager)->get_results())->get_sessions();
  ASSERT_TRUE(list);
  EXPECT_TRUE((*list)->get_at(0));
  EXPECT_FALSE((*list)->get_at(1));
  EXPECT_EQ(sessions_->player_count(), 1u);
}

}  // namespace
}  // namespace tarnel::platform::linux_desktop
