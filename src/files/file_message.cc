/*
 * Builds the messages that file tools answer with and turns them into JSON. The add_ helpers take
 * a message by value and return it, so calls can be nested, and their variables all go in through
 * add_message_var. detail_error and with_file_error wrap the message in std::unexpected, ready to
 * return from a FileResult function. file_name_text and path_text replace invalid UTF-8, on which
 * nlohmann's dump throws by default.
 */
#include "files/file_message.h"

#include "common/os_error.h"
#include "common/utf8.h"

namespace tarnel::files {

namespace fs = std::filesystem;

FileMessage new_file_message(std::string key) { return FileMessage{std::move(key), {}}; }

FileMessage add_message_var(FileMessage message, std::string name, std::string value) {
  // A later value replaces an earlier one of the same name; emplace would keep the first.
  message.vars.insert_or_assign(std::move(name), std::move(value));
  return message;
}

FileMessage add_message_var_str(FileMessage message, std::string_view name, std::string_view value) {
  return add_message_var(std::move(message), std::string(name), std::string(value));
}

FileMessage add_letter_var(FileMessage message, char name, uint32_t number) {
  // The count of 1 makes a one-letter string, so 'w' and 7 give the variable w with the text "7".
  return add_message_var(std::move(message), std::string(1, name), std::to_string(number));
}

FileMessage add_count_var(FileMessage message, uint64_t count) {
  return add_message_var(std::move(message), "n", std::to_string(count));
}

FileMessage add_error_detail(FileMessage message, const std::error_code& error) {
  return add_message_var(std::move(message), "detail", os_error_text(error));
}

FileMessage add_error_detail(FileMessage message, std::string_view error_text) {
  return add_message_var_str(std::move(message), "detail", error_text);
}

FileMessage task_error_message(std::string_view failure) {
  return add_error_detail(new_file_message("fileErr.detail"), failure);
}

std::unexpected<FileMessage> detail_error(std::string_view text) {
  return std::unexpected(add_error_detail(new_file_message("fileErr.detail"), text));
}

std::string message_detail_or_key(const FileMessage& message) {
  auto detail = message.vars.find("detail");
  // A detail that is present but empty still wins; only a missing one falls back to the key.
  return detail != message.vars.end() ? detail->second : message.key;
}

std::unexpected<FileMessage> with_file_error(const fs::path& item, const std::error_code& error) {
  return std::unexpected(
      add_error_detail(add_message_var(new_file_message("fileErr.withFile"), "name", file_name_text(item)), error));
}

std::unexpected<FileMessage> with_file_error(const fs::path& item, std::string_view text) {
  return std::unexpected(
      add_error_detail(add_message_var(new_file_message("fileErr.withFile"), "name", file_name_text(item)), text));
}

std::string file_name_text(const fs::path& path) {
  // For "/data/dir/" this is empty, and the parent "/data/dir" then gives "dir". A bare "/" has no
  // relative part, so it stays empty.
  auto name = path.filename();
  // "/a/" has an empty last component; "a/.." names no item of its own.
  if (name.empty() && path.has_relative_path()) name = path.parent_path().filename();
  // Tested after the step to the parent, because "a/../" only turns into ".." there.
  if (name.empty() || name == ".." || name == "." || name == path.root_path()) return "";
  return utf8_lossy(name.native());
}

std::string path_text(const fs::path& path) { return utf8_lossy(path.native()); }

nlohmann::ordered_json to_json(const FileMessage& message) {
  nlohmann::ordered_json vars = nlohmann::ordered_json::object();
  // The members follow the hash map's order, which is unspecified, so compare vars by name and not
  // by the dumped text.
  for (const auto& [name, value] : message.vars) vars[name] = value;
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["key"] = message.key;
  out["vars"] = std::move(vars);
  return out;
}

nlohmann::ordered_json to_json(const FileToolResult& result) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  if (auto* m = std::get_if<FileMessage>(&result.message)) {
    out["message"] = to_json(*m);
  } else {
    out["message"] = std::get<std::string>(result.message);
  }
  // Both arms are spelled out as JSON values because the conditional needs one type. Without an
  // output the member is still written, as null.
  out["output"] = result.output ? nlohmann::ordered_json(path_text(*result.output)) : nlohmann::ordered_json(nullptr);
  return out;
}

}  // namespace tarnel::files
