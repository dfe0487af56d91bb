// Host name: the runtime library's host-name call, made safe for any room
// the caller gives.  The last byte of the room is always NUL, so the
// buffer holds a terminated string whatever the system call left in it.
// A name that does not fit is reported as no name rather than cut short,
// because a truncated host name names some other host.
#include "jivint.hh"

#include <cstring>
#include <unistd.h>

extern "C" int JivGetHostname(char* buf, int maxlen) {
  if (maxlen < 1) return 0;
  buf[0] = '\0';
  const std::size_t room = static_cast<std::size_t>(maxlen);
  const bool ok = gethostname(buf, room) == 0;
  buf[room - 1] = '\0';
  if (!ok) {
    buf[0] = '\0';
    return 0;
  }
  return static_cast<int>(std::strlen(buf));
}
