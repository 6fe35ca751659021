/*
 * Tells tests whether an external program can be run, failing the current test when it can't.
 */
#include "tests/support/Programs.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>

namespace {

bool Runnable(const std::string& program) {
  if (program.find('/') != std::string::npos) return access(program.c_str(), X_OK) == 0;
  const char* path = std::getenv("PATH");
  std::istringstream folders(path ? path : "");
  // Empty PATH entries are skipped, not read as the current folder.
  for (std::string folder; std::getline(folders, folder, ':');)
    if (!folder.empty() && access((folder + "/" + program).c_str(), X_OK) == 0) return true;
  return false;
}

}  // namespace

bool ProgramFound(const std::string& program) {
  if (Runnable(program)) return true;
  // Doesn't stop the test; the caller must act on the false.
  ADD_FAILURE() << "program not found: " << program;
  return false;
}
