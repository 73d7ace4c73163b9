#include "files/archive_actions.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <utility>

#include "common/os_error.h"
#include "files/hidden_runs.h"
#include "files/output_names.h"
#include "files/staging.h"

namespace tarnel::files {

namespace fs = std::filesystem;

namespace {

// "/a/Photos/" names the folder Photos, as "/a/Photos" does.
fs::path without_trailing_separators(const std::string& text) {
  std::string t = text;
  while (t.size() > 1 && t.back() == '/') t.pop_back();
  return fs::path(t);
}

fs::path parent_folder(const fs::path& path) {
  fs::path parent = path.parent_path();
  return parent.empty() ? fs::path(".") : parent;
}

// The selected items grouped by the folder that holds them, in the order
// each folder first appears; the names are what the archive stores.
struct FolderItems {
  fs::path folder;
  std::vector<std::string> names;
};

enum class ArchiveKind { Zip, SevenZip, Rar };

ProcessCommand tool_command(const fs::path& program, std::vector<std::string> args) {
  ProcessCommand command;
  command.program = program.native();
  command.args = std::move(args);
  return command;
}

FileResult<FileToolResult> create_archive(FileActionContext& ctx, const std::vector<std::string>& paths,
                                          ArchiveKind kind) {
  std::vector<fs::path> items;
  for (const auto& p : paths) items.push_back(without_trailing_separators(p));
  fs::path workdir = parent_folder(items.front());
  std::string stem = items.size() == 1 ? display_stem(items.front()) : "Arsip";
  std::vector<FolderItems> groups;
  for (const auto& item : items) {
    if (file_name_text(item).empty()) return file_error("fileErr.invalidName");
    fs::path folder = parent_folder(item);
    auto group = std::find_if(groups.begin(), groups.end(), [&](auto& g) { return g.folder == folder; });
    if (group == groups.end()) group = groups.insert(groups.end(), FolderItems{folder, {}});
    group->names.push_back(path_argument(item.filename()));
  }

  std::optional<fs::path> program;
  const char* extension = "zip";
  switch (kind) {
    case ArchiveKind::Zip:
      program = find_tool(Tool::Bsdtar, ctx.env).value_or("bsdtar");
      break;
    case ArchiveKind::SevenZip:
      extension = "7z";
      program = find_tool(Tool::SevenZip, ctx.env);
      if (!program) return file_error("fileErr.sevenZipMissing");
      break;
    case ArchiveKind::Rar:
      extension = "rar";
      program = find_tool(Tool::Rar, ctx.env);
      if (!program) return file_error("fileErr.rarMissing");
      break;
  }

  // The name is ours once created; the program writes in a private folder
  // beside it, and only a whole archive takes the name.
  auto archive = claim_output(workdir, stem, extension, OutputKind::File);
  if (!archive) return std::unexpected(archive.error());
  auto drop_claim = [&] { ::unlink(archive->c_str()); };
  auto staging = StagingFolder::create(workdir);
  if (!staging) {
    drop_claim();
    return std::unexpected(staging.error());
  }
  fs::path scratch = staging->path() / archive->filename();

  std::vector<ProcessCommand> runs;
  if (kind == ArchiveKind::Zip) {
    // One run; each folder's items after their own -C, so items of several
    // folders are all found where they are.
    ProcessCommand command = tool_command(*program, {"-a", "-c", "-f", scratch.native()});
    for (const auto& group : groups) {
      command.args.push_back("-C");
      command.args.push_back(fs::absolute(group.folder).native());
      command.args.insert(command.args.end(), group.names.begin(), group.names.end());
    }
    runs.push_back(std::move(command));
  } else {
    // 7-Zip and rar take names relative to their working folder: one run
    // per folder, each adding to the same archive.
    for (const auto& group : groups) {
      ProcessCommand command =
          tool_command(*program, kind == ArchiveKind::SevenZip
                                     ? std::vector<std::string>{"a", "-y", "--", scratch.native()}
                                     : std::vector<std::string>{"a", "-r", "-y", "--", scratch.native()});
      command.cwd = group.folder;
      command.args.insert(command.args.end(), group.names.begin(), group.names.end());
      runs.push_back(std::move(command));
    }
  }
  for (auto& command : runs) {
    if (auto st = run_hidden_command(action_runner(ctx), std::move(command)); !st) {
      drop_claim();
      return std::unexpected(st.error());
    }
  }
  // Our own empty placeholder is what the rename replaces; anything else
  // now at the name is left alone.
  struct stat st {};
  if (::lstat(archive->c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size != 0) {
    auto free_name = claim_output(workdir, stem, extension, OutputKind::File);
    if (!free_name) return std::unexpected(free_name.error());
    archive = free_name;
  }
  if (::rename(scratch.c_str(), archive->c_str()) != 0) {
    auto err = with_file_error(*archive, last_os_error());
    drop_claim();
    return err;
  }
  FileToolResult result{add_message_var(new_file_message("fileOk.created"), "name", file_name_text(*archive)),
                        *archive};
  return result;
}

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

// A compressed tar: 7-Zip's x would only take off the outer layer and
// leave a .tar in the folder.
bool is_compressed_tar(const fs::path& archive) {
  std::string name = lower(archive.filename().native());
  for (auto ext : {".tgz", ".tbz", ".tbz2", ".txz", ".tzst"})
    if (name.ends_with(ext)) return true;
  auto stem = split_file_name(name).stem;
  return stem.ends_with(".tar") && stem.size() > 4;
}

// The program that unpacks `archive` into `into`: 7-Zip for everything when
// installed (bsdtar first for a compressed tar), else WinRAR's tools for rar
// and bsdtar for the rest.
FileResult<ProcessCommand> extraction_command(FileActionContext& ctx, const fs::path& archive,
                                              const fs::path& into) {
  std::string archive_arg = path_argument(archive);
  auto tar = find_tool(Tool::Bsdtar, ctx.env);
  if (tar && is_compressed_tar(archive))
    return tool_command(*tar, {"-x", "--no-same-owner", "-f", archive.native(), "-C", into.native()});
  if (auto seven = find_tool(Tool::SevenZip, ctx.env))
    return tool_command(*seven, {"x", "-y", "-o" + into.native(), "--", archive_arg});
  auto extension = split_file_name(archive.filename().native()).extension;
  if (extension && lower(*extension) == "rar") {
    auto rar = find_on_path("unrar", ctx.env);
    if (!rar) rar = find_tool(Tool::Rar, ctx.env);
    if (!rar) return file_error("fileErr.rarNeedTool");
    return tool_command(*rar, {"x", "-y", "--", archive_arg, into.native() + "/"});
  }
  // Never the archive's owners, whoever runs us.
  return tool_command(tar.value_or("bsdtar"), {"-x", "--no-same-owner", "-f", archive.native(), "-C", into.native()});
}

enum class ExtractInto { ArchiveFolder, NewFolder };

FileResult<FileToolResult> extract(FileActionContext& ctx, const std::vector<std::string>& paths,
                                   ExtractInto where) {
  fs::path last_dest;
  for (const auto& text : paths) {
    fs::path archive = without_trailing_separators(text);
    fs::path parent = parent_folder(archive);
    std::error_code ec;
    fs::path staging_parent = fs::absolute(parent, ec);
    if (ec) return with_file_error(parent, ec);

    // A private folder first: the program writes only there, everything it
    // wrote is checked, and then moved into place without replacing.
    auto staging = StagingFolder::create(staging_parent);
    if (!staging) return std::unexpected(staging.error());
    auto command = extraction_command(ctx, archive, staging->path());
    if (!command) return std::unexpected(command.error());
    if (auto st = run_hidden_command(action_runner(ctx), std::move(*command)); !st) return std::unexpected(st.error());
    if (auto leaving = entry_leaving(staging->path()))
      return with_file_error(archive, "an entry leads outside its folder: " + *leaving);

    fs::path dest = parent;
    if (where == ExtractInto::NewFolder) {
      auto made = claim_output(parent, extraction_stem(archive), "", OutputKind::Folder);
      if (!made) return std::unexpected(made.error());
      dest = *made;
    }
    if (auto st = move_without_replacing(staging->path(), dest); !st) return std::unexpected(st.error());
    last_dest = dest;
  }
  return FileToolResult{new_file_message("fileOk.extracted"), last_dest};
}

}  // namespace

std::string extraction_stem(const fs::path& archive) {
  std::string stem = display_stem(without_trailing_separators(archive.native()));
  if (stem.size() > 4 && stem.ends_with(".tar")) stem.resize(stem.size() - 4);
  return stem;
}

FileResult<FileToolResult> archive_zip(FileActionContext& ctx, const std::vector<std::string>& paths) {
  return create_archive(ctx, paths, ArchiveKind::Zip);
}
FileResult<FileToolResult> archive_7z(FileActionContext& ctx, const std::vector<std::string>& paths) {
  return create_archive(ctx, paths, ArchiveKind::SevenZip);
}
FileResult<FileToolResult> archive_rar(FileActionContext& ctx, const std::vector<std::string>& paths) {
  return create_archive(ctx, paths, ArchiveKind::Rar);
}
FileResult<FileToolResult> extract_folder(FileActionContext& ctx, const std::vector<std::string>& paths) {
  return extract(ctx, paths, ExtractInto::NewFolder);
}
FileResult<FileToolResult> extract_here(FileActionContext& ctx, const std::vector<std::string>& paths) {
  return extract(ctx, paths, ExtractInto::ArchiveFolder);
}

}  // namespace tarnel::files
