// Tests that run outside programs name a missing one instead of failing on its empty output.
#pragma once

#include <string>

// True when `program` (a name looked up on PATH, or a path) can be run; otherwise the current test
// fails with "program not found: <program>".
bool ProgramFound(const std::string& program);
