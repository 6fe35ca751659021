// A private X server for tests of real windows: Xvfb on the first free display, with a window
// manager when a test needs one. Both end with their objects and never outlive the test process.
// Their starts are waited for by looking again, with time limits meant for a loaded machine.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

class TXvfb {
 public:
  // Starts Xvfb with one screen of `screen` ("WIDTHxHEIGHTxDEPTH"); the current test fails, saying
  // why, when it does not start.
  explicit TXvfb(const std::string& screen = "640x480x24");
  ~TXvfb();
  TXvfb(const TXvfb&) = delete;
  TXvfb& operator=(const TXvfb&) = delete;

  // The display's name (":N"), or "" when the server did not start.
  const std::string& Display() const { return Name; }

 private:
  pid_t Server = -1;
  std::string Name;
};

// The window manager jwm on `display`, with a task bar and no tray, its configuration and what it
// writes in `folder`. The constructor waits until this jwm manages the display (a jwm that ends
// before is started again, twice at most); the current test fails, saying why and with what jwm
// wrote, when it does not.
class TJwm {
 public:
  TJwm(const std::string& display, const std::filesystem::path& folder);
  ~TJwm();
  TJwm(const TJwm&) = delete;
  TJwm& operator=(const TJwm&) = delete;

  // True once jwm has announced itself as the display's window manager.
  bool Running() const { return Managing; }

 private:
  pid_t Manager = -1;
  bool Managing = false;
};
