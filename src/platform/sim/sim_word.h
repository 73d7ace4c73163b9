#pragma once
// Microsoft Word on the simulated machine, as its conversion script
// (platform/word_script.h, known by its fixed text) meets it. Not installed:
// the script fails creating the COM object, as PowerShell reports it. Installed:
// it opens CV_IN (a PDF, a DOCX or a Word 97 document, judged by its first
// bytes) and saves a small real file of the kind CV_FMT asks for at CV_OUT: a
// one-page PDF (17) or a one-paragraph DOCX (16) naming the source. A Word
// the user has open is used and left running; one the script started quits.
// Every other program goes to the runner behind it. Safe for concurrent use.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/process_runner.h"

namespace tarnel::platform::sim {

class SimWord : public ProcessRunner {
 public:
  explicit SimWord(std::shared_ptr<ProcessRunner> next);

  void set_installed(bool installed);
  // The user has Word open (it is installed then).
  void set_running(bool running);
  bool running() const;
  // What the script did: "start", "attach", "open <path>", "save <path> <fmt>",
  // "quit".
  std::vector<std::string> calls() const;

  Result<ProcessOutput> run(const ProcessCommand& command) override;
  Status start_detached(const ProcessCommand& command) override;

 private:
  ProcessOutput convert_locked(const ProcessCommand& command);

  std::shared_ptr<ProcessRunner> next_;
  mutable std::mutex mutex_;
  bool installed_ = false;
  bool running_ = false;
  std::vector<std::string> calls_;
};

// The files Word saves here, also for tests that need one.
std::string minimal_pdf(std::string_view line);
std::string minimal_docx(std::string_view paragraph);

}  // namespace tarnel::platform::sim
