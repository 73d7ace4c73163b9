#pragma once
// `file_rename`: one item gets the typed name; several get it with a running
// number, each keeping its extension. The name is checked against Windows'
// rules before anything is touched, every target is planned first, and a
// batch is renamed whole or not at all: a failed rename undoes the earlier
// ones. Renames never replace: a name taken meanwhile fails the rename.
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

#include <nlohmann/json.hpp>

#include "files/file_message.h"

namespace tarnel::files {

// The typed name, trimmed of Unicode white space, or the refusal
// (nameEmpty, nameChars, nameDot, nameReserved in that order of checks).
FileResult<std::string> check_new_name(std::string_view typed);

struct RenameStep {
  std::filesystem::path from, to;
};

// Every target, in the order of `paths`, or the refusal (notFound, exists).
FileResult<std::vector<RenameStep>> plan_renames(const std::vector<std::string>& paths, const std::string& name);

// The file system's no-replace rename; tests hand in one that fails.
using RenameFn = std::function<std::error_code(const std::filesystem::path&, const std::filesystem::path&)>;
std::error_code rename_item(const std::filesystem::path& from, const std::filesystem::path& to);

struct RenameResult {
  FileMessage message;
  std::vector<std::filesystem::path> paths;
};
nlohmann::ordered_json to_json(const RenameResult& result);

FileResult<RenameResult> file_rename(const std::vector<std::string>& paths, std::string_view new_name,
                                     const RenameFn& rename = rename_item);

}  // namespace tarnel::files
