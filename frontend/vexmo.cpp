// The program's entry: every argument is a file to print, its bytes untouched; without any the
// icon window runs on the desktop until the user ends it.
#include <string>
#include <vector>

#include "frontend/VexmoProgram.h"

int main(int argc, char** argv) {
  TVexmoProgram program(argv[0], std::vector<std::string>(argv + 1, argv + argc));
  return program.Run();
}
