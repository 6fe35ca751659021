// An open file descriptor that closes itself: on every way out of a scope, also by an exception.
// Where a failed close matters (the last write of a file may only fail there), Close() tells.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <utility>

class TFileDescriptor {
 public:
  TFileDescriptor() = default;
  // Takes over `fd`; -1 holds nothing.
  explicit TFileDescriptor(int fd) : Fd(fd) {}
  ~TFileDescriptor() { Reset(); }
  TFileDescriptor(TFileDescriptor&& other) noexcept : Fd(other.Release()) {}
  TFileDescriptor& operator=(TFileDescriptor&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }
  TFileDescriptor(const TFileDescriptor&) = delete;
  TFileDescriptor& operator=(const TFileDescriptor&) = delete;

  int Get() const { return Fd; }
  explicit operator bool() const { return Fd >= 0; }

  // Gives up ownership without closing.
  int Release() { return std::exchange(Fd, -1); }

  // Closes what is held (keeping errno as it was) and takes over `fd`.
  void Reset(int fd = -1) {
    const int old = std::exchange(Fd, fd);
    if (old < 0) return;
    const int error = errno;
    ::close(old);
    errno = error;
  }

  // Closes now; false, with errno set, when the close failed or nothing was open.
  bool Close() {
    const int fd = Release();
    if (fd < 0) {
      errno = EBADF;
      return false;
    }
    return ::close(fd) == 0;
  }

 private:
  int Fd = -1;
};
