/*
 * Opens a settings page by walking an ordered candidate list for that page and starting the first
 * program that find_program() locates on the search path.
 */
#include "platform/linux/status/linux_pages.h"

#include <vector>

#include "platform/linux/program_lookup.h"

namespace tarnel::platform::linux_desktop {

namespace {

struct Candidate {
  const char* program;
  std::vector<std::string> args;
};

std::vector<Candidate> candidates(DesktopPage page) {
  switch (page) {
    case DesktopPage::Wifi:
      return {{"gnome-control-center", {"wifi"}}, {"systemsettings", {"kcm_wifi"}}, {"nm-connection-editor", {}}};
    case DesktopPage::Bluetooth:
      return {{"gnome-control-center", {"bluetooth"}}, {"systemsettings", {"kcm_bluetooth"}}, {"blueman-manager", {}}};
    case DesktopPage::BatterySaver:
      return {{"gnome-control-center", {"power"}}, {"systemsettings", {"kcm_powerdevilprofilesconfig"}},
              {"xfce4-power-manager-settings", {}}};
  }
  // For a page that no case covers, the empty list makes open() fail with no names after the
  // colon.
  return {};
}

}  // namespace

Status LinuxPages::open(DesktopPage page) {
  std::string looked;
  for (const auto& c : candidates(page)) {
    auto program = find_program(path_, c.program);
    if (!looked.empty()) looked += ", ";
    looked += c.program;
    if (!program) continue;
    ProcessCommand cmd;
    cmd.program = *program;
    cmd.args = c.args;
    // The first program found decides the outcome: if starting it fails, that status is returned
    // and later candidates are not tried.
    return programs_->start_detached(cmd);
  }
  // What was looked for comes first: a menu may show only the start of it.
  return fail("No settings program found: " + looked);
}

}  // namespace tarnel::platform::linux_desktop
