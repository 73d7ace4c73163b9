#include "files/archive_actions.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <utility>

#include "common/atomic_file.h"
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

// Where the packing program writes: beside the archive, unless that folder
// lies inside a folder being packed (a folder selected together with a file
// of its own); then beside the outermost such folder.
fs::path scratch_parent(const fs::path& workdir, const std::vector<fs::path>& items) {
  std::error_code ec;
  fs::path place = fs::canonical(workdir, ec);
  if (ec) return workdir;
  for (bool moved = true; moved;) {
    moved = false;
    for (const auto& item : items) {
      fs::path folder = fs::canonical(item, ec);
      if (ec || !fs::is_directory(folder, ec) || folder == folder.parent_path()) continue;
      auto rel = place.lexically_relative(folder);
      if (rel.empty() || *rel.begin() == "..") continue;
      place = folder.parent_path();
      moved = true;
    }
  }
  return place;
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
    // Files and folders only: a FIFO or device is no document to pack.
    struct stat st {};
    if (::stat(item.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))
      return with_file_error(item, kNotRegularFile);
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

  // The program writes in a private folder, outside every folder it packs
  // (so neither that folder nor the archive ends up inside the archive),
  // and the archive takes its name, claimed only now, once whole.
  auto staging = StagingFolder::create(scratch_parent(workdir, items));
  if (!staging) return std::unexpected(staging.error());
  fs::path scratch = staging->path() / (std::string("archive.") + extension);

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
  for (auto& command : runs)
    if (auto st = run_hidden_command(action_runner(ctx), std::move(command)); !st) return std::unexpected(st.error());
  // The name is ours once created; the rename replaces only our own empty
  // placeholder.
  auto archive = claim_output(workdir, stem, extension, OutputKind::File);
  if (!archive) return std::unexpected(archive.error());
  if (::rename(scratch.c_str(), archive->c_str()) != 0) {
    auto err = with_file_error(*archive, last_os_error());
    ::unlink(archive->c_str());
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

enum class Unpacker { SevenZip, Bsdtar, Rar };

struct Extraction {
  ProcessCommand command;
  Unpacker unpacker;
  std::string source_name;  // the archive as the program reaches it
};

// The program that unpacks `archive` into `into`: 7-Zip for everything when
// installed (bsdtar first for a compressed tar), else WinRAR's tools for rar
// and bsdtar for the rest. It reads `source`, the descriptor that proved the
// archive a regular file, by `source_name`.
FileResult<Extraction> extraction_command(FileActionContext& ctx, const fs::path& archive, int source,
                                          const std::string& source_name, const fs::path& into) {
  auto with_source = [&](ProcessCommand command, Unpacker unpacker) {
    command.inherited_fds = {source};
    return Extraction{std::move(command), unpacker, source_name};
  };
  // Never the archive's owners, whoever runs us.
  auto bsdtar = [&](const fs::path& program) {
    return with_source(tool_command(program, {"-x", "--no-same-owner", "-f", source_name, "-C", into.native()}),
                       Unpacker::Bsdtar);
  };
  auto tar = find_tool(Tool::Bsdtar, ctx.env);
  if (tar && is_compressed_tar(archive)) return bsdtar(*tar);
  if (auto seven = find_tool(Tool::SevenZip, ctx.env))
    return with_source(tool_command(*seven, {"x", "-y", "-o" + into.native(), "--", source_name}), Unpacker::SevenZip);
  auto extension = split_file_name(archive.filename().native()).extension;
  if (extension && lower(*extension) == "rar") {
    auto rar = find_on_path("unrar", ctx.env);
    if (!rar) rar = find_tool(Tool::Rar, ctx.env);
    if (!rar) return file_error("fileErr.rarNeedTool");
    return with_source(tool_command(*rar, {"x", "-y", "--", source_name, into.native() + "/"}), Unpacker::Rar);
  }
  return bsdtar(tar.value_or("bsdtar"));
}

// Whether an entry's name has a ".." in it (either separator): bsdtar
// refuses such an entry and 7-Zip would put it somewhere else than it
// says, so neither unpacks it and the user is told.
bool climbs(std::string_view name) {
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = name.size();
    if (name.substr(start, end - start) == "..") return true;
    start = end + 1;
  }
  return false;
}

// The entries of the archive whose names climb, from 7-Zip's technical
// listing ("Path = <name>" per entry).
FileResult<std::vector<std::string>> seven_zip_climbing_entries(FileActionContext& ctx, const fs::path& archive,
                                                                const Extraction& unpack) {
  ProcessCommand list = unpack.command;
  list.args = {"l", "-slt", "-ba", "-sccUTF-8", "--", unpack.source_name};
  // Some 350 bytes an entry: room for about 190,000 entries.
  list.output_cap = 64 << 20;
  auto out = run_hidden(action_runner(ctx), std::move(list));
  if (auto st = hidden_run_status(out); !st) return std::unexpected(st.error());
  if (out->out_truncated) return with_file_error(archive, std::make_error_code(std::errc::file_too_large));
  std::vector<std::string> names;
  constexpr std::string_view kPath = "Path = ";
  for (size_t start = 0; start < out->out.size();) {
    size_t end = out->out.find('\n', start);
    if (end == std::string::npos) end = out->out.size();
    std::string_view line = std::string_view(out->out).substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.starts_with(kPath) && climbs(line.substr(kPath.size()))) names.emplace_back(line.substr(kPath.size()));
  }
  return names;
}

