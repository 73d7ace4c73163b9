/*
 * Checks a selection of paths and hands it to the function that carries out the named action.
 * run_file_action refuses an empty selection, stats the paths in order, looks the name up in
 * kActions, then tries the img_ prefix, and answers fileErr.unknownAction last. The desktop
 * actions pass the paths to ctx.desktop and let done turn the status into a result; the archive,
 * media and PDF entries share their signature, so one table holds them all.
 */
#include "files/file_action.h"

#include <sys/stat.h>

#include <array>
#include <utility>

#include "files/archive_actions.h"
#include "files/image_actions.h"
#include "files/media_convert.h"
#include "files/pdf_shrink.h"

namespace tarnel::files {

namespace {

// A failed status passes its own message on and key goes unused. A success carries no output path.
FileResult<FileToolResult> done(FileStatus st, const char* key) {
  if (!st) return std::unexpected(std::move(st.error()));
  return FileToolResult{new_file_message(key), std::nullopt};
}

FileResult<FileToolResult> copy_action(FileActionContext& ctx, const std::vector<std::string>& paths) {
  return done(ctx.desktop.put_files_on_clipboard(paths, ClipboardMode::Copy), "fileOk.copied");
}
FileResult<FileToolResult> cut_action(FileActionContext& ctx, const std::vector<std::string>& paths) {
  return done(ctx.desktop.put_files_on_clipboard(paths, ClipboardMode::Cut), "fileOk.cut");
}
FileResult<FileToolResult> copy_path_action(FileActionContext& ctx, const std::vector<std::string>& paths) {
  return done(ctx.desktop.put_paths_on_clipboard(paths), "fileOk.pathCopied");
}
FileResult<FileToolResult> trash_action(FileActionContext& ctx, const std::vector<std::string>& paths) {
  return done(ctx.desktop.trash(paths), "fileOk.trashed");
}
FileResult<FileToolResult> reveal_action(FileActionContext& ctx, const std::vector<std::string>& paths) {
  // front() needs a non-empty selection. run_file_action ensures that, but a caller that takes the
  // pointer from find_file_action must check it itself.
  return done(ctx.desktop.reveal(paths.front()), "fileOk.revealed");
}
FileResult<FileToolResult> terminal_action(FileActionContext& ctx, const std::vector<std::string>& paths) {
  return done(ctx.desktop.open_terminal(terminal_folder(paths.front())), "fileOk.terminalOpened");
}

struct ActionEntry {
  std::string_view name;
  ActionFn run;
};

// Exact names. The actions of the other file-tool modules join this table
// as they are built:
// Until then their names answer fileErr.unknownAction.
constexpr auto kActions = std::to_array<ActionEntry>({
    {"cut", cut_action},
    {"copy", copy_action},
    {"trash", trash_action},
    {"reveal", reveal_action},
    {"terminal", terminal_action},
    {"copy_path", copy_path_action},
    {"zip", archive_zip},
    {"7z", archive_7z},
    {"rar", archive_rar},
    {"extract_folder", extract_folder},
    {"extract_here", extract_here},
    {"vid_mp4", vid_mp4},
    {"vid_mp3", vid_mp3},
    {"aud_mp3", aud_mp3},
    {"aud_wav", aud_wav},
    {"pdf_shrink", pdf_shrink},
});

}  // namespace

ProcessRunner& action_runner(FileActionContext& ctx) {
  if (ctx.programs != nullptr) return *ctx.programs;
  // Made on the first call without a runner in the context, then shared by later ones; the
  // language makes this initialisation thread-safe.
  static const std::shared_ptr<ProcessRunner> host = make_posix_process_runner();
  return *host;
}

ActionFn find_file_action(std::string_view action) {
  for (const auto& entry : kActions)
    if (entry.name == action) return entry.run;
  return nullptr;
}

FileResult<FileToolResult> run_file_action(FileActionContext& ctx, std::string_view action,
                                           const std::vector<std::string>& paths) {
  if (paths.empty()) return file_error("fileErr.noFiles");
  for (const auto& path : paths) {
    struct stat st {};
    // Any stat failure ends the run here, a dangling link as well as a missing path, so no action
    // sees part of a selection.
    if (::stat(path.c_str(), &st) != 0)
      return std::unexpected(add_message_var(new_file_message("fileErr.notFound"), "name", path));
  }
  // The table is asked before the prefix. "img_png" has no entry, so it goes on to the image
  // actions as "png".
  if (ActionFn run = find_file_action(action)) return run(ctx, paths);
  // img_ and img_<op>: the image actions, the rest of the name being the
  // operation (empty for img_ alone, which they refuse themselves).
  if (action.starts_with("img_")) return run_image_action(action.substr(4), paths);
  return std::unexpected(add_message_var_str(new_file_message("fileErr.unknownAction"), "action", action));
}

}  // namespace tarnel::files
