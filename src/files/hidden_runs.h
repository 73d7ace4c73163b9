#pragma once
// The file tools' runs of other programs, over the one program runner
// (common/process_runner.h): outcomes become FileMessages or texts, and the
// PowerShell forms of the Windows implementation are built here, where their
// quoting and encoding can be tested on any machine.
//
// Called on blocking workers; each call runs one program to its end.
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/process_runner.h"
#include "common/regular_file.h"
#include "common/result.h"
#include "files/file_message.h"

namespace tarnel::files {

// Generous for archivers and converters on big inputs; a hung program still
// ends and frees its worker.
inline constexpr std::chrono::milliseconds kToolTimeLimit{30 * 60 * 1000};
inline constexpr std::chrono::milliseconds kScriptTimeLimit{2 * 60 * 1000};

// Windows' CREATE_NO_WINDOW: the runner there starts every file tool with it.
inline constexpr uint32_t CREATE_NO_WINDOW = 0x08000000;

// Runs to the end; exit code 0 is success. Otherwise fileErr.detail with the
// last non-empty line of standard error, or fileErr.cmdFailed with the exit
// status when it printed none; a start failure is fileErr.detail with the
// OS error text.
FileStatus run_hidden_command(ProcessRunner& runner, ProcessCommand command);
// The same, for callers that read the program's output first: the run (with
// kToolTimeLimit when it has none), and what run_hidden_command answers for it.
Result<ProcessOutput> run_hidden(ProcessRunner& runner, ProcessCommand command);
FileStatus hidden_run_status(const Result<ProcessOutput>& out);

// The last non-empty line of a program's error output, trimmed (lossy UTF-8).
std::optional<std::string> last_error_line(std::string_view err);
// "exit code: 2"; a code with its highest bit set as "0x" and lower-case hex.
std::string exit_status_text(int32_t code);

// The script as PowerShell's -EncodedCommand wants it: UTF-16LE, Base64.
std::string powershell_encoded_command(std::string_view script);
// powershell.exe -NoProfile -NonInteractive -STA -ExecutionPolicy Bypass
// -EncodedCommand <script>, with the variables added to its environment.
ProcessCommand powershell_command(std::string_view script, std::vector<std::pair<std::string, std::string>> env);

// A user's file that a program will read, opened here and proved a regular
// file. The program gets this descriptor (ProcessCommand::inherited_fds, by
// the name inherited_fd_path), never the file's name: a name swapped for a
// FIFO after the proof would hold the program in open() until its limit.
FileResult<ReadableFile> open_source(const std::filesystem::path& path);

// Tests only: called by open_source between the proof and the caller's
// program, where such a swap would land. Set while no action runs.
void set_after_source_proof_hook(std::function<void(const std::filesystem::path&)> hook);

// A path as a program argument: a relative one that starts with "-" or "@"
// gets "./" in front, so a program never reads it as an option or a
// response file.
std::string path_argument(const std::filesystem::path& path);

// TARNEL_PATHS: the paths joined with single line feeds.
std::string joined_paths(const std::vector<std::string>& paths);

// A file-action script with TARNEL_PATHS and an optional extra variable.
FileStatus run_powershell_file_action(ProcessRunner& runner, std::string_view script,
                                      const std::vector<std::string>& paths,
                                      std::optional<std::pair<std::string, std::string>> extra = std::nullopt);

// A conversion or lookup script: its trimmed standard output, or an error text.
Result<std::string> run_powershell_convert(ProcessRunner& runner, std::string_view script,
                                           std::vector<std::pair<std::string, std::string>> env);

// PowerShell's error output as one line: serialised records ("#<",
// "<Objs...") and empty lines dropped, the rest trimmed and joined by spaces.
std::string clean_powershell_stderr(std::string_view bytes);

}  // namespace tarnel::files
