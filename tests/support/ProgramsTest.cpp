// The test helpers that run outside programs name a program that is not installed.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "tests/support/Programs.h"
#include "tests/support/QtTestEnvironment.h"

namespace {

TEST(ProgramsTest, AMissingProgramFailsTheTestByName) {
  for (const char* command :
       {"quillmoor-no-such-program --help", "timeout 20 quillmoor-no-such-program 2>&1",
        "'quillmoor-no-such-program' 'an argument'"}) {
    SCOPED_TRACE(command);
    int status = 0;
    EXPECT_NONFATAL_FAILURE(EXPECT_EQ(RunCommand(command, &status), ""),
                            "program not found: quillmoor-no-such-program");
    EXPECT_EQ(status, -1);
  }
  EXPECT_NONFATAL_FAILURE(EXPECT_FALSE(ProgramFound("/nonexistent/quillmoor-tool")),
                          "program not found: /nonexistent/quillmoor-tool");
}

TEST(ProgramsTest, AnInstalledProgramRunsAndGivesItsOutputAndStatus) {
  EXPECT_TRUE(ProgramFound("sh"));
  EXPECT_TRUE(ProgramFound("/bin/sh"));
  int status = -1;
  EXPECT_EQ(RunCommand("timeout 20 printf 'two words'", &status), "two words");
  EXPECT_EQ(status, 0);
  EXPECT_EQ(RunCommand("sh -c 'exit 3'", &status), "");
  EXPECT_EQ(status, 3);
}

// A command that does not end is ended, with what it started, and fails the test by its line.
TEST(ProgramsTest, ACommandThatOutlivesItsTimeLimitFailsTheTest) {
  int status = 0;
  std::string output;
  EXPECT_NONFATAL_FAILURE(output = RunCommand("echo started; sleep 60 & wait", &status, 1),
                          "did not end within 1 s: echo started; sleep 60 & wait");
  EXPECT_EQ(output, "started\n");
  EXPECT_EQ(status, -1);
}

}  // namespace
