#pragma once
// Video and audio conversions through ffmpeg: vid_mp4 re-encodes to H.264
// and AAC, vid_mp3 and aud_mp3 take the sound to MP3, aud_wav to WAV. Each
// output goes beside its source under a name nothing uses.
//
// Runs on the calling command's blocking worker (never on the async
// runtime's); one ffmpeg at a time, each awaited before the next.
#include <string>
#include <vector>

#include "files/file_action.h"

namespace tarnel::files {

FileResult<FileToolResult> vid_mp4(FileActionContext& ctx, const std::vector<std::string>& paths);
FileResult<FileToolResult> vid_mp3(FileActionContext& ctx, const std::vector<std::string>& paths);
FileResult<FileToolResult> aud_mp3(FileActionContext& ctx, const std::vector<std::string>& paths);
FileResult<FileToolResult> aud_wav(FileActionContext& ctx, const std::vector<std::string>& paths);

}  // namespace tarnel::files
