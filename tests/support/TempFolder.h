// A fresh folder below the system's temporary folder for one test, removed with everything in it.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

// Makes a uniquely named folder on construction and deletes it on destruction, so an instance must
// outlive the use of its paths; copying is barred because two owners would delete the same folder.
class TTempFolder {
 public:
  TTempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quillmoor-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    Folder = pattern;
  }
  ~TTempFolder() {
    // A failed removal is dropped, as a destructor must not throw.
    std::error_code ignored;
    std::filesystem::remove_all(Folder, ignored);
  }
  TTempFolder(const TTempFolder&) = delete;
  TTempFolder& operator=(const TTempFolder&) = delete;

  const std::filesystem::path& Path() const { return Folder; }
  // An absolute `name` replaces the folder instead of being joined to it.
  std::string operator/(const std::string& name) const { return (Folder / name).string(); }

 private:
  std::filesystem::path Folder;
};

inline std::string ReadBytes(const std::string& file) {
  // A file that cannot be opened reads as empty, without an error.
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteBytes(const std::string& file, const std::string& data) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << data;
  if (!out.flush()) throw std::runtime_error("cannot write " + file);
}
