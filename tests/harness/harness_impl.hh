// Template part of the harness: running a function in a child process.
#ifndef ZX_TESTS_HARNESS_IMPL_HH
#define ZX_TESTS_HARNESS_IMPL_HH

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace zx::test {

template <typename Fn>
std::string CaptureChild(Fn fn, int* status, bool with_stderr) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    dup2(fds[1], 1);
    if (with_stderr) dup2(fds[1], 2);
    int rc = fn();
    std::fflush(nullptr);
    _exit(rc);
  }
  close(fds[1]);
  std::string out;
  char buf[4096];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  int st = 0;
  waitpid(pid, &st, 0);
  if (status) *status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  return out;
}

}  // namespace zx::test

#endif  // ZX_TESTS_HARNESS_IMPL_HH
