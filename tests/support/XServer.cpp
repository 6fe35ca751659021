#include "tests/support/XServer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/Programs.h"
#include "tests/support/ScratchFolder.h"

namespace {

// In a child just forked: dies with the test, and writes nothing on the test's output.
void DetachChild() {
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  const int null = open("/dev/null", O_WRONLY);
  dup2(null, 1);
  dup2(null, 2);
}

void Stop(pid_t child) {
  if (child <= 0) return;
  kill(child, SIGTERM);
  for (int i = 0; i < 50 && waitpid(child, nullptr, WNOHANG) == 0; ++i) usleep(100000);
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
}

}  // namespace

TXvfb::TXvfb(const std::string& screen) {
  if (!ProgramFound("Xvfb")) return;
  int ready[2];
  if (pipe(ready) != 0) {
    ADD_FAILURE() << "no pipe for Xvfb";
    return;
  }
  Server = fork();
  if (Server == 0) {
    DetachChild();
    close(ready[0]);
    const std::string fd = std::to_string(ready[1]);
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten",
           "tcp", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(ready[1]);
  // Xvfb writes the display's number once it accepts clients.
  std::string number;
  pollfd wait{ready[0], POLLIN, 0};
  char c;
  while (Server > 0 && poll(&wait, 1, 20000) == 1 && read(ready[0], &c, 1) == 1 && c != '\n')
    number += c;
  close(ready[0]);
  if (number.empty())
    ADD_FAILURE() << "Xvfb did not start";
  else
    Name = ":" + number;
}

TXvfb::~TXvfb() {
  Stop(Server);
}

TJwm::TJwm(const std::string& display, const std::filesystem::path& folder) {
  if (!ProgramFound("jwm")) return;
  const std::filesystem::path config = folder / "jwmrc";
  WriteFileBytes(config,
                 "<?xml version=\"1.0\"?>\n<JWM>\n"
                 "  <Tray x=\"0\" y=\"-1\" height=\"24\"><TaskList maxwidth=\"200\"/></Tray>\n"
                 "</JWM>\n");
  Manager = fork();
  if (Manager == 0) {
    DetachChild();
    setenv("DISPLAY", display.c_str(), 1);
    execlp("jwm", "jwm", "-f", config.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
}

TJwm::~TJwm() {
  Stop(Manager);
}
