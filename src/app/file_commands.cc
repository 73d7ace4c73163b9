/*
 * Connects the file tools to the command table. Each command reads its arguments while the Call is
 * at hand, then returns a closure that owns copies of them and runs the tool later on the blocking
 * pool. Argument errors are JSON strings. Errors of the tools themselves are either message
 * objects or plain texts, and that choice has to agree with the failure kind given in the command
 * table. Commands that need external programs or the desktop share one FileServices object kept in
 * the app's state.
 */
#include "app/file_commands.h"

#include "app/file_services.h"
#include "files/convert.h"
#include "files/crop.h"
#include "files/explorer_folder.h"
#include "files/file_action.h"
#include "files/inspect.h"
#include "files/linux_desktop.h"
#include "files/paste.h"
#include "files/properties.h"
#include "files/pick_folder.h"
#include "files/rename.h"
#include "files/tool_lookup.h"
#include "files/xdg_trash.h"
#include "platform/platform.h"

namespace tarnel::app {

using nlohmann::json;
using nlohmann::ordered_json;

// Creates the services on first use and registers them in the app's state. The result is read back
// from the state instead of returning the local object, so the caller gets the instance that later
// calls will find.
std::shared_ptr<FileServices> file_services(shell::App& app) {
  if (auto s = app.state().get<FileServices>()) return s;
  auto services = std::make_shared<FileServices>();
  // The platform's programs; a plain host runner where no platform is
  // registered.
  auto platform = app.state().get<platform::Platform>();
  // Has to be set before the desktop is built, because the desktop is given the same runner.
  services->programs = platform && platform->programs ? platform->programs : make_posix_process_runner();
  services->desktop =
      std::make_shared<files::LinuxDesktop>(app, services->programs, files::user_trash_places(), files::process_env());
  app.state().manage(services);
  return app.state().get<FileServices>();
}

namespace {

// Both outcomes become JSON through files::to_json, so a failure reaches the page as an object and
// not as a string.
template <typename T>
CommandResult message_reply(const files::FileResult<T>& r) {
  if (!r) return std::unexpected(files::to_json(r.error()));
  return files::to_json(*r);
}

std::unexpected<json> arg_error(const std::string& text) { return std::unexpected(json(text)); }

// The action tools' arguments: which action, on which paths.
Result<std::tuple<std::string, std::vector<std::string>>> read_action_args(Call& call) {
  auto args = call.args();
  // C++ does not fix the order in which these two reads are evaluated, but read_all picks the
  // error by position. With both arguments wrong, the one for action is reported.
  return read_all(args.string("action"), args.strings("paths"));
}

}  // namespace

std::expected<BlockingWork, json> file_action_command(Call& call) {
  auto read = read_action_args(call);
  if (!read) return arg_error(read.error());
  auto [action, paths] = std::move(*read);
  // The services are looked up while the closure is being built, so only after the arguments were
  // accepted. Holding the shared pointer keeps the desktop and the runner alive for the context,
  // which merely refers to them.
  return BlockingWork([services = file_services(call.app), action, paths]() -> CommandResult {
    files::FileActionContext ctx{*services->desktop, services->programs.get()};
    return message_reply(files::run_file_action(ctx, action, paths));
  });
}

std::expected<BlockingWork, json> file_convert_command(Call& call) {
  auto read = read_action_args(call);
  if (!read) return arg_error(read.error());
  auto [action, paths] = std::move(*read);
  return BlockingWork([services = file_services(call.app), action, paths]() -> CommandResult {
    files::ConvertContext ctx{*services->programs};
    auto reply = files::convert_files(ctx, action, paths);
    // The error goes into JSON as it is, without files::to_json, in line with this command's Text
    // entry in the table.
    if (!reply) return std::unexpected(json(reply.error()));
    return files::to_json(*reply);
  });
}

std::expected<BlockingWork, json> file_inspect_command(Call& call) {
  auto paths = call.args().strings("paths");
  if (!paths) return arg_error(paths.error());
  return BlockingWork([paths = *paths]() -> CommandResult {
    // A failed inspection shows as nothing dropped, never as an error.
    try {
      return files::file_inspect(paths);
    } catch (const std::exception&) {
      return ordered_json::array();
    }
  });
}

std::expected<BlockingWork, json> file_properties_command(Call& call) {
  auto paths = call.args().strings("paths");
  if (!paths) return arg_error(paths.error());
  return BlockingWork([paths = *paths]() -> CommandResult {
    auto props = files::file_properties(paths);
    if (!props) return std::unexpected(files::to_json(props.error()));
    // The properties are returned without a to_json step, unlike the results of the other tools
    // with message errors.
    return *props;
  });
}

std::expected<BlockingWork, json> file_tools_command(Call&) {
  return BlockingWork([]() -> CommandResult {
    try {
      return files::to_json(files::file_tools(files::process_env()));
    } catch (const std::exception&) {
      // An exception during the lookup gives a default-constructed record, so the page receives an
      // object with the same members as on success.
      return files::to_json(files::FileToolAvailability{});
    }
  });
}

std::expected<BlockingWork, json> file_rename_command(Call& call) {
  auto args = call.args();
  auto read = read_all(args.strings("paths"), args.string("newName"));
  if (!read) return arg_error(read.error());
  auto [paths, name] = std::move(*read);
  return BlockingWork([paths, name]() -> CommandResult {
    return message_reply(files::file_rename(paths, name));
  });
}

std::expected<BlockingWork, json> file_paste_command(Call& call) {
  auto args = call.args();
  auto read = read_all(args.strings("paths"), args.string("dest"), args.boolean("cut"));
  if (!read) return arg_error(read.error());
  auto [paths, dest, cut] = std::move(*read);
  return BlockingWork([paths, dest, cut]() -> CommandResult {
    return message_reply(files::file_paste(paths, dest, cut));
  });
}

std::expected<BlockingWork, json> file_pick_folder_command(Call& call) {
  auto args = call.args();
  auto read = read_all(args.optional("title", to_string_arg), args.optional("start", to_string_arg),
                       calling_window(call.app, call.window_label));
  // The window is read last, so a wrong title or start is reported ahead of a missing window.
  if (!read) return arg_error(read.error());
  auto [title, start, window] = std::move(*read);
  // The app is captured by reference and must outlive the pool job; the window is held by a shared
  // pointer.
  return BlockingWork([&app = call.app, window, title, start]() -> CommandResult {
    auto chosen = files::file_pick_folder(app, window, title, start);
    if (!chosen) return std::unexpected(files::to_json(chosen.error()));
    // There are three outcomes: an error was handled above, an empty optional becomes null, and a
    // folder becomes its path as a string.
    return *chosen ? ordered_json(**chosen) : ordered_json(nullptr);
  });
}

std::expected<BlockingWork, json> file_explorer_folder_command(Call& call) {
  auto platform = call.app.state().get<platform::Platform>();
  return BlockingWork([platform, services = file_services(call.app)]() -> CommandResult {
    // Having no window access counts as having no folder to report, so the answer is null and not
    // an error.
    if (!platform || !platform->windows) return null_reply();
    auto folder = files::file_explorer_folder(*platform->windows, *services->programs);
    if (!folder) return error_text(folder.error());
    return *folder ? ordered_json(**folder) : ordered_json(nullptr);
  });
}

std::expected<BlockingWork, json> file_crop_preview_command(Call& call) {
  auto path = call.args().string("path");
  if (!path) return arg_error(path.error());
  return BlockingWork([path = *path]() -> CommandResult {
    auto preview = files::file_crop_preview(path);
    if (!preview) return error_text(preview.error());
    return files::to_json(*preview);
  });
}

std::expected<BlockingWork, json> file_crop_apply_command(Call& call) {
  auto args = call.args();
  auto read = read_all(args.string("path"), args.u32("x"), args.u32("y"), args.u32("width"), args.u32("height"));
  if (!read) return arg_error(read.error());
  auto [path, x, y, width, height] = std::move(*read);
  // The four numbers already passed the u32 reader, so a negative one such as y = -1 never gets as
  // far as this rectangle.
  return BlockingWork([path, rect = files::CropRect{x, y, width, height}]() -> CommandResult {
    auto result = files::file_crop_apply(path, rect);
    if (!result) return error_text(result.error());
    return files::to_json(*result);
  });
}

}  // namespace tarnel::app
