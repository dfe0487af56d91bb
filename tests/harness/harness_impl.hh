// Template part of the harness: running a function in a child process.
#ifndef ZX_TESTS_HARNESS_IMPL_HH
#define ZX_TESTS_HARNESS_IMPL_HH

#include <cstdio>
#include <cstdlib>
#include <csignal>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// ThreadSanitizer reserves its shadow memory up front, far past any bound
// on the address space, as AddressSanitizer does.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ZX_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define ZX_TEST_SANITIZED 1
#endif
#endif

namespace zx::test {

template <typename Fn>
std::string CaptureChild(Fn fn, int* status, bool with_stderr) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  // Empties the stdio buffers before the fork; otherwise the child would inherit pending text and
  // its own flush would put it in the capture.
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    dup2(fds[1], 1);
    if (with_stderr) dup2(fds[1], 2);
    int rc = fn();
    std::fflush(nullptr);
    // _exit skips the exit handlers and static destructors inherited from the test program, and
    // stdio flushing too, hence the flush just before.
    _exit(rc);
  }
  // While the parent held this write end, read would never see end of file.
  close(fds[1]);
  std::string out;
  char buf[4096];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  int st = 0;
  // Waits only after draining the pipe: a child blocked on a full pipe could not exit.
  waitpid(pid, &st, 0);
  // A child killed by signal 11 gives 139.
  if (status) *status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  return out;
}

template <typename Fn>
Bounded RunBounded(Fn fn, long megabytes, unsigned seconds) {
  Bounded b;
  // Sanitizers keep shadow memory beside every allocation: the resident
  // bound is looser there.
#ifdef ZX_TEST_SANITIZED
  b.limit_kb = megabytes * 1024 * 3 + 256 * 1024;
#else
  b.limit_kb = megabytes * 1024;
#endif
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
#ifndef ZX_TEST_SANITIZED
    // Megabytes to bytes: 64 becomes 67108864.
    struct rlimit as = {static_cast<rlim_t>(megabytes) << 20, static_cast<rlim_t>(megabytes) << 20};
    setrlimit(RLIMIT_AS, &as);
#endif
    struct rlimit cpu = {seconds, seconds + 1};
    setrlimit(RLIMIT_CPU, &cpu);
    // Limits elapsed time, so a child that sleeps or blocks, using no processor time, ends too.
    alarm(seconds);
    int rc = fn();
    std::fflush(nullptr);
    _exit(rc);
  }
  int st = 0;
  struct rusage ru = {};
  // On failure b keeps status -1, so ok() is false.
  if (pid < 0 || wait4(pid, &st, 0, &ru) != pid) return b;
  if (WIFEXITED(st)) b.status = WEXITSTATUS(st);
  if (WIFSIGNALED(st)) b.signal = WTERMSIG(st);
  // Linux reports this in kilobytes, the unit of limit_kb.
  b.peak_kb = ru.ru_maxrss;
  return b;
}

inline std::string Describe(const Bounded& b) {
  std::string s = b.signal ? "killed by signal " + std::to_string(b.signal) + " (" + strsignal(b.signal) + ")"
                           : "exit " + std::to_string(b.status);
  return s + ", " + std::to_string(b.peak_kb / 1024) + " MB of at most " + std::to_string(b.limit_kb / 1024);
}

}  // namespace zx::test

#endif  // ZX_TESTS_HARNESS_IMPL_HH
