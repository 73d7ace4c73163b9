/*
 * Runs other programs for the file tools and turns each outcome into a status or a text. Plain
 * commands go through run_hidden, which fills in a missing time limit, and hidden_run_status,
 * which picks the message. Scripts are first wrapped by powershell_command, their data handed over
 * in environment variables; file actions then join the plain path, while conversions call the
 * runner directly because they return the script's output. The only shared state is the test hook
 * that open_source reads without a lock.
 */
#include "files/hidden_runs.h"

#include <fmt/format.h>

#include "common/base64.h"
#include "common/utf16.h"
#include "common/utf8.h"

namespace tarnel::files {

namespace {

constexpr std::string_view kSpace = " \t\r\n\v\f";

// The result is a view into the argument's buffer, so that buffer must outlive it; blank input
// gives an empty view.
std::string_view trim(std::string_view s) {
  auto b = s.find_first_not_of(kSpace);
  if (b == std::string_view::npos) return {};
  auto e = s.find_last_not_of(kSpace);
  return s.substr(b, e - b + 1);
}

}  // namespace

// Walks backwards from the end. For "first\n last \n\n" the first two pieces are empty and the
// third, " last ", gives "last". The pieces are views into the local `text`, hence the copy on
// return.
std::optional<std::string> last_error_line(std::string_view err) {
  std::string text = utf8_lossy(err);
  std::string_view rest(text);
  while (!rest.empty()) {
    auto nl = rest.rfind('\n', rest.size() - 1);
    std::string_view line = nl == std::string_view::npos ? rest : rest.substr(nl + 1);
    if (auto t = trim(line); !t.empty()) return std::string(t);
    if (nl == std::string_view::npos) break;
    rest = rest.substr(0, nl);
  }
  return std::nullopt;
}

std::string exit_status_text(int32_t code) {
  // The cast keeps the 32 bits, so -2147024891 prints as 0x80070005; a signed value would be
  // printed with a minus sign.
  if (code < 0) return fmt::format("exit code: 0x{:x}", static_cast<uint32_t>(code));
  return fmt::format("exit code: {}", code);
}

Result<ProcessOutput> run_hidden(ProcessRunner& runner, ProcessCommand command) {
  // A limit already set stays: file-action scripts arrive here with the shorter kScriptTimeLimit.
  if (!command.time_limit) command.time_limit = kToolTimeLimit;
  return runner.run(command);
}

namespace {

// Written only by tests, while no action runs; read by open_source.
std::function<void(const std::filesystem::path&)> after_source_proof;

}  // namespace

FileResult<ReadableFile> open_source(const std::filesystem::path& path) {
  auto file = open_regular_file(path);
  if (!file) return with_file_error(path, file.error());
  if (after_source_proof) after_source_proof(path);
  return std::move(*file);
}

void set_after_source_proof_hook(std::function<void(const std::filesystem::path&)> hook) {
  after_source_proof = std::move(hook);
}

FileStatus run_hidden_command(ProcessRunner& runner, ProcessCommand command) {
  return hidden_run_status(run_hidden(runner, std::move(command)));
}

FileStatus hidden_run_status(const Result<ProcessOutput>& out) {
  if (!out) return detail_error(out.error());
  // Decided before standard error is looked at, so warnings from a program that exits with 0 are
  // not errors.
  if (out->success()) return {};
  if (auto line = last_error_line(out->err)) return detail_error(*line);
  // A program ended by a signal or its time limit has no code to show.
  std::string status = out->exit_code ? exit_status_text(*out->exit_code) : describe_exit(*out);
  return std::unexpected(add_message_var(new_file_message("fileErr.cmdFailed"), "status", std::move(status)));
}

std::string powershell_encoded_command(std::string_view script) {
  std::u16string units = utf8_to_utf16(script);
  std::vector<uint8_t> bytes;
  bytes.reserve(units.size() * 2);
  for (char16_t u : units) {
    // Low byte first: U+20AC becomes AC 20. A character beyond U+FFFF is already two units, each
    // split the same way.
    bytes.push_back(static_cast<uint8_t>(u & 0xFF));
    bytes.push_back(static_cast<uint8_t>(u >> 8));
  }
  return base64_encode(bytes);
}

ProcessCommand powershell_command(std::string_view script, std::vector<std::pair<std::string, std::string>> env) {
  ProcessCommand command;
  command.program = "powershell.exe";
  command.args = {"-NoProfile", "-NonInteractive", "-STA", "-ExecutionPolicy", "Bypass", "-EncodedCommand",
                  powershell_encoded_command(script)};
  command.env = std::move(env);
  command.time_limit = kScriptTimeLimit;
  return command;
}

std::string path_argument(const std::filesystem::path& path) {
  const std::string& text = path.native();
  if (path.is_relative() && !text.empty() && (text[0] == '-' || text[0] == '@')) return "./" + text;
  return text;
}

std::string joined_paths(const std::vector<std::string>& paths) {
  std::string out;
  for (size_t i = 0; i < paths.size(); ++i) {
    if (i) out += '\n';
    out += paths[i];
  }
  return out;
}

FileStatus run_powershell_file_action(ProcessRunner& runner, std::string_view script,
                                      const std::vector<std::string>& paths,
                                      std::optional<std::pair<std::string, std::string>> extra) {
  std::vector<std::pair<std::string, std::string>> env{{"TARNEL_PATHS", joined_paths(paths)}};
  if (extra) env.push_back(std::move(*extra));
  return run_hidden_command(runner, powershell_command(script, std::move(env)));
}

std::string clean_powershell_stderr(std::string_view bytes) {
  std::string text = utf8_lossy(bytes);
  std::string out;
  size_t start = 0;
  while (start <= text.size()) {
    size_t nl = text.find('\n', start);
    // A last piece without a line feed ends where the text does; `start` then becomes size + 1,
    // which stops the loop.
    if (nl == std::string::npos) nl = text.size();
    std::string_view line = trim(std::string_view(text).substr(start, nl - start));
    bool record = line.starts_with("#<") || (line.size() > 4 && line.starts_with("<Objs"));
    if (!line.empty() && !record) {
      if (!out.empty()) out += ' ';
      out += line;
    }
    start = nl + 1;
  }
  return out;
}

Result<std::string> run_powershell_convert(ProcessRunner& runner, std::string_view script,
                                           std::vector<std::pair<std::string, std::string>> env) {
  auto out = runner.run(powershell_command(script, std::move(env)));
  if (!out) return fail("PowerShell gagal dijalankan: " + out.error());
  // The copy is made while the temporary from utf8_lossy still exists; trim's view alone would
  // dangle. Empty output is still a success.
  if (out->success()) return std::string(trim(utf8_lossy(out->out)));
  // Standard error comes first, then standard output; the exit code is used only when both hold
  // nothing but records and blanks.
  if (auto e = clean_powershell_stderr(out->err); !e.empty()) return fail(e);
  if (auto o = clean_powershell_stderr(out->out); !o.empty()) return fail(o);
  return fail(fmt::format("PowerShell berhenti dengan kode {}",
                          out->exit_code ? std::to_string(*out->exit_code) : describe_exit(*out)));
}

}  // namespace tarnel::files
