/*
 * Turns ddcutil's text reports into displays and brightness values, and keeps both behind one
 * mutex. enumerate() launches detect() when one is due and hands out handles that are positions in
 * displays_ plus one. physical(), get() and set() resolve those handles through display(), so they
 * fail until a detection has succeeded. run() starts ddcutil for detection, reading and writing
 * alike, and the parsers work on its captured output without touching any shared state.
 */
#include "platform/linux/status/ddc_monitors.h"

#include <algorithm>
#include <charconv>

namespace tarnel::platform::linux_desktop {

namespace {

constexpr size_t kMaxModelBytes = 128;

std::string_view trim(std::string_view s) {
  size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string_view::npos) return {};
  return s.substr(b, s.find_last_not_of(" \t\r") - b + 1);
}

// Each line of a report, without its newline.
template <typename F>
void each_line(std::string_view text, F&& f) {
  while (!text.empty()) {
    size_t end = text.find('\n');
    f(text.substr(0, end));
    // The last line may lack a newline; going on would compute npos + 1, which is 0, remove
    // nothing and loop forever.
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
}

// The whole string must be the number: "4x", "" and " 4" give none, as do values outside T, such
// as -1 for an unsigned type.
template <typename T>
std::optional<T> number(std::string_view s) {
  T v{};
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc{} || p != s.data() + s.size()) return std::nullopt;
  return v;
}

// "<label>:   <value>" when the line carries that label.
std::optional<std::string_view> field(std::string_view line, std::string_view label) {
  line = trim(line);
  if (!line.starts_with(label)) return std::nullopt;
  return trim(line.substr(label.size()));
}

// What ddcutil said about its failure: its own first words on standard
// error, else how it ended.
std::string run_error(const ProcessOutput& out) {
  std::string said;
  each_line(out.err, [&](std::string_view line) {
    if (said.empty()) said = trim(line);
  });
  return "ddcutil: " + (said.empty() ? describe_exit(out) : said);
}

}  // namespace

std::vector<DdcDisplay> parse_ddc_detect(std::string_view report) {
  std::vector<DdcDisplay> out;
  DdcDisplay open;      // the valid display being read,
  bool reading = false;  // while this is set
  auto close = [&] {
    // A block counts only once a usable bus was read, since open.bus starts at -1.
    if (reading && open.bus >= 0 && out.size() < kMaxDdcDisplays) out.push_back(open);
    reading = false;
  };
  each_line(report, [&](std::string_view line) {
    // Blocks start at the left margin; their fields are indented.
    if (!line.empty() && line.front() != ' ' && line.front() != '\t') {
      close();
      auto head = trim(line);
      if (head.starts_with("Display ") && number<unsigned>(head.substr(8))) {
        open = DdcDisplay{-1, {}};
        reading = true;
      }
      return;
    }
    if (!reading) return;
    if (auto bus = field(line, "I2C bus:")) {
      constexpr std::string_view kDevice = "/dev/i2c-";
      if (bus->starts_with(kDevice))
        if (auto n = number<int>(bus->substr(kDevice.size())); n && *n >= 0) open.bus = *n;
    } else if (auto monitor = field(line, "Monitor:")) {
      // manufacturer:model:serial; the model may itself hold a colon.
      size_t first = monitor->find(':'), last = monitor->rfind(':');
      if (first != std::string_view::npos && last > first)
        open.model = std::string(trim(monitor->substr(first + 1, last - first - 1)).substr(0, kMaxModelBytes));
    }
  });
  // No further heading follows the last block, so it is stored here.
  close();
  return out;
}

Result<MonitorBrightness> parse_ddc_brightness(std::string_view report) {
  std::optional<Result<MonitorBrightness>> found;
  each_line(report, [&](std::string_view line) {
    line = trim(line);
    if (found || !line.starts_with("VCP 10 ")) return;
    auto rest = line.substr(7);
    if (rest == "ERR") {
      found = fail("ddcutil: VCP 10 ERR");
      return;
    }
    // For "C 60 100", c is 1 and values is "60 100", giving current 60 and maximum 100. The npos
    // checks matter because npos + 1 wraps to 0: with "C 60" the maximum would otherwise be read
    // from the start of values and come out as 60 too.
    auto c = rest.find(' ');
    auto values = c == std::string_view::npos ? std::string_view{} : rest.substr(c + 1);
    auto space = values.find(' ');
    auto current = number<uint32_t>(values.substr(0, space));
    auto max = space == std::string_view::npos ? std::nullopt : number<uint32_t>(values.substr(space + 1));
    if (rest.substr(0, c) == "C" && current && max) found = MonitorBrightness{0, *current, *max};
    else found = fail("ddcutil: unexpected reading '" + std::string(line.substr(0, 80)) + "'");
  });
  return found ? *found : fail("ddcutil: no VCP 10 reading");
}

DdcMonitors::DdcMonitors(std::shared_ptr<ProcessRunner> programs, std::string program, Now now, Detecting detecting)
    : programs_(std::move(programs)), program_(std::move(program)), now_(std::move(now)), detecting_where_(detecting) {}

