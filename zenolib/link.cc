// The library's link operation: gives a new name to an existing file and
// fails when the new name exists.  Taking the cache lock relies on that
// refusal.  On systems with hard links it is the system's link call; where
// hard links are refused (some file systems) it falls back to an exclusive
// copy, which never replaces an existing file either.
#include "ztint.hh"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace zt {

static int link_copy_exclusive(const char* existing, const char* new_name) {
  int in = open(existing, O_RDONLY);
  if (in < 0) return -1;
  int out = open(new_name, O_WRONLY | O_CREAT | O_EXCL, 0644);
  if (out < 0) {
    close(in);
    return -1;
  }
  char buf[512];
  ssize_t n;
  bool ok = true;
  while (ok && (n = read(in, buf, sizeof buf)) != 0) {
    if (n < 0) {
      ok = errno == EINTR;
      continue;
    }
    ok = write(out, buf, static_cast<size_t>(n)) == n;
  }
  close(in);
  if (close(out) != 0) ok = false;
  if (!ok) {
    unlink(new_name);
    return -1;
  }
  return 0;
}

int Link(const char* existing, const char* new_name) {
  if (::link(existing, new_name) == 0) return 0;
  if (errno == EPERM || errno == ENOSYS || errno == EOPNOTSUPP || errno == EXDEV)
    return link_copy_exclusive(existing, new_name);
  return -1;
}

}  // namespace zt
