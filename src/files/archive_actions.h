#pragma once
// Archives: zip, 7z and rar pack the selection into one archive beside it;
// extract_folder and extract_here unpack each selected archive. The programs
// do the packing (bsdtar for zip, 7-Zip, WinRAR's rar); we choose names and
// folders, build their argument lists and make sure what they write lands
// only where it should.
//
// Runs on the calling command's blocking worker; each program is awaited
// before the next starts.
#include <string>
#include <vector>

#include "files/file_action.h"

namespace tarnel::files {

FileResult<FileToolResult> archive_zip(FileActionContext& ctx, const std::vector<std::string>& paths);
FileResult<FileToolResult> archive_7z(FileActionContext& ctx, const std::vector<std::string>& paths);
FileResult<FileToolResult> archive_rar(FileActionContext& ctx, const std::vector<std::string>& paths);
FileResult<FileToolResult> extract_folder(FileActionContext& ctx, const std::vector<std::string>& paths);
FileResult<FileToolResult> extract_here(FileActionContext& ctx, const std::vector<std::string>& paths);

// The folder name extract_folder gives an archive: its display stem with a
// final lower-case ".tar" cut off (photos.tar.gz gives photos, BACKUP.TAR.GZ
// gives BACKUP.TAR).
std::string extraction_stem(const std::filesystem::path& archive);

}  // namespace tarnel::files
