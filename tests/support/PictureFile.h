// Screenshots kept in the build tree for a person to look at. A picture is taken into a file of
// this process's own and moved to its name once read, so that two test processes keeping a
// picture of the same name at the same time (a test run alone and its whole program run beside
// it) never read each other's half-written file.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

class TPictureFile {
 public:
  // For the picture `name` (e.g. "about_box.png") in `folder`, which is created when missing. The
  // file taken ends as `name` does, for the programs that choose the format by the name.
  TPictureFile(const std::filesystem::path& folder, const std::string& name)
      : Kept(folder / name), Taken(folder / (".taking-" + std::to_string(getpid()) + "-" + name)) {
    std::filesystem::create_directories(folder);
  }
  // Moves the picture taken, if any, to its name.
  ~TPictureFile() {
    std::error_code ignored;
    if (std::filesystem::exists(Taken, ignored)) std::filesystem::rename(Taken, Kept, ignored);
  }
  TPictureFile(const TPictureFile&) = delete;
  TPictureFile& operator=(const TPictureFile&) = delete;

  // Where to write the picture and read it back.
  const std::filesystem::path& Path() const { return Taken; }

 private:
  std::filesystem::path Kept, Taken;
};
