// Runs a call that might never return in a child process, so that a test
// fails within its deadline instead of hanging until the test runner's timeout.
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <optional>
#include <type_traits>

namespace zva::test_support {

// The deadline of a call on a small matrix: generous for a sanitizer build.
inline constexpr std::chrono::seconds kCallDeadline{10};

// What a test says when the child gave no answer.
inline constexpr const char* kNoAnswer = "no answer within the deadline (a hang, or a crash)";

// The Result that `call()` returns in a child process, or nothing when the
// child did not answer within `deadline` (it is then killed) or died.
template <class Call>
auto run_with_deadline(Call call, std::chrono::milliseconds deadline = kCallDeadline)
    -> std::optional<decltype(call())> {
  using Result = decltype(call());
  static_assert(std::is_trivially_copyable_v<Result>);
  int fds[2];
  if (pipe(fds) != 0) return std::nullopt;
  const pid_t pid = fork();
  if (pid < 0) {
    close(fds[0]);
    close(fds[1]);
    return std::nullopt;
  }
  if (pid == 0) {
    close(fds[0]);
    const Result result = call();
    const char* p = reinterpret_cast<const char*>(&result);
    std::size_t left = sizeof result;
    while (left > 0) {
      const ssize_t written = write(fds[1], p, left);
      if (written <= 0) _exit(1);
      p += written;
      left -= static_cast<std::size_t>(written);
    }
    _exit(0);
  }
  close(fds[1]);
  Result result{};
  char* p = reinterpret_cast<char*>(&result);
  std::size_t got = 0;
  const auto end = std::chrono::steady_clock::now() + deadline;
  while (got < sizeof result) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now());
    pollfd pfd{fds[0], POLLIN, 0};
    if (left.count() <= 0 || poll(&pfd, 1, static_cast<int>(left.count())) <= 0) break;
    const ssize_t n = read(fds[0], p + got, sizeof result - got);
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  close(fds[0]);
  if (got < sizeof result) kill(pid, SIGKILL);
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  if (got < sizeof result) return std::nullopt;
  return result;
}

}  // namespace zva::test_support
