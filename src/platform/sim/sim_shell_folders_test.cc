/*
 * Checks the path from a scenario's "folder" key to the output of the Explorer script, going
 * through the world's own program runner.
 */
#include "platform/sim/sim_shell_folders.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "common/base64.h"
#include "common/utf16.h"
#include "platform/explorer_script.h"
#include "platform/sim/sim_world.h"

namespace tarnel::platform::sim {
namespace {

// Encodes the script as PowerShell's -EncodedCommand expects: UTF-16 with the low byte first, then
// base64. "W" becomes the bytes 57 00.
ProcessCommand lookup(std::string_view script, std::string hwnd) {
  std::u16string units = utf8_to_utf16(script);
  std::vector<uint8_t> bytes;
  for (char16_t u : units) {
    bytes.push_back(uint8_t(u & 0xFF));
    bytes.push_back(uint8_t(u >> 8));
  }
  ProcessCommand c;
  c.program = "powershell.exe";
  c.args = {"-NoProfile", "-EncodedCommand", base64_encode(bytes)};
  c.env = {{"CV_HWND", std::move(hwnd)}};
  return c;
}

TEST(SimShellFolders, ScenarioWindowsShowTheirFolders) {
  auto world = SimWorld::from_json(nlohmann::json::parse(R"({
    "windows": [{"hwnd": 77, "class": "CabinetWClass", "rect": [0, 0, 800, 600], "folder": "/srv/share"}]})"));
  ASSERT_TRUE(world) << world.error();
  auto programs = (*world)->platform().programs;
  auto out = programs->run(lookup(scripts::kExplorerFolder, "77"));
  ASSERT_TRUE(out);
  EXPECT_EQ(out->exit_code, 0);
  EXPECT_EQ(out->out, "/srv/share\r\n");
  // A window without a folder gives empty output, not an error.
  EXPECT_EQ(programs->run(lookup(scripts::kExplorerFolder, "78"))->out, "");
  // Another script is not the lookup: the programs behind answer it.
  auto other = programs->run(lookup("Write-Output 1", "77"));
  // Both a failed run and different output pass, so the test does not depend on what the runner
  // behind does.
  EXPECT_FALSE(other && other->out == "/srv/share\r\n");
}

}  // namespace
}  // namespace tarnel::platform::sim
