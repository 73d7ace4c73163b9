/*
 * Stands in for the desktop where a test must supply one: each call ignores its arguments, touches
 * nothing and returns an empty status.
 */
#pragma once
// A desktop for tests of actions that never use it.
#include "files/desktop_actions.h"

namespace tarnel::testing {

// The empty status is the same value WindowsDesktop returns on success.
class NoDesktop : public files::DesktopActions {
 public:
  files::FileStatus put_files_on_clipboard(const std::vector<std::string>&, files::ClipboardMode) override {
    return {};
  }
  files::FileStatus put_paths_on_clipboard(const std::vector<std::string>&) override { return {}; }
  files::FileStatus trash(const std::vector<std::string>&) override { return {}; }
  files::FileStatus reveal(const std::string&) override { return {}; }
  files::FileStatus open_terminal(const std::filesystem::path&) override { return {}; }
};

}  // namespace tarnel::testing