DdcMonitors::~DdcMonitors() {
  // Joined outside the lock, which the detection takes as it ends.
  std::thread last;
  {
    std::lock_guard lock(mutex_);
    last = std::move(detection_);
  }
  if (last.joinable()) last.join();
}

// A run that ended with an error status still comes back as output, so callers check success()
// themselves; the error here means there is no output to look at.
Result<ProcessOutput> DdcMonitors::run(std::vector<std::string> args, std::chrono::milliseconds limit) {
  ProcessCommand cmd;
  cmd.program = program_;
  cmd.args = std::move(args);
  cmd.time_limit = limit;
  cmd.output_cap = kDdcOutputCapBytes;
  auto out = programs_->run(cmd);
  if (!out) return fail("ddcutil: " + out.error());
  return out;
}

void DdcMonitors::detect() {
  // ddcutil says why a detection failed (no I2C devices, no permission, no
  // answer in time), to nobody: until it succeeds there is "no monitor".
  auto out = run({"detect", "--terse"}, kDdcDetectLimit);
  std::lock_guard lock(mutex_);
  detecting_ = false;
  if (out && out->success()) {
    detected_ = true;
    detect_again_at_.reset();
    for (auto& d : parse_ddc_detect(out->out)) displays_.push_back({d, std::nullopt});
  } else {
    // The wait used is the one before doubling: failures in a row wait 30, 60, 120, 240, 480 and
    // then 600 seconds.
    detect_again_at_ = now_() + detect_wait_;
    detect_wait_ = std::min(detect_wait_ * 2, kDdcDetectRetryMost);
  }
}

// The caller must hold mutex_ for as long as it uses the pointer. Handle 1 is displays_[0], and 0
// is no display.
DdcMonitors::Display* DdcMonitors::display(uint64_t handle) {
  if (handle == 0 || handle > displays_.size()) return nullptr;
  return &displays_[handle - 1];
}

std::vector<Hmonitor> DdcMonitors::enumerate() {
  std::unique_lock lock(mutex_);
  bool due = !detected_ && !detecting_ && (!detect_again_at_ || now_() >= *detect_again_at_);
  if (due) {
    // Set under the lock before the detection starts, so that a concurrent enumeration sees it and
    // starts no second one.
    detecting_ = true;
    if (detecting_where_ == Detecting::InBackground) {
      // The last detection's thread has ended: it let go of detecting_ as
      // its last step.
      if (detection_.joinable()) detection_.join();
      detection_ = std::thread([this] { detect(); });
    } else {
      // detect() locks mutex_ itself, so holding it here would deadlock.
      lock.unlock();
      detect();
      lock.lock();
    }
  }
  std::vector<Hmonitor> out;
  for (size_t i = 0; i < displays_.size(); ++i) out.push_back(Hmonitor(i + 1));
  return out;
}

Result<std::vector<PhysicalMonitor>> DdcMonitors::physical(Hmonitor monitor) {
  std::lock_guard lock(mutex_);
  auto* d = display(uint64_t(monitor));
  if (!d) return fail("monitor DDC/CI tidak ada lagi");
  const auto& name = d->found.model;
  return std::vector<PhysicalMonitor>{{PhysicalMonitorHandle(monitor), std::u16string(name.begin(), name.end())}};
}

Result<MonitorBrightness> DdcMonitors::get(PhysicalMonitorHandle monitor) {
  std::lock_guard lock(mutex_);
  auto* d = display(monitor);
  if (!d) return fail("monitor DDC/CI tidak ada lagi");
  auto now = now_();
  // A kept failure is returned here as well, without another run.
  if (d->read_at && now - *d->read_at < kDdcReadingFresh) return d->reading;
  auto out = run({"getvcp", "10", "--terse", "--bus", std::to_string(d->found.bus)}, kDdcVcpLimit);
  if (!out) d->reading = fail(out.error());
  else if (auto r = parse_ddc_brightness(out->out); r || out->success()) d->reading = r;
  else d->reading = fail(run_error(*out));
  // The age counts from before the run: one that took 0.5 s leaves 1.5 s of freshness.
  d->read_at = now;
  return d->reading;
}

Status DdcMonitors::set(PhysicalMonitorHandle monitor, uint32_t value) {
  std::lock_guard lock(mutex_);
  auto* d = display(monitor);
  if (!d) return fail("monitor DDC/CI tidak ada lagi");
  auto out = run({"setvcp", "10", std::to_string(value), "--bus", std::to_string(d->found.bus)}, kDdcVcpLimit);
  // Whatever happened, the monitor's level is read again next time.
  d->read_at.reset();
  if (!out) return fail(out.error());
  if (!out->success()) return fail(run_error(*out));
  // Only a good reading can take the new value, because its maximum is still needed; after a
  // failed one read_at stays empty and the next get() asks the monitor.
  if (d->reading) {
    d->reading->current = value;
    d->read_at = now_();
  }
  return ok();
}

}  // namespace tarnel::platform::linux_desktop
