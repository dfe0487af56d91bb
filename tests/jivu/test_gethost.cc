// The host name matches the system's node name when it fits, and is empty
// when it does not; the last byte of the room is NUL either way, and the
// buffer is never written past maxlen bytes (exactly sized heap buffers, so
// the sanitizer build would see it).
#include "harness.hh"

#include <gtest/gtest.h>

#include <jivu/jivu.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/utsname.h>

namespace {

TEST(JivGetHostname, FitsOrIsEmptyNeverOverruns) {
  struct utsname u;
  ASSERT_EQ(uname(&u), 0);
  const std::string name = u.nodename;
  ASSERT_FALSE(name.empty());
  const int len = static_cast<int>(name.size());

  struct Case {
    int maxlen;
    std::string want;
    bool written;
  };
  const Case cases[] = {
      {256, name, true}, {len + 1, name, true}, {len, "", true},
      {1, "", true},     {0, "", false},        {-1, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "maxlen " << c.maxlen);
    const std::size_t room = c.maxlen > 0 ? static_cast<std::size_t>(c.maxlen) : 1;
    char* buf = static_cast<char*>(std::malloc(room));
    std::memset(buf, '#', room);
    EXPECT_EQ(JivGetHostname(buf, c.maxlen), static_cast<int>(c.want.size()));
    if (c.written) {
      EXPECT_EQ(std::string(buf), c.want);
      EXPECT_EQ(buf[c.maxlen - 1], '\0');
    } else
      EXPECT_EQ(buf[0], '#');
    std::free(buf);
  }
}

}  // namespace
