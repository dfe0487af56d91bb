// Starts and stops the private X server that the X tests run against.
//
//   xvfb-fixture start <state-file> [Xvfb options...]
//   xvfb-fixture stop <state-file>
//
// "start" writes a fresh authority file holding one random cookie that
// matches any display, lets Xvfb pick a free display number (-displayfd),
// waits until a client can connect, and records DISPLAY, XAUTHORITY and the
// server's process id in the state file, which the test main reads.  The
// server never listens on TCP and never resets, and its output goes to a log
// beside the state file, so ctest does not wait on it.  "stop" ends it.
#include <X11/Xlib.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

void fixture_put16(std::string& out, unsigned v) {
  out.push_back(static_cast<char>((v >> 8) & 0xff));
  out.push_back(static_cast<char>(v & 0xff));
}

void fixture_put_field(std::string& out, const std::string& s) {
  fixture_put16(out, static_cast<unsigned>(s.size()));
  out += s;
}

bool fixture_write_auth(const std::string& path) {
  std::string cookie(16, '\0');
  int fd = open("/dev/urandom", O_RDONLY);
  if (fd < 0 || read(fd, cookie.data(), cookie.size()) != 16) return false;
  close(fd);
  // One entry of family "wild" with no address and no display number: it
  // matches whatever display number the server picks.
  std::string rec;
  fixture_put16(rec, 0xffff);
  fixture_put_field(rec, "");
  fixture_put_field(rec, "");
  fixture_put_field(rec, "MIT-MAGIC-COOKIE-1");
  fixture_put_field(rec, cookie);
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << rec;
  return static_cast<bool>(f);
}

bool fixture_alive(pid_t pid) {
  if (kill(pid, 0) != 0) return false;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  size_t close_paren = line.rfind(')');
  if (close_paren != std::string::npos && close_paren + 2 < line.size())
    return line[close_paren + 2] != 'Z';
  return true;
}

int fixture_start(const std::string& state, int argc, char** argv) {
  const std::string auth = state + ".auth";
  const std::string log = state + ".log";
  if (!fixture_write_auth(auth)) {
    std::fprintf(stderr, "xvfb-fixture: cannot write %s\n", auth.c_str());
    return 1;
  }
  int fds[2];
  if (pipe(fds) != 0) return 1;
  pid_t pid = fork();
  if (pid < 0) return 1;
  if (pid == 0) {
    setsid();
    int devnull = open("/dev/null", O_RDONLY);
    dup2(devnull, 0);
    int logfd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(logfd, 1);
    dup2(logfd, 2);
    close(fds[0]);
    std::vector<std::string> args = {"Xvfb", "-displayfd", std::to_string(fds[1]),
                                      "-nolisten", "tcp", "-noreset", "-auth", auth};
    bool has_screen = false;
    for (int i = 0; i < argc; ++i) {
      if (std::strcmp(argv[i], "-screen") == 0) has_screen = true;
      args.push_back(argv[i]);
    }
    if (!has_screen) {
      args.insert(args.end(), {"-screen", "0", "1280x1024x24"});
    }
    std::vector<char*> cargs;
    for (auto& a : args) cargs.push_back(a.data());
    cargs.push_back(nullptr);
    execvp("Xvfb", cargs.data());
    std::perror("xvfb-fixture: exec Xvfb");
    _exit(127);
  }
  close(fds[1]);
  std::string number;
  for (;;) {
    pollfd p{fds[0], POLLIN, 0};
    if (poll(&p, 1, 30000) <= 0) break;
    char c;
    ssize_t n = read(fds[0], &c, 1);
    if (n <= 0 || c == '\n') break;
    number.push_back(c);
  }
  close(fds[0]);
  if (number.empty()) {
    std::fprintf(stderr, "xvfb-fixture: Xvfb did not start; see %s\n", log.c_str());
    kill(pid, SIGKILL);
    return 1;
  }
  const std::string display = ":" + number;
  setenv("XAUTHORITY", auth.c_str(), 1);
  Display* dpy = nullptr;
  for (int i = 0; i < 100 && !dpy; ++i) {
    dpy = XOpenDisplay(display.c_str());
    if (!dpy) usleep(100000);
  }
  if (!dpy) {
    std::fprintf(stderr, "xvfb-fixture: cannot connect to %s\n", display.c_str());
    kill(pid, SIGTERM);
    return 1;
  }
  XCloseDisplay(dpy);
  std::ofstream out(state, std::ios::trunc);
  out << "DISPLAY=" << display << "\nXAUTHORITY=" << auth << "\nPID=" << pid << "\n";
  std::printf("Xvfb %s (pid %d) started\n", display.c_str(), static_cast<int>(pid));
  return out ? 0 : 1;
}

int fixture_stop(const std::string& state) {
  std::ifstream in(state);
  std::string line;
  pid_t pid = 0;
  while (std::getline(in, line))
    if (line.rfind("PID=", 0) == 0) pid = static_cast<pid_t>(std::atoi(line.c_str() + 4));
  if (pid > 0) {
    kill(pid, SIGTERM);
    for (int i = 0; i < 100 && fixture_alive(pid); ++i) usleep(50000);
    if (fixture_alive(pid)) kill(pid, SIGKILL);
  }
  unlink(state.c_str());
  unlink((state + ".auth").c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && std::strcmp(argv[1], "start") == 0)
    return fixture_start(argv[2], argc - 3, argv + 3);
  if (argc == 3 && std::strcmp(argv[1], "stop") == 0) return fixture_stop(argv[2]);
  std::fprintf(stderr, "usage: xvfb-fixture start <state-file> [Xvfb options]\n"
                       "       xvfb-fixture stop <state-file>\n");
  return 2;
}
