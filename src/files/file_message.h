#pragma once
// What a file tool tells the user: a message key with named variables, which
// the page translates. Natives never send translated texts for these.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <variant>

#include <nlohmann/json.hpp>

namespace tarnel::files {

struct FileMessage {
  std::string key;
  // Looked up by name; the order carries no meaning.
  std::unordered_map<std::string, std::string> vars;

  bool operator==(const FileMessage&) const = default;
};

// A file tool's outcome: a value, or the message of what went wrong.
template <typename T>
using FileResult = std::expected<T, FileMessage>;
using FileStatus = std::expected<void, FileMessage>;

FileMessage new_file_message(std::string key);
FileMessage add_message_var(FileMessage message, std::string name, std::string value);
FileMessage add_message_var_str(FileMessage message, std::string_view name, std::string_view value);
FileMessage add_letter_var(FileMessage message, char name, uint32_t number);
FileMessage add_count_var(FileMessage message, uint64_t count);
// A message as one text for callers that answer with texts: its detail, or
// its key when it has none.
std::string message_detail_or_key(const FileMessage& message);
// `detail` = the OS error text ("message (os error N)").
FileMessage add_error_detail(FileMessage message, const std::error_code& error);
// `detail` = an error's own text.
FileMessage add_error_detail(FileMessage message, std::string_view error_text);
// fileErr.detail naming a failed background task.
FileMessage task_error_message(std::string_view failure);

// Shorthands of the commonest messages.
inline std::unexpected<FileMessage> file_error(std::string key) {
  return std::unexpected(new_file_message(std::move(key)));
}
std::unexpected<FileMessage> detail_error(std::string_view text);
std::unexpected<FileMessage> with_file_error(const std::filesystem::path& item, const std::error_code& error);
std::unexpected<FileMessage> with_file_error(const std::filesystem::path& item, std::string_view text);

// The last component as text (invalid UTF-8 replaced); empty for a root and
// for a path that ends in "..".
std::string file_name_text(const std::filesystem::path& path);
// A whole path as text, invalid UTF-8 replaced.
std::string path_text(const std::filesystem::path& path);

// {"key": ..., "vars": {...}}, members in that order.
nlohmann::ordered_json to_json(const FileMessage& message);

// The reply of most file commands: a message (a plain text for the few
// commands that answer in Indonesian) and the path it produced.
struct FileToolResult {
  std::variant<FileMessage, std::string> message;
  std::optional<std::filesystem::path> output;
};

// {"message": ..., "output": string or null}.
nlohmann::ordered_json to_json(const FileToolResult& result);

}  // namespace tarnel::files
