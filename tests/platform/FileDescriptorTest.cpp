/*
 * Follows /dev/null descriptors through scope end, move, release and close, asking the kernel
 * after these steps whether the number is still open, so a leak or an early close shows up.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/FileDescriptor.h"

namespace {

bool IsOpen(int fd) {
  return fcntl(fd, F_GETFD) != -1;
}

int OpenNull() {
  return open("/dev/null", O_RDONLY | O_CLOEXEC);
}

TEST(FileDescriptorTest, ClosesExactlyOnceWhateverWayItGoes) {
  int fd = -1;
  {
    const TFileDescriptor owner(OpenNull());
    fd = owner.Get();
    ASSERT_TRUE(IsOpen(fd));
  }
  // Checked before the next OpenNull(): the kernel hands out the lowest free number, so a later
  // open could reuse fd and make it look left open.
  EXPECT_FALSE(IsOpen(fd)) << "left open at the end of its scope";

  TFileDescriptor first(OpenNull());
  fd = first.Get();
  TFileDescriptor second = std::move(first);
  EXPECT_FALSE(first);
  EXPECT_EQ(second.Get(), fd);
  TFileDescriptor third(OpenNull());
  const int replaced = third.Get();
  third = std::move(second);
  EXPECT_FALSE(IsOpen(replaced)) << "the descriptor it held before the move was not closed";
  EXPECT_TRUE(IsOpen(fd)) << "a move closed the descriptor it handed on";

  const int released = third.Release();
  EXPECT_FALSE(third);
  EXPECT_TRUE(IsOpen(released));
  TFileDescriptor again(released);
  EXPECT_TRUE(again.Close());
  EXPECT_FALSE(IsOpen(released));
  EXPECT_FALSE(again.Close()) << "a second close must not reach a descriptor reused meanwhile";
  EXPECT_EQ(errno, EBADF);
}

}  // namespace
