/*
 * Starts a child program with its own environment, collects its standard output and standard error
 * under one deadline, and builds the test fixture on top of that. Run does the work for both
 * public runners: it spawns, drains both streams until they end, then reaps the child, so output
 * and exit status belong to one finished process. The PDF helpers call poppler's tools through the
 * same path and parse what they print. VexmoTest's SetUp must come first, because it fills the
 * paths and the Environment map that later runs pass on.
 */
#include "tests/frontend/VexmoRun.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <thread>

namespace fs = std::filesystem;

namespace {

// The exit status is dropped: a tool that fails gives whatever it wrote to standard output, often
// nothing, and callers must treat an empty string as no answer.
std::string Capture(const std::string& program, const std::vector<std::string>& args) {
  std::map<std::string, std::string> environment = {{"PATH", "/usr/bin:/bin"}};
  return RunProgram(program, args, fs::temp_directory_path(), environment, 60).Out;
}

// `field` goes into the pattern unescaped, so it must hold no regex characters. The dot stops at a
// line end, so "Pages:   2" gives "2"; a field that is not there gives "".
std::string PdfInfoField(const fs::path& pdf, const std::string& field) {
  const std::string info = Capture("/usr/bin/pdfinfo", {pdf.string()});
  std::smatch match;
  if (!std::regex_search(info, match, std::regex(field + R"(:\s*(.*))"))) return "";
  return match[1];
}

}  // namespace

namespace {

// Runs `program`; standard error goes to a pipe, or with `onTerminal` to a new pseudo-terminal
// that the program, leading a session of its own, has as its controlling terminal. `started`
// learns the process id; `shown` learns what the terminal has shown so far, and its master side,
// whenever more has come.
TRunResult Run(const std::string& program, const std::vector<std::string>& args,
               const fs::path& folder, const std::map<std::string, std::string>& environment,
               int timeoutSeconds, const std::function<void(pid_t)>& started, bool onTerminal,
               const std::function<void(const std::string&, int)>& shown = nullptr) {
  TRunResult result;
  int out[2], err[2];
  // Close-on-exec keeps these descriptors out of the child; the copies that dup2 makes at 1 and 2
  // lose the flag and survive.
  if (pipe2(out, O_CLOEXEC) != 0) return result;
  std::string terminalName;
  if (onTerminal) {
    // O_NOCTTY keeps the new terminal from becoming the test process's own controlling terminal.
    err[0] = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (err[0] < 0 || grantpt(err[0]) != 0 || unlockpt(err[0]) != 0) return result;
    terminalName = ptsname(err[0]);
    // The child opens the terminal by name, so there is no write end here to hand over or to
    // close.
    err[1] = -1;
  } else if (pipe2(err, O_CLOEXEC) != 0) {
    return result;
  }

  // The strings own the bytes argv points into, so the vector must be complete before the first
  // pointer is taken: growing it later could move them.
  std::vector<std::string> argStrings = {program};
  argStrings.insert(argStrings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& arg : argStrings) argv.push_back(arg.data());
  argv.push_back(nullptr);
  std::vector<std::string> envStrings;
  for (const auto& [name, value] : environment) envStrings.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (std::string& entry : envStrings) envp.push_back(entry.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  // Opened after the new session has begun, the terminal becomes the controlling one.
  if (onTerminal)
    posix_spawn_file_actions_addopen(&actions, 2, terminalName.c_str(), O_RDWR, 0);
  else
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  if (onTerminal) posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  pid_t pid = -1;
  const int spawned =
      posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  // The parent must give up its write ends, or the reads below would not see the end of output and
  // each run would last until the deadline.
  close(out[1]);
  if (err[1] >= 0) close(err[1]);
  // posix_spawn returns the error number itself, so errno is not consulted. The failure is
  // non-fatal, and the caller still gets a result with status -1.
  if (spawned != 0) {
    close(out[0]);
    close(err[0]);
    if (spawned == ENOENT)
      ADD_FAILURE() << "program not found: " << program;
    else
      ADD_FAILURE() << "cannot run " << program << ": " << std::strerror(spawned);
    return result;
  }
  if (started) started(pid);

  // One deadline covers both reading the output and waiting for the exit; a steady clock keeps
  // changes of the system time out of it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.Out, &result.Err};
  int open = 2;
  bool timedOut = false;
  while (open > 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      timedOut = true;
      break;
    }
    // A failed poll, such as one interrupted by a signal, is tried again with the time left worked
    // out anew. A poll that times out finds no events, and the next round ends the loop.
    if (poll(fds, 2, static_cast<int>(left.count())) < 0) continue;
    for (int i = 0; i < 2; ++i) {
      // A hang-up counts as readable: output may still be buffered after the writer has gone, and
      // only the read that returns nothing closes the stream.
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buffer[4096];
      // A terminal's master side reads EIO once the program has closed the terminal.
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, n);
        if (i == 1 && shown) shown(result.Err, fds[i].fd);
      } else {
        close(fds[i].fd);
        // poll ignores negative descriptors, so the other stream can go on alone.
        fds[i].fd = -1;
        --open;
      }
    }
  }
  for (const pollfd& fd : fds)
    if (fd.fd >= 0) close(fd.fd);
  // A program that closed its output may still run: it, too, has until the deadline to end.
  int status = 0;
  // Polled rather than blocking, so that the deadline still holds here.
  while (!timedOut && waitpid(pid, &status, WNOHANG) != pid) {
    if (std::chrono::steady_clock::now() >= deadline)
      timedOut = true;
    else
      usleep(5000);
  }
  if (timedOut) {
    // SIGKILL cannot be caught, so the blocking wait that follows ends and leaves no zombie.
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    ADD_FAILURE() << program << " did not end within " << timeoutSeconds << " s and was killed";
  }
  // A program that exits with 130 gives 130; one that dies of SIGINT itself keeps -1.
  if (!timedOut && WIFEXITED(status)) result.Status = WEXITSTATUS(status);
  return result;
}

}  // namespace

TRunResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                      const fs::path& folder, const std::map<std::string, std::string>& environment,
                      int timeoutSeconds, const std::function<void(pid_t)>& started) {
  return Run(program, args, folder, environment, timeoutSeconds, started, false);
}

TRunResult RunProgramOnTerminal(const std::string& program, const std::vector<std::string>& args,
                                const fs::path& folder,
                                const std::map<std::string, std::string>& environment,
                                const std::function<void(const std::string&, int)>& shown,
                                int timeoutSeconds) {
  return Run(program, args, folder, environment, timeoutSeconds, nullptr, true, shown);
}

int PdfPages(const fs::path& pdf) {
  const std::string pages = PdfInfoField(pdf, "Pages");
  // An empty field is caught first because std::stoi throws on it.
  return pages.empty() ? -1 : std::stoi(pages);
}

std::string PdfTitle(const fs::path& pdf) {
  return PdfInfoField(pdf, "Title");
}

std::string PdfPageSize(const fs::path& pdf) {
  return PdfInfoField(pdf, "Page size");
}

std::string PdfText(const fs::path& pdf) {
  return Capture("/usr/bin/pdftotext", {pdf.string(), "-"});
}

// At 30 dpi an A4 landscape page is about 351 by 248 pixels. The result is -1 when the picture's
// header is cut short.
long DarkPixels(const fs::path& pdf, const fs::path& folder) {
  const fs::path prefix = folder / "page";
  std::map<std::string, std::string> environment = {{"PATH", "/usr/bin:/bin"}};
  RunProgram("/usr/bin/pdftoppm",
             {"-gray", "-r", "30", "-singlefile", pdf.string(), prefix.string()}, folder,
             environment);
  const std::string image = ReadFileBytes(prefix.string() + ".pgm");
  fs::remove(prefix.string() + ".pgm");
  // Binary PGM: "P5\n<w> <h>\n255\n" and then the pixels.
  std::size_t at = 0;
  // Steps past four separators, one after each header field: for "P5\n351 248\n255\n" `at` goes 3,
  // 7, 11, 15, and 15 is the first pixel.
  for (int fields = 0; fields < 4 && at < image.size(); ++fields) {
    at = image.find_first_of(" \n", at);
    if (at == std::string::npos) return -1;
    ++at;
  }
  // Without the cast, a signed char would make bright values from 128 up negative and count them
  // as dark.
  return std::count_if(image.begin() + at, image.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 128; });
}