enum class ExtractInto { ArchiveFolder, NewFolder };

// 7-Zip leaves out by itself every link whose text climbs or is absolute
// (and a link through such a link), leaves an empty file in its place, says
// so on its error output, one line each, extracts all the rest and ends
// with code 2. Such a run is done, with those links left out.
// ("ERROR: Dangerous link path was ignored : <name> : <target>", or "...
// link via another link ...").
constexpr std::string_view kSevenZipLinkLine = "ERROR: Dangerous link ";
constexpr std::string_view kSevenZipIgnored = " was ignored : ";
// bsdtar refuses each entry whose name has a "..", says so (one line each:
// "<name>: Path contains '..'", perhaps with the system's text after it),
// extracts all the rest and ends with code 1 and its closing line. It also
// notes that it took the "/" off absolute names.
constexpr std::string_view kBsdtarClimbing = ": Path contains '..'";
constexpr std::string_view kBsdtarClosing = "bsdtar: Error exit delayed from previous errors.";
constexpr std::string_view kBsdtarRerooted = "Removing leading '/' from member names";

// The lines of a program's error output, trailing spaces and CRs cut, empty
// ones skipped.
std::vector<std::string_view> error_lines(const std::string& err) {
  std::vector<std::string_view> lines;
  for (size_t start = 0; start < err.size();) {
    size_t end = err.find('\n', start);
    if (end == std::string::npos) end = err.size();
    std::string_view line = std::string_view(err).substr(start, end - start);
    start = end + 1;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

// The names the program left out, when its failure was only that; none
// otherwise.
std::optional<std::vector<std::string>> entries_left_out(const ProcessOutput& out, Unpacker unpacker) {
  if (out.err_truncated) return std::nullopt;
  std::vector<std::string> names;
  if (unpacker == Unpacker::SevenZip && out.exit_code == 2) {
    for (auto line : error_lines(out.err)) {
      size_t ignored = line.find(kSevenZipIgnored);
      if (!line.starts_with(kSevenZipLinkLine) || ignored == std::string_view::npos) return std::nullopt;
      line.remove_prefix(ignored + kSevenZipIgnored.size());
      names.emplace_back(line.substr(0, line.find(" : ")));
    }
  } else if (unpacker == Unpacker::Bsdtar && out.exit_code == 1) {
    bool closed = false;
    for (auto line : error_lines(out.err)) {
      if (line == kBsdtarClosing) closed = true;
      else if (line.ends_with(kBsdtarRerooted)) continue;
      else if (size_t at = line.rfind(kBsdtarClimbing); at != std::string_view::npos) names.emplace_back(line.substr(0, at));
      else return std::nullopt;
    }
    if (!closed) return std::nullopt;
  }
  if (names.empty()) return std::nullopt;
  return names;
}

// Removes `name` (a file or an empty folder) from `root`, only when it lies
// there through real folders alone: a name the archive chose never takes
// us outside.
void remove_inside(const fs::path& root, const std::string& name) {
  fs::path rel = fs::path(name).lexically_normal();
  if (rel.empty() || rel.is_absolute() || *rel.begin() == "..") return;
  fs::path at = root;
  for (auto part = rel.begin(); part != rel.end(); ++part) {
    at /= *part;
    if (std::next(part) == rel.end()) break;
    struct stat st {};
    if (::lstat(at.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
  }
  std::error_code ec;
  fs::remove(at, ec);
}

// Runs the extraction into `into`; the names of the entries left out: those
// the program refused by itself, and for 7-Zip those it was told to skip
// (their names climb). The list of names to skip is written in `scratch`.
FileResult<std::vector<std::string>> run_extraction(FileActionContext& ctx, const fs::path& archive,
                                                    Extraction extraction, const fs::path& into,
                                                    const fs::path& scratch) {
  std::vector<std::string> skipped;
  if (extraction.unpacker == Unpacker::SevenZip) {
    auto climbing = seven_zip_climbing_entries(ctx, archive, extraction);
    if (!climbing) return std::unexpected(climbing.error());
    if (!climbing->empty()) {
      // Names taken as they are (no wildcards), from a list file: there
      // may be more of them than a command line holds.
      std::string list;
      for (const auto& name : *climbing) list += name + "\n";
      fs::path list_file = scratch / "skip.txt";
      if (auto ec = create_new_file(list_file, list)) return with_file_error(list_file, ec);
      auto& args = extraction.command.args;
      args.insert(args.begin() + 2, {"-spd", "-scsUTF-8", "-x@" + list_file.native()});
      skipped = std::move(*climbing);
    }
  }
  auto out = run_hidden(action_runner(ctx), std::move(extraction.command));
  if (out && !out->success()) {
    if (auto names = entries_left_out(*out, extraction.unpacker)) {
      // What it may have put at such a name in the link's place goes too.
      for (const auto& name : *names) remove_inside(into, name);
      skipped.insert(skipped.end(), names->begin(), names->end());
      return skipped;
    }
  }
  if (auto st = hidden_run_status(out); !st) return std::unexpected(st.error());
  return skipped;
}

// At most this many left-out names in the message; the count says the rest.
constexpr size_t kLeftOutNamesShown = 5;

FileMessage extracted_message(const std::vector<std::string>& left_out) {
  if (left_out.empty()) return new_file_message("fileOk.extracted");
  std::string names;
  for (size_t i = 0; i < left_out.size() && i < kLeftOutNamesShown; ++i)
    names += (i == 0 ? "" : ", ") + left_out[i];
  if (left_out.size() > kLeftOutNamesShown) names += ", …";
  FileMessage message = add_count_var(new_file_message("fileOk.extractedLeftOut"), left_out.size());
  return add_message_var(std::move(message), "names", std::move(names));
}

bool is_empty_folder(const fs::path& folder) {
  std::error_code ec;
  return fs::is_empty(folder, ec) && !ec;
}

FileResult<FileToolResult> extract(FileActionContext& ctx, const std::vector<std::string>& paths,
                                   ExtractInto where) {
  fs::path last_dest;
  std::vector<std::string> left_out;
  for (const auto& text : paths) {
    fs::path archive = without_trailing_separators(text);
    fs::path parent = parent_folder(archive);
    // The program reads the descriptor that proved a regular file, never
    // the name (a FIFO named like an archive would hold the worker).
    auto source = open_source(archive);
    if (!source) return std::unexpected(source.error());
    std::error_code ec;
    fs::path staging_parent = fs::absolute(parent, ec);
    if (ec) return with_file_error(parent, ec);

    // A private folder first: the program writes only there, everything it
    // wrote is checked, and then moved into place without replacing.
    auto staging = StagingFolder::create(staging_parent);
    if (!staging) return std::unexpected(staging.error());
    auto scratch = StagingFolder::create(staging_parent);
    if (!scratch) return std::unexpected(scratch.error());
    // 7-Zip tells some kinds by the extension and names what it unpacks
    // from a compressed file after the archive: the descriptor goes by the
    // archive's own name, a link in our private folder.
    fs::path source_name = scratch->path() / "source" / archive.filename();
    if (::mkdir(source_name.parent_path().c_str(), 0700) != 0 ||
        ::symlink(inherited_fd_path(0).c_str(), source_name.c_str()) != 0)
      return with_file_error(archive, last_os_error());
    auto command = extraction_command(ctx, archive, source->fd(), source_name.native(), staging->path());
    if (!command) return std::unexpected(command.error());
    auto dropped = run_extraction(ctx, archive, std::move(*command), staging->path(), scratch->path());
    if (!dropped) return std::unexpected(dropped.error());
    // What could reach outside stays out; the rest is the user's.
    auto escaping = leave_out_escaping(staging->path());
    if (!escaping) return std::unexpected(escaping.error());
    dropped->insert(dropped->end(), escaping->begin(), escaping->end());
    // An archive that gave nothing (an empty file, a run of zeros) is not
    // reported as extracted, and leaves no folder. One whose entries were
    // all left out (only links that lead out) is: the user is told which.
    if (dropped->empty() && is_empty_folder(staging->path()))
      return std::unexpected(add_message_var(new_file_message("fileErr.archiveEmpty"), "name", file_name_text(archive)));

    fs::path dest = parent;
    if (where == ExtractInto::NewFolder) {
      auto made = claim_output(parent, extraction_stem(archive), "", OutputKind::Folder);
      if (!made) return std::unexpected(made.error());
      dest = *made;
    }
    // Its links are judged again where they land, beside what is there.
    auto judged = move_judging_links(staging->path(), dest, ctx.folder_turn_wait, ctx.move_stops);
    if (!judged) return std::unexpected(judged.error());
    dropped->insert(dropped->end(), judged->begin(), judged->end());
    std::sort(dropped->begin(), dropped->end());
    last_dest = dest;
    for (auto& name : *dropped)
      left_out.push_back(paths.size() > 1 ? file_name_text(archive) + ": " + name : std::move(name));
  }
  return FileToolResult{extracted_message(left_out), last_dest};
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
