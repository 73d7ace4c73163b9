#pragma once
// `file_paste`: copies the pending items into a folder, or moves them for a
// cut, never replacing anything: a taken name gets a " - Copy" name, chosen
// by creating it (so a file that appears there meanwhile is passed over).
//
// Copies are careful with what they meet inside a folder: links are copied
// as links (never followed), FIFOs, sockets and devices are skipped, never
// opened. A cut between file systems removes its source only when every
// item inside was copied; otherwise the source stays and the call says so.
#include <filesystem>
#include <cstdint>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

#include "files/file_message.h"

namespace tarnel::files {

// True when `path` is `folder` or lies below it, component by component
// (/a is not a start of /ab). With `windows_rules`, "\" separates too and
// letters compare without regard to case, as on an NTFS volume.
bool path_is_within(std::string_view folder, std::string_view path, bool windows_rules = false);

struct CopyReport {
  // Items inside that were not copied (special files), as paths below the source.
  std::vector<std::filesystem::path> skipped;
  // The target was created by this copy (so a failure may remove it).
  bool created_target = false;
  // What was copied, children before their folder, with the identity it had
  // (device, inode): a cut removes exactly these from the source.
  struct Copied {
    std::filesystem::path rel;  // empty: the item itself
    uint64_t dev = 0, ino = 0;
  };
  std::vector<Copied> copied;
};

// Removes from `src` what the copy took, children first: an entry that is
// not the one copied, or a folder that gained entries meanwhile, stays and
// ends it with the error.
std::error_code remove_copied(const std::filesystem::path& src, const CopyReport& report);

// Copies a file, or a folder with everything in it, to `dst`, which must not
// exist (its creation is exclusive: std::errc::file_exists when it does).
// The first error ends the copy; what was written stays for the caller.
std::error_code copy_item(const std::filesystem::path& src, const std::filesystem::path& dst, CopyReport& report);

// The file system operations a paste uses; tests inject failures.
struct PasteOps {
  std::function<std::error_code(const std::filesystem::path&, const std::filesystem::path&)> rename;
  std::function<std::error_code(const std::filesystem::path&, const std::filesystem::path&, CopyReport&)> copy;
  static PasteOps real();
};

FileResult<FileToolResult> file_paste(const std::vector<std::string>& paths, const std::string& dest, bool cut,
                                      const PasteOps& ops = PasteOps::real());

}  // namespace tarnel::files
