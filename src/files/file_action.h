#pragma once
// `file_action`: one command behind most file tiles. It checks the selected
// paths, then hands them to the action named by `action`.
#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "common/process_runner.h"
#include "files/desktop_actions.h"
#include "files/file_message.h"
#include "files/staging.h"
#include "files/tool_lookup.h"

namespace tarnel::files {

// What the actions may use. Whoever builds it keeps the facilities alive for
// the call.
struct FileActionContext {
  DesktopActions& desktop;
  // Runs every program an action starts; a host runner when none is given.
  ProcessRunner* programs = nullptr;
  // Where the programs are looked up.
  EnvLookup env = process_env();
  // How long an extraction waits for its turn at its folder, and where a
  // test holds its move.
  std::chrono::milliseconds folder_turn_wait = kFolderTurnWait;
  MoveStops move_stops{};
};

// The context's runner, or the host's.
ProcessRunner& action_runner(FileActionContext& ctx);

using ActionFn = FileResult<FileToolResult> (*)(FileActionContext&, const std::vector<std::string>& paths);

// The action a name selects (compared exactly, case included); null for a
// name no action has.
ActionFn find_file_action(std::string_view action);

// fileErr.noFiles for an empty selection, fileErr.notFound (the full path)
// for the first path that cannot be read (links followed), both before
// anything runs; then the action, or fileErr.unknownAction.
FileResult<FileToolResult> run_file_action(FileActionContext& ctx, std::string_view action,
                                           const std::vector<std::string>& paths);

}  // namespace tarnel::files
