// A desktop of our own in a scratch folder: HOME, the XDG folders, PATH and BROWSER point into it,
// so that nothing of the machine's own browser set-up is seen. Stand-in browsers are scripts that
// record their arguments.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "frontend/openbrowser3.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/WidgetsTestEnvironment.h"

class TBrowserFixture : public ::testing::Test {
 public:
  TBrowserFixture() {
    Temp.SetEnv("HOME", Temp / "home");
    Temp.SetEnv("XDG_CONFIG_HOME", Temp / "config");
    Temp.SetEnv("XDG_CONFIG_DIRS", Temp / "etc-xdg");
    Temp.SetEnv("XDG_DATA_HOME", Temp / "data");
    Temp.SetEnv("XDG_DATA_DIRS", Temp / "share");
    Temp.SetEnv("XDG_CURRENT_DESKTOP", std::nullopt);
    Temp.SetEnv("BROWSER", std::nullopt);
    Temp.SetEnv("PATH", Temp / "bin" + ":/usr/bin:/bin");
  }
  void TearDown() override { FinalizeOpenBrowser3(); }

  std::filesystem::path Path(const std::string& relative) const { return Temp.Path() / relative; }

  // An executable script bin/`name` that writes its argument count and its arguments, each ended
  // by a zero byte, to `name`.args.
  std::string Browser(const std::string& name) const {
    const std::filesystem::path script = Path("bin/" + name);
    const std::string record = Path(name + ".args").string();
    WriteFileBytes(script,
                   "#!/bin/sh\n"
                   "{ printf '%s\\0' \"$#\"; for a in \"$@\"; do printf '%s\\0' \"$a\"; done; }"
                   " > '" +
                       record +
                       ".tmp'\n"
                       "mv '" +
                       record + ".tmp' '" + record + "'\n");
    chmod(script.c_str(), 0755);
    return script.string();
  }

  // The arguments a stand-in browser was started with, once it has written them; empty when it
  // was not started within WaitUntil's time limit.
  std::vector<std::string> ArgumentsOf(const std::string& name) const {
    const std::filesystem::path record = Path(name + ".args");
    if (!WaitUntil([&] { return std::filesystem::exists(record); })) return {};
    const std::string data = ReadFileBytes(record);
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (std::size_t end; (end = data.find('\0', start)) != std::string::npos; start = end + 1)
      fields.push_back(data.substr(start, end - start));
    if (fields.empty()) {
      ADD_FAILURE() << "empty record of " << name;
      return {};
    }
    EXPECT_EQ(fields[0], std::to_string(fields.size() - 1));
    fields.erase(fields.begin());
    return fields;
  }

  // An application entry in the user's data folder.
  void DesktopEntry(const std::string& id, const std::string& exec,
                    const std::string& folder = "data/applications") const {
    WriteFileBytes(Path(folder + "/" + id),
                   "[Desktop Entry]\nType=Application\nName=" + id + "\nExec=" + exec + "\n");
  }

  TScratchFolder Temp;
};
