#pragma once
// Names for what the file tools create beside their sources. A product never
// replaces anything: a name is taken by creating it (an exclusive create, or
// a new folder), never by looking first and writing later, so a file that
// appears at the chosen name in between makes us move on to the next name.
// A dangling link counts as taken.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "files/file_message.h"

namespace tarnel::files {

// The name a tool gives its output: a folder's whole name; a file's name up
// to its last dot (the whole name when it has none, when its only dot leads,
// or for ".."); "Berkas" for a root.
std::string display_stem(const std::filesystem::path& path);

// A file name split as the tools split it: the stem, and the extension after
// the last dot (none for a dot-less name, a leading-dot-only name or "..").
struct NameParts {
  std::string stem;
  std::optional<std::string> extension;
};
NameParts split_file_name(std::string_view name);

// "Laporan", "Laporan (1)", "Laporan (2)", ... with ".ext" after each when
// the extension is not empty.
std::string numbered_output_name(std::string_view stem, std::string_view extension, uint64_t n);

// " - Copy" names: "a - Copy.txt", "a - Copy (2).txt", ...; n 1 is the first.
std::string copy_name(const NameParts& parts, uint64_t n);

// The first numbered name in `folder` under which nothing exists now. Only a
// look: the tool must still create it exclusively (claim_output below).
std::filesystem::path free_output_path(const std::filesystem::path& folder, std::string_view stem,
                                       std::string_view extension);

enum class OutputKind { File, Folder };

// Takes a free numbered name by creating it: an empty file (O_EXCL, mode
// 0644) or a new folder. The created path, or the OS error that stopped it
// (a clash moves on to the next name; anything else ends the search).
FileResult<std::filesystem::path> claim_output(const std::filesystem::path& folder, std::string_view stem,
                                               std::string_view extension, OutputKind kind);

// True when `path` is a folder, following links.
bool is_folder_followed(const std::filesystem::path& path);

// True when nothing, not even a dangling link, exists at `path`.
bool nothing_at(const std::filesystem::path& path);

// The first path of `dest` where `src` can be put without replacing
// anything: its own name, else its " - Copy" names. Only a look: paste
// creates the chosen name exclusively and moves on when it is taken.
std::filesystem::path free_copy_name(const std::filesystem::path& dest, const std::filesystem::path& src);

// Candidate n (0: the item's own name) of free_copy_name.
std::filesystem::path copy_candidate(const std::filesystem::path& dest, const std::filesystem::path& src,
                                     bool src_is_folder, uint64_t n);

}  // namespace tarnel::files