void VexmoTest::SetUp() {
  const fs::path root = Scratch.Path();
  // The PDF folder is not among these, so a test that prints nothing may find it missing.
  for (const char* sub : {"bin", "home", "config", "cache", "runtime", "cups", "files"})
    fs::create_directory(root / sub);
  // The XDG rules ask for a runtime folder that only its owner can enter, and Qt warns about
  // others.
  fs::permissions(root / "runtime", fs::perms::owner_all);
  Program = root / "bin" / "vexmo";
  fs::copy_file(QUILLMOOR_VEXMO, Program);
  Files = root / "files";
  PdfFolder = root / "PDF";
  Environment = {
      {"PATH", "/usr/sbin:/usr/bin:/sbin:/bin"},
      {"LANG", "C.UTF-8"},
      {"HOME", (root / "home").string()},
      {"XDG_CONFIG_HOME", (root / "config").string()},
      {"XDG_CACHE_HOME", (root / "cache").string()},
      {"XDG_RUNTIME_DIR", (root / "runtime").string()},
      {"CUPS_SERVERROOT", (root / "cups").string()},
      {"CUPS_SERVER", (root / "no-cups.sock").string()},
  };
  // Comes after PdfFolder is set, since the settings file names it.
  Settings({});
}

void VexmoTest::Settings(const std::vector<std::string>& lines) {
  // Lines are gathered by section, so a "[Printer]" in `lines` adds to the PdfFolder entry instead
  // of opening a second section: "[Printer]", "poLandscape=0" puts poLandscape below PdfFolder.
  std::map<std::string, std::vector<std::string>> sections = {
      {"[Printer]", {"PdfFolder=" + PdfFolder.string()}}};
  std::string section;
  for (const std::string& line : lines) {
    if (line.starts_with("["))
      section = line;
    else
      sections[section].push_back(line);
  }
  std::string text;
  for (const auto& [name, keys] : sections) {
    text += name + "\n";
    for (const std::string& key : keys) text += key + "\n";
  }
  WriteFileBytes(Scratch.Path() / "bin" / "vexmo.ini", text);
}

std::string VexmoTest::File(const std::string& name, const std::string& bytes) {
  WriteFileBytes(Files / name, bytes);
  return (Files / name).string();
}

TRunResult VexmoTest::Vexmo(const std::vector<std::string>& args, fs::path folder) {
  return RunProgram(Program.string(), args, folder.empty() ? Files : folder, Environment);
}

TRunResult VexmoTest::VexmoSignalled(const std::vector<std::string>& args, int signal,
                                     const std::function<bool(pid_t)>& ready) {
  // Shared with the watcher thread: `pid` stays 0 until the program has started, and `ended` stops
  // the watcher when the program finishes before `ready` holds.
  std::atomic<pid_t> pid = 0;
  std::atomic<bool> ended = false;
  std::thread watcher([&] {
    while (!ended && (pid == 0 || !ready(pid))) usleep(5000);
    if (!ended) kill(pid, signal);
  });
  const TRunResult result = RunProgram(Program.string(), args, Files, Environment, 120,
                                       [&](pid_t started) { pid = started; });
  ended = true;
  // The watcher refers to locals of this function, so it must end before they go.
  watcher.join();
  return result;
}

bool VexmoTest::PdfJobInProgress() const {
  // The error code keeps a folder that does not exist yet from throwing, which would end the whole
  // test program from the watcher thread; it counts as no job.
  std::error_code error;
  for (fs::directory_iterator it(PdfFolder, error), end; !error && it != end; it.increment(error))
    if (it->path().filename().string().starts_with(".quillmoor-")) return true;
  return false;
}

std::vector<fs::path> VexmoTest::Pdfs() const {
  std::vector<fs::path> pdfs;
  // Hidden entries are listed too, so an unfinished job's file shows up here. Directory order is
  // unspecified, hence the sort.
  if (fs::is_directory(PdfFolder))
    for (const auto& entry : fs::directory_iterator(PdfFolder)) pdfs.push_back(entry.path());
  std::sort(pdfs.begin(), pdfs.end());
  return pdfs;
}

void VexmoTest::StartPrivateCupsd() {
  const std::string script = std::string(QUILLMOOR_SOURCE_DIR) + "/scripts/private-cupsd";
  const TRunResult started = RunProgram(script, {"start"}, Scratch.Path(), Environment);
  // A failure returns from here with Server still empty, which makes StopPrivateCupsd do nothing.
  ASSERT_EQ(started.Status, 0) << started.Err;
  // The script's first output line is the server's folder.
  Server = started.Out.substr(0, started.Out.find('\n'));
  Environment["CUPS_SERVER"] = Server + "/cups.sock";
  Environment["LPDEST"] = "QmPdf";
}

void VexmoTest::StopPrivateCupsd() {
  // GoogleTest runs TearDown even when SetUp skipped the test, so there may be no server to stop.
  if (Server.empty()) return;
  RunProgram(std::string(QUILLMOOR_SOURCE_DIR) + "/scripts/private-cupsd", {"stop", Server},
             Scratch.Path(), Environment);
}
