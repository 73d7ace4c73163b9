/*
 * Plays Word's side of the conversion script and writes real files to disk. A command whose
 * decoded script matches is converted under the mutex; others go to the next runner. The
 * conversion reads its paths and format from the command's environment, checks the source's first
 * bytes and writes a tiny PDF or DOCX that holds the source's file name, not its content. Each
 * step is logged in order for calls(), so a full run with Word closed reads start, open, save,
 * quit.
 */
#include "platform/sim/sim_word.h"

#include <fstream>

#include <fmt/format.h>

#include "platform/sim/encoded_script.h"
#include "platform/word_script.h"

namespace tarnel::platform::sim {

namespace {

ProcessOutput failed(std::string stage, std::string message) {
  ProcessOutput o;
  o.exit_code = 1;
  o.err = "[" + stage + "] " + message + "\r\n";
  return o;
}

std::string pdf_text(std::string_view s) {
  std::string out;
  for (unsigned char c : s) {
    if (c == '(' || c == ')' || c == '\\') out += '\\';
    out += c < 0x20 || c > 0x7e ? '?' : char(c);
  }
  return out;
}

// Quotes are left alone because the result is used only as element text, never inside an
// attribute.
std::string xml_text(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (c == '&') out += "&amp;";
    else if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else out += c;
  }
  return out;
}

// The bitwise CRC-32 that zip requires. The subtraction gives a mask of all ones when the low bit
// is set and zero otherwise, so the polynomial is applied without a branch.
uint32_t crc32(std::string_view bytes) {
  uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char b : bytes) {
    crc ^= b;
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// Appends the lowest bytes first, as zip stores numbers: 0x21 in two bytes becomes 21 00.
void le(std::string& out, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out += char((v >> (8 * i)) & 0xFF);
}

// A zip of stored (uncompressed) entries.
std::string stored_zip(const std::vector<std::pair<std::string, std::string>>& entries) {
  std::string out, central;
  for (const auto& [name, data] : entries) {
    // The offset is taken before the local header is appended, since the central directory must
    // point at the header's first byte. Both size fields carry the same value because nothing is
    // compressed. Time and date are constants, so equal entries give equal bytes.
    uint32_t offset = uint32_t(out.size()), crc = crc32(data), size = uint32_t(data.size());
    le(out, 0x04034b50, 4), le(out, 20, 2), le(out, 0, 2), le(out, 0, 2), le(out, 0, 2), le(out, 0x21, 2);
    le(out, crc, 4), le(out, size, 4), le(out, size, 4), le(out, uint32_t(name.size()), 2), le(out, 0, 2);
    out += name + data;
    le(central, 0x02014b50, 4), le(central, 20, 2), le(central, 20, 2), le(central, 0, 2), le(central, 0, 2);
    le(central, 0, 2), le(central, 0x21, 2), le(central, crc, 4), le(central, size, 4), le(central, size, 4);
    le(central, uint32_t(name.size()), 2), le(central, 0, 2), le(central, 0, 2), le(central, 0, 2);
    le(central, 0, 2), le(central, 0, 4), le(central, offset, 4);
    central += name;
  }
  // The end record needs the position where the central directory starts, so it is read before the
  // directory is appended.
  uint32_t at = uint32_t(out.size());
  out += central;
  le(out, 0x06054b50, 4), le(out, 0, 2), le(out, 0, 2), le(out, uint32_t(entries.size()), 2);
  le(out, uint32_t(entries.size()), 2), le(out, uint32_t(central.size()), 4), le(out, at, 4), le(out, 0, 2);
  return out;
}

}  // namespace

std::string minimal_pdf(std::string_view line) {
  std::string content = "BT /F1 12 Tf 72 770 Td (" + pdf_text(line) + ") Tj ET";
  // Position decides the object number: index 0 is object 1. References such as "5 0 R" rely on
  // this order, so inserting an object means renumbering them. The stream length is one more than
  // the content because it counts the newline after it.
  std::vector<std::string> objects{
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595.3 841.9] /Resources << /Font << /F1 4 0 R >> >> "
      "/Contents 5 0 R >>",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
      fmt::format("<< /Length {} >>\nstream\n{}\nendstream", content.size() + 1, content)};
  std::string out = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < objects.size(); ++i) {
    // Recorded before the object is appended, because the xref table lists where each object
    // begins.
    offsets.push_back(out.size());
    out += fmt::format("{} 0 obj\n{}\nendobj\n", i + 1, objects[i]);
  }
  size_t xref = out.size();
  out += fmt::format("xref\n0 {}\n0000000000 65535 f \n", objects.size() + 1);
  // Each xref entry must be exactly 20 bytes, which the ten padded digits and the space before the
  // newline ensure. The table's count is 6 for five objects, as it includes the free entry 0.
  for (size_t o : offsets) out += fmt::format("{:010} 00000 n \n", o);
  out += fmt::format("trailer\n<< /Size {} /Root 1 0 R >>\nstartxref\n{}\n%%EOF\n", objects.size() + 1, xref);
  return out;
}

