// The program's entry: the command line is parsed (file paths keep their bytes); help, the version
// or a usage error is answered at once, anything else runs the program over it. Without files the
// icon window runs on the desktop until the user ends it.
#include <optional>
#include <string>
#include <vector>

#include "frontend/CommandLine.h"
#include "frontend/CommandLineRun.h"
#include "frontend/VexmoProgram.h"

int main(int argc, char** argv) {
  const bool japanese = JapaneseMessages();
  const TCommandLine commandLine = ParseCommandLine({argv + 1, argv + argc}, japanese);
  if (const std::optional<int> status = AnswerAtOnce(commandLine, japanese)) return *status;
  TVexmoProgram program(argv[0], commandLine, japanese);
  return program.Run();
}
