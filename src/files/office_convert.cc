#include "files/office_convert.h"

#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>

#include "common/atomic_file.h"
#include "common/os_error.h"
#include "common/read_file.h"
#include "common/user_temp.h"
#include "common/utf8.h"
#include "files/hidden_runs.h"
#include "files/staging.h"
#include "platform/word_script.h"

namespace tarnel::files {

namespace fs = std::filesystem;

namespace {

// A hung LibreOffice must not hold a worker for ever.
constexpr std::chrono::milliseconds kOfficeTimeLimit{3 * 60 * 1000};

uint64_t size_of(const fs::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? static_cast<uint64_t>(st.st_size) : 0;
}

// The last Word failure, kept for whoever looks into a failed conversion:
// "tarnel_convert.log" in the user's private temporary folder, replaced
// whole at each failure (a reader never sees half of two calls' texts), and
// there before LibreOffice is tried. A failure to write it is ignored.
void log_word_failure(const fs::path& source, const char* label, const std::string& error) {
  auto dir = user_temp_dir("tarnel");
  if (!dir) return;
  std::string text = "Konversi lewat Microsoft Word gagal\r\nFile: " + path_text(source) + "\r\nKe: " + label +
                     "\r\n\r\n" + error + "\r\n";
  (void)write_file_atomic(*dir / kWordLogName, text);
}

}  // namespace

std::string shorten_word_error(std::string_view text) {
  std::string collapsed;
  bool space = false;
  for (unsigned char c : text) {
    if (std::isspace(c)) {
      space = true;
      continue;
    }
    if (space && !collapsed.empty()) collapsed += ' ';
    space = false;
    collapsed += static_cast<char>(c);
  }
  std::string lossy = utf8_lossy(collapsed);
  std::string cut;
  size_t i = 0, count = 0;
  while (i < lossy.size()) {
    auto cp = next_code_point(lossy, i);
    if (!cp) break;
    if (++count <= 108) append_utf8(cut, *cp);
  }
  return count <= 110 ? lossy : cut + "…";
}

namespace {

// Copies what `fd` reads into `to`, a new name in a folder of our own.
std::error_code copy_to_new_file(int fd, const fs::path& to) {
  int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (out < 0) return last_os_error();
  off_t offset = 0;
  for (;;) {
    ssize_t n = ::sendfile(out, fd, &offset, 1 << 30);
    if (n < 0 && errno == EINTR) continue;
    if (n > 0) continue;
    std::error_code ec = n < 0 ? last_os_error() : std::error_code{};
    if (::close(out) != 0 && !ec) ec = last_os_error();
    return ec;
  }
}

}  // namespace

Result<fs::path> convert_office_document(ConvertContext& ctx, const fs::path& source, bool to_pdf) {
  ConvertParts parts = convert_path_parts(source);
  const char* ext = to_pdf ? "pdf" : "docx";
  const char* label = to_pdf ? "PDF" : "DOCX";
  auto output = claim_convert_path(parts.folder, parts.stem, ext);
  if (!output) return fail(output.error());
  auto give_up = [&](std::string text) {
    ::unlink(output->c_str());
    return fail(std::move(text));
  };

  auto word = run_powershell_convert(ctx.programs, platform::scripts::kWordConvert,
                                     {{"CV_IN", path_text(source)}, {"CV_OUT", output->native()},
                                      {"CV_FMT", to_pdf ? "17" : "16"}});
  if (word && size_of(*output) > 0) return *output;
  std::string word_error = word ? "Word selesai tetapi file hasil tidak ditemukan" : word.error();
  log_word_failure(source, label, word_error);

  auto soffice = find_tool(Tool::Soffice, ctx.env);
  if (!soffice) return give_up("Word: " + shorten_word_error(word_error));
  auto temp = user_temp_dir("tarnel");
  if (!temp) return give_up(temp.error());
  auto work = StagingFolder::create(*temp);
  if (!work) return give_up(message_detail_or_key(work.error()));
  fs::path outdir = work->path() / "out";
  // LibreOffice takes a name and reads the kind of document from it: it
  // gets a copy in our own folder, made from the descriptor that proved a
  // regular file, never the user's name (which may be a FIFO by now).
  auto input = open_source(source);
  if (!input) return give_up(message_detail_or_key(input.error()));
  fs::path copy = work->path() / ("source" + source.extension().native());
  if (auto ec = copy_to_new_file(input->fd(), copy)) return give_up(os_error_text(ec));

  ProcessCommand command;
  command.program = soffice->native();
  // A profile of its own: a running LibreOffice or another conversion
  // never shares (or locks) it.
  command.args = {"-env:UserInstallation=file://" + (work->path() / "profile").native(), "--headless"};
  if (!to_pdf) command.args.push_back("--infilter=writer_pdf_import");
  command.args.insert(command.args.end(), {"--convert-to", ext, "--outdir", outdir.native(), copy.native()});
  command.time_limit = kOfficeTimeLimit;
  auto run = ctx.programs.run(command);
  if (!run) return give_up("LibreOffice gagal dijalankan: " + run.error());
  fs::path produced = outdir / (std::string("source.") + ext);
  if (!run->success() || size_of(produced) == 0) return give_up("LibreOffice gagal mengonversi file");
  auto bytes = read_whole_file(produced);
  if (!bytes) return give_up(os_error_text(bytes.error()));
  if (auto st = write_claimed(*output, *bytes); !st) return give_up(st.error());
  return *output;
}

}  // namespace tarnel::files