std::string minimal_docx(std::string_view paragraph) {
  return stored_zip({
      {"[Content_Types].xml",
       R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
       R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
       R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
       R"(<Default Extension="xml" ContentType="application/xml"/>)"
       R"(<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>)"
       R"(</Types>)"},
      {"_rels/.rels",
       R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
       R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
       R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/>)"
       R"(</Relationships>)"},
      {"word/document.xml",
       R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
       R"(<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body><w:p><w:r><w:t>)" +
           xml_text(paragraph) + "</w:t></w:r></w:p></w:body></w:document>"},
  });
}

SimWord::SimWord(std::shared_ptr<ProcessRunner> next) : next_(std::move(next)) {}

// Together with set_running this keeps one rule: Word never runs without being installed. Removing
// it also closes it.
void SimWord::set_installed(bool installed) {
  std::lock_guard lock(mutex_);
  installed_ = installed;
  if (!installed) running_ = false;
}

void SimWord::set_running(bool running) {
  std::lock_guard lock(mutex_);
  running_ = running;
  if (running) installed_ = true;
}

bool SimWord::running() const {
  std::lock_guard lock(mutex_);
  return running_;
}

std::vector<std::string> SimWord::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

Result<ProcessOutput> SimWord::run(const ProcessCommand& command) {
  if (encoded_powershell_script(command) != scripts::kWordConvert) {
    if (!next_) return fail("No such file or directory (os error 2)");
    return next_->run(command);
  }
  // Held for the whole conversion, file access included, so the log entries of two conversions
  // never mix.
  std::lock_guard lock(mutex_);
  return convert_locked(command);
}

Status SimWord::start_detached(const ProcessCommand& command) {
  if (!next_) return fail("No such file or directory (os error 2)");
  return next_->start_detached(command);
}

ProcessOutput SimWord::convert_locked(const ProcessCommand& command) {
  std::string in, out, format;
  for (const auto& [k, v] : command.env) {
    if (k == "CV_IN") in = v;
    if (k == "CV_OUT") out = v;
    if (k == "CV_FMT") format = v;
  }
  // Returns before anything is logged, so calls() stays unchanged when Word is not installed.
  if (!installed_)
    return failed("menjalankan Word",
                  "Retrieving the COM class factory for component with CLSID {000209FF-0000-0000-C000-000000000046} "
                  "failed due to the following error: 80040154 Class not registered (Exception from HRESULT: "
                  "0x80040154 (REGDB_E_CLASSNOTREG)).");
  bool owned = !running_;
  calls_.push_back(owned ? "start" : "attach");
  // The steps run inside a lambda so that an early return on failure still reaches the "quit"
  // below. A Word started here is closed even when opening or saving fails.
  ProcessOutput result = [&] {
    calls_.push_back("open " + in);
    std::ifstream source(in, std::ios::binary);
    std::string head(8, '\0');
    // A source shorter than 8 bytes fails this read and gets the same message as a missing file.
    if (!source || !source.read(head.data(), 8))
      return failed("membuka file", "Sorry, we couldn't find your file. Was it moved, renamed, or deleted? (" + in + ")");
    bool readable = head.starts_with("%PDF-") || head.starts_with("PK\x03\x04") ||
                    head.starts_with("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1");
    if (!readable) return failed("membuka file", "Word experienced an error trying to open the file.");
    calls_.push_back("save " + out + " " + format);
    // With no separator find_last_of returns npos, and adding 1 wraps to 0, so the whole path is
    // used. "/tmp/a.pdf" gives "a.pdf".
    std::string name = in.substr(in.find_last_of("/\\") + 1);
    std::string bytes;
    if (format == "17") bytes = minimal_pdf(name);
    else if (format == "16") bytes = minimal_docx(name);
    else return failed("menyimpan hasil", "Value out of range");
    std::ofstream target(out, std::ios::binary | std::ios::trunc);
    // The flush brings out write errors while they can still be reported, before success is
    // returned.
    if (!target || !target.write(bytes.data(), std::streamsize(bytes.size())) || !target.flush())
      return failed("menyimpan hasil", "Word cannot save this file because it is already open elsewhere. (" + out + ")");
    ProcessOutput done;
    done.exit_code = 0;
    return done;
  }();
  if (owned) calls_.push_back("quit");
  return result;
}

}  // namespace tarnel::platform::sim
