#pragma once
// `file_properties`: the facts the properties view shows. One item: its
// kind, size, times, attributes and, for images and PDFs, the pixel size or
// page count. Several: their number, what they hold and their total size.
// Folder trees are walked up to a ceiling of entries, so a huge tree
// answers quickly with an approximate count.
//
// Runs on a blocking worker; nothing is kept between calls.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "files/file_message.h"

namespace tarnel::files {

// Entries counted by one call before the walks stop and report approx.
inline constexpr uint64_t kPropertiesEntryCeiling = 300'000;

// The counters every walk of one call adds to.
struct FolderTotals {
  uint64_t files = 0;
  uint64_t folders = 0;
  uint64_t bytes = 0;
};

// Adds `root`'s tree to the totals, the root not counted. Links are neither
// counted nor followed; unreadable folders are skipped. True when it stopped
// because the totals reached `ceiling` entries.
bool walk_folder_totals(const std::filesystem::path& root, FolderTotals& totals,
                        uint64_t ceiling = kPropertiesEntryCeiling);

// The pages a PDF's page tree lists (the stored count is not trusted); 0
// when it has no page tree; none when it cannot be read.
std::optional<uint64_t> pdf_page_count(const std::filesystem::path& pdf);

// Milliseconds since 1970 (truncated); none for a time before it.
std::optional<int64_t> unix_millis(int64_t seconds, int64_t nanoseconds);

FileResult<nlohmann::ordered_json> file_properties(const std::vector<std::string>& paths,
                                                   uint64_t ceiling = kPropertiesEntryCeiling);

}  // namespace tarnel::files
