#pragma once
// The end-to-end tests' hook into the real executable: off unless
// TARNEL_AUTOMATION_SOCKET names a path. JSON lines in, JSON lines out over a
// Unix socket only this user may reach; each client is served on a thread of
// its own, and page work is carried to the main thread.
#include <memory>
#include <string>

namespace tarnel::shell::gtk {

class GtkApp;

class AutomationServer {
 public:
  // Listens at `path`; none (and a line on stderr) when it cannot.
  static std::unique_ptr<AutomationServer> start(GtkApp& app, const std::string& path);
  ~AutomationServer();
  AutomationServer(const AutomationServer&) = delete;
  AutomationServer& operator=(const AutomationServer&) = delete;

 private:
  AutomationServer(GtkApp& app, int fd) : app_(app), fd_(fd) {}
  void serve_client(int fd);
  std::string answer(const std::string& line);

  GtkApp& app_;
  int fd_;  // the listening socket, closed with the server
};

}  // namespace tarnel::shell::gtk
