// The main of mimra's benchmarks: starts a private Xvfb (never the caller's
// display), points DISPLAY at it, runs the benchmarks and stops the server.
//
// The server gets a fresh authority file holding one random cookie that
// matches any display number, picks its own display number (-displayfd),
// never listens on TCP and writes its output to /dev/null.
#include <benchmark/benchmark.h>

#include <X11/Xlib.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

pid_t g_server = 0;
std::string g_dir;

void bench_put16(std::string& out, unsigned v) {
  out.push_back(static_cast<char>((v >> 8) & 0xff));
  out.push_back(static_cast<char>(v & 0xff));
}

bool bench_write_auth(const std::string& path) {
  std::string cookie(16, '\0');
  int fd = open("/dev/urandom", O_RDONLY);
  if (fd < 0) return false;
  const bool got = read(fd, cookie.data(), cookie.size()) == 16;
  close(fd);
  if (!got) return false;
  std::string rec;
  bench_put16(rec, 0xffff);  // family "wild": any address, any display
  bench_put16(rec, 0);
  bench_put16(rec, 0);
  const std::string name = "MIT-MAGIC-COOKIE-1";
  bench_put16(rec, static_cast<unsigned>(name.size()));
  rec += name;
  bench_put16(rec, static_cast<unsigned>(cookie.size()));
  rec += cookie;
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << rec;
  return static_cast<bool>(f);
}

bool bench_start_server() {
  char templ[] = "/tmp/mimra-bench-XXXXXX";
  if (!mkdtemp(templ)) return false;
  g_dir = templ;
  const std::string auth = g_dir + "/auth";
  if (!bench_write_auth(auth)) return false;
  int fds[2];
  if (pipe(fds) != 0) return false;
  g_server = fork();
  if (g_server < 0) return false;
  if (g_server == 0) {
    setsid();
    int devnull = open("/dev/null", O_RDWR);
    dup2(devnull, 0);
    dup2(devnull, 1);
    dup2(devnull, 2);
    close(fds[0]);
    std::vector<std::string> args = {"Xvfb",     "-displayfd", std::to_string(fds[1]),
                                     "-nolisten", "tcp",       "-noreset",
                                     "-auth",    auth,         "-screen",
                                     "0",        "1280x1024x24"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execvp("Xvfb", argv.data());
    _exit(127);
  }
  close(fds[1]);
  std::string number;
  for (;;) {
    pollfd p{fds[0], POLLIN, 0};
    if (poll(&p, 1, 30000) <= 0) break;
    char c;
    if (read(fds[0], &c, 1) <= 0 || c == '\n') break;
    number.push_back(c);
  }
  close(fds[0]);
  if (number.empty()) return false;
  setenv("DISPLAY", (":" + number).c_str(), 1);
  setenv("XAUTHORITY", auth.c_str(), 1);
  for (int i = 0; i < 100; ++i) {
    if (Display* dpy = XOpenDisplay(nullptr)) {
      XCloseDisplay(dpy);
      return true;
    }
    usleep(100000);
  }
  return false;
}

void bench_stop_server() {
  if (g_server > 0) {
    kill(g_server, SIGTERM);
    waitpid(g_server, nullptr, 0);
  }
  if (!g_dir.empty()) {
    unlink((g_dir + "/auth").c_str());
    rmdir(g_dir.c_str());
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (!bench_start_server()) {
    std::fprintf(stderr, "mimra benchmarks: cannot start a private Xvfb\n");
    bench_stop_server();
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  bench_stop_server();
  return 0;
}
