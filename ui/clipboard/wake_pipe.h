// A file descriptor with one owner, and the pipe that wakes a reader thread out of its poll.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <utility>

namespace uainflect {

class fd_owner {
  public:
    explicit fd_owner(int fd = -1) : fd_(fd) {}
    fd_owner(fd_owner&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    fd_owner& operator=(fd_owner&& other) noexcept {
        reset(std::exchange(other.fd_, -1));
        return *this;
    }
    fd_owner(const fd_owner&) = delete;
    fd_owner& operator=(const fd_owner&) = delete;
    ~fd_owner() { reset(); }
    int get() const { return fd_; }
    void reset(int fd = -1) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }

  private:
    int fd_;
};

/// A non-blocking pipe: wake() from any thread ends the reader's wait on read_end(). What the wake-up
/// was for lives in flags of the caller's own; the bytes only end a wait.
class wake_pipe {
  public:
    /// False when no pipe could be made.
    bool open() {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return false;
        read_.reset(fds[0]);
        write_.reset(fds[1]);
        return true;
    }
    int read_end() const { return read_.get(); }
    void wake() const {
        const char byte = 1;
        // A full pipe already holds a wake-up.
        [[maybe_unused]] const ssize_t written = ::write(write_.get(), &byte, 1);
    }
    void drain() const {
        std::array<char, 64> drain{};
        while (::read(read_.get(), drain.data(), drain.size()) > 0) {
        }
    }

  private:
    fd_owner read_, write_;
};

}  // namespace uainflect
