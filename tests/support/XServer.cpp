#include "tests/support/XServer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string_view>
#include <thread>
#include <vector>

#include "tests/support/Programs.h"
#include "tests/support/ScratchFolder.h"

namespace fs = std::filesystem;

namespace {

using TClock = std::chrono::steady_clock;

// How long the X server or the window manager may take to start on a loaded machine. Both are
// looked at again and again, so a quick start is not held back.
constexpr std::chrono::seconds kStartLimit(120);

// The entries of this process's environment with DISPLAY set to `display`, made before a fork so
// that the child only has to hand them on.
std::vector<std::string> EnvironmentWithDisplay(const std::string& display) {
  std::vector<std::string> entries;
  for (char** entry = environ; *entry != nullptr; ++entry)
    if (!std::string_view(*entry).starts_with("DISPLAY=")) entries.emplace_back(*entry);
  entries.push_back("DISPLAY=" + display);
  return entries;
}

std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& text : strings) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// In a child just forked: dies with the test, takes `out` and `err` as its standard output and
// error, and runs `argv` with `envp`. Only calls that are safe after a fork of a threaded process.
[[noreturn]] void Exec(pid_t parent, char* const* argv, char* const* envp, int out, int err) {
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != parent) _exit(127);
  dup2(out, 1);
  dup2(err, 2);
  execvpe(argv[0], argv, envp);
  _exit(127);
}

// A file opened for writing, closed with the object; /dev/null unless a file is named.
class TOutputFile {
 public:
  explicit TOutputFile(const char* name = "/dev/null")
      : Fd(open(name, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644)) {}
  ~TOutputFile() {
    if (Fd >= 0) close(Fd);
  }
  TOutputFile(const TOutputFile&) = delete;
  TOutputFile& operator=(const TOutputFile&) = delete;
  const int Fd;
};

std::string Describe(int status) {
  if (WIFEXITED(status)) return "status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
  return "wait status " + std::to_string(status);
}

void Stop(pid_t child) {
  if (child <= 0) return;
  kill(child, SIGTERM);
  for (int i = 0; i < 50 && waitpid(child, nullptr, WNOHANG) == 0; ++i) usleep(100000);
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
}

std::string FileText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// What `program` (looked up on PATH) with `arguments` writes on standard output, run as an X client
// of `display`; "" and a failure of the current test when it does not end within `timeoutSeconds`.
std::string XClientOutput(const std::string& display, const std::string& program,
                          const std::vector<std::string>& arguments, int timeoutSeconds = 60) {
  std::vector<std::string> argv = {program};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  std::vector<std::string> environment = EnvironmentWithDisplay(display);
  const std::vector<char*> args = Pointers(argv), envp = Pointers(environment);
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "no pipe for " << program;
    return "";
  }
  const TOutputFile null;
  const pid_t parent = getpid();
  const pid_t child = fork();
  if (child == 0) Exec(parent, args.data(), envp.data(), out[1], null.Fd);
  close(out[1]);
  if (child < 0) {
    close(out[0]);
    ADD_FAILURE() << "cannot start " << program;
    return "";
  }
  const auto deadline = TClock::now() + std::chrono::seconds(timeoutSeconds);
  const auto left = [&] {
    return static_cast<int>(std::max<std::int64_t>(
        0,
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - TClock::now()).count()));
  };
  std::string text;
  for (;;) {
    pollfd wait{out[0], POLLIN, 0};
    const int ready = poll(&wait, 1, left());
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    char buffer[4096];
    const ssize_t n = read(out[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buffer, n);
  }
  close(out[0]);
  // Once its output has ended, the program ends a moment later.
  bool ended = false;
  while (!(ended = waitpid(child, nullptr, WNOHANG) == child) && left() > 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  if (!ended) {
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    ADD_FAILURE() << program << " did not end within " << timeoutSeconds << " s on display "
                  << display;
    return "";
  }
  return text;
}

// True when the window manager that announces itself on `display` is the process `manager`: the
// root window names its check window, and that window carries the manager's process id. A
// manager that ended without removing its announcement is not taken for a running one.
bool ManagedBy(const std::string& display, pid_t manager) {
  const std::string check = XClientOutput(display, "xprop", {"-root", "_NET_SUPPORTING_WM_CHECK"});
  const std::string marker = "window id # ";
  const std::size_t at = check.find(marker);
  if (at == std::string::npos) return false;
  const std::string window = check.substr(
      at + marker.size(), check.find_first_of(" \n", at + marker.size()) - (at + marker.size()));
  const std::string pid = XClientOutput(display, "xprop", {"-id", window, "_NET_WM_PID"});
  return pid.find("= " + std::to_string(manager) + "\n") != std::string::npos;
}

}  // namespace

