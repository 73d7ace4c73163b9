#include "files/media_convert.h"

#include <sys/stat.h>
#include <unistd.h>

#include "files/hidden_runs.h"
#include "files/output_names.h"

namespace tarnel::files {

namespace fs = std::filesystem;

namespace {

struct MediaTarget {
  std::vector<std::string> args;  // between the input and the output
  const char* extension;
};

// ffmpeg reads "name:rest" as a protocol (concat:, http:, ...); "file:" and
// an absolute path make every name a plain file of the user's.
std::string file_url(const fs::path& path) {
  std::error_code ec;
  fs::path absolute = fs::absolute(path, ec);
  return "file:" + (ec ? path : absolute).native();
}

bool is_folder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

FileResult<FileToolResult> convert(FileActionContext& ctx, const std::vector<std::string>& paths,
                                   const MediaTarget& target) {
  auto ffmpeg = find_tool(Tool::Ffmpeg, ctx.env);
  if (!ffmpeg) return file_error("fileErr.ffmpegMissing");
  fs::path last;
  for (const auto& text : paths) {
    if (is_folder(text)) return file_error("fileErr.convertFolder");
    fs::path source(text);
    // ffmpeg reads the descriptor that proved a regular file, never the
    // name: a pipe named like a video never holds the worker.
    auto input = open_source(source);
    if (!input) return std::unexpected(input.error());
    fs::path folder = source.parent_path().empty() ? fs::path(".") : source.parent_path();
    // The name is ours once created; ffmpeg's -y then only ever replaces
    // our own empty file.
    auto output = claim_output(folder, display_stem(source), target.extension, OutputKind::File);
    if (!output) return std::unexpected(output.error());
    ProcessCommand command;
    command.program = ffmpeg->native();
    command.args = {"-nostdin", "-y", "-i", "file:" + inherited_fd_path(0)};
    command.inherited_fds = {input->fd()};
    command.args.insert(command.args.end(), target.args.begin(), target.args.end());
    command.args.push_back(file_url(*output));
    if (auto st = run_hidden_command(action_runner(ctx), std::move(command)); !st) {
      // A half-written output is ours and of no use: it goes.
      ::unlink(output->c_str());
      return std::unexpected(st.error());
    }
    last = *output;
  }
  if (paths.size() == 1)
    return FileToolResult{add_message_var(new_file_message("fileOk.saved"), "name", file_name_text(last)), last};
  return FileToolResult{add_count_var(new_file_message("fileOk.filesDone"), paths.size()),
                        last};
}

}  // namespace

FileResult<FileToolResult> vid_mp4(FileActionContext& ctx, const std::vector<std::string>& paths) {
  static const MediaTarget target{{"-c:v", "libx264", "-preset", "veryfast", "-crf", "23", "-c:a", "aac"}, "mp4"};
  return convert(ctx, paths, target);
}
FileResult<FileToolResult> vid_mp3(FileActionContext& ctx, const std::vector<std::string>& paths) {
  static const MediaTarget target{{"-vn", "-q:a", "2"}, "mp3"};
  return convert(ctx, paths, target);
}
FileResult<FileToolResult> aud_mp3(FileActionContext& ctx, const std::vector<std::string>& paths) {
  return vid_mp3(ctx, paths);
}
FileResult<FileToolResult> aud_wav(FileActionContext& ctx, const std::vector<std::string>& paths) {
  static const MediaTarget target{{}, "wav"};
  return convert(ctx, paths, target);
}

}  // namespace tarnel::files