TXvfb::TXvfb(const std::string& screen) {
  if (!ProgramFound("Xvfb")) return;
  int ready[2];
  if (pipe(ready) != 0) {
    ADD_FAILURE() << "no pipe for Xvfb";
    return;
  }
  const std::string fd = std::to_string(ready[1]);
  std::vector<std::string> argv = {"Xvfb", "-displayfd", fd,          "-screen",
                                   "0",    screen,       "-nolisten", "tcp"};
  const std::vector<char*> args = Pointers(argv);
  const TOutputFile null;
  const pid_t parent = getpid();
  Server = fork();
  if (Server == 0) {
    close(ready[0]);
    Exec(parent, args.data(), environ, null.Fd, null.Fd);
  }
  close(ready[1]);
  // Xvfb writes the display's number once it accepts clients.
  std::string number;
  bool complete = false;
  std::string ended;
  const auto deadline = TClock::now() + kStartLimit;
  while (Server > 0 && !complete) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - TClock::now()).count();
    pollfd wait{ready[0], POLLIN, 0};
    const int polled = left > 0 ? poll(&wait, 1, static_cast<int>(left)) : 0;
    if (polled < 0 && errno == EINTR) continue;
    char c;
    if (polled != 1 || read(ready[0], &c, 1) != 1) {
      int status = 0;
      if (waitpid(Server, &status, WNOHANG) == Server) {
        ended = " (it ended with " + Describe(status) + ")";
        Server = -1;
      }
      break;
    }
    if (c == '\n')
      complete = true;
    else
      number += c;
  }
  close(ready[0]);
  if (!complete || number.empty())
    ADD_FAILURE() << "Xvfb did not take clients within " << kStartLimit.count() << " s" << ended;
  else
    Name = ":" + number;
}

TXvfb::~TXvfb() {
  Stop(Server);
}

TJwm::TJwm(const std::string& display, const fs::path& folder) {
  if (!ProgramFound("jwm") || !ProgramFound("xprop")) return;
  const fs::path config = folder / "jwmrc";
  const fs::path log = folder / "jwm.log";
  WriteFileBytes(config,
                 "<?xml version=\"1.0\"?>\n<JWM>\n"
                 "  <Tray x=\"0\" y=\"-1\" height=\"24\"><TaskList maxwidth=\"200\"/></Tray>\n"
                 "</JWM>\n");
  std::vector<std::string> argv = {"jwm", "-f", config.string()};
  std::vector<std::string> environment = EnvironmentWithDisplay(display);
  const std::vector<char*> args = Pointers(argv), envp = Pointers(environment);
  const pid_t parent = getpid();
  constexpr int kStarts = 3;
  int starts = 0;
  std::string ends;
  const auto deadline = TClock::now() + kStartLimit;
  while (!Managing && TClock::now() < deadline) {
    if (Manager <= 0) {
      if (starts == kStarts) break;
      ++starts;
      const TOutputFile output(log.c_str());
      Manager = fork();
      if (Manager == 0) Exec(parent, args.data(), envp.data(), output.Fd, output.Fd);
      if (Manager < 0) break;
    }
    int status = 0;
    if (waitpid(Manager, &status, WNOHANG) == Manager) {
      ends += " jwm ended with " + Describe(status) + ";";
      Manager = -1;
      continue;
    }
    Managing = ManagedBy(display, Manager);
    if (!Managing) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  if (!Managing)
    ADD_FAILURE() << "jwm did not manage the display " << display << " within "
                  << kStartLimit.count() << " s (" << starts << " starts;" << ends
                  << " what it wrote: \"" << FileText(log) << "\")";
}

TJwm::~TJwm() {
  Stop(Manager);
}
