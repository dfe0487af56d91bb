// Contexts on different threads: each thread makes its own context and
// runs programs that use what the process shares (names, user names, font
// lookup and FreeType faces, the library's counters).  Run under
// ThreadSanitizer as well (a build with -fsanitize=thread).
#include <gtest/gtest.h>
#include <vgx/vgx.h>

#include <string>
#include <thread>
#include <vector>

#include "harness.hh"

namespace {

// What the context of this thread printed (the test helpers' Session keeps
// a table of its own that is not for threads).
thread_local std::string printed_here;
void TextHere(VGXContext, const char* p, unsigned long n) { printed_here.append(p, n); }

TEST(VgxThreads, ContextsOnDifferentThreadsRunTogether) {
  zx::test::Bounded b = zx::test::RunBounded([] {
    constexpr int kThreads = 4;
    std::vector<std::string> printed(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([t, &printed] {
        VGXContext c = XVGXCreateSimpleContext(nullptr, 0, nullptr, 0, 0, TextHere, nullptr, nullptr);
        const std::string me = std::to_string(t);
        // New names of each thread's own and shared ones, a font through
        // the resource lookup and FreeType, and the counters of the library.
        const std::string program = "0 1 2000 { (n" + me + "-) 8 string cvs dup length 3 add string dup 0 (n" + me +
                       "-) putinterval pop cvn pop } for "
                       "/Times-Roman findfont 12 scalefont setfont (W) stringwidth pop 0 gt = "
                       "/Courier findfont 10 scalefont setfont (x) stringwidth pop round cvi 6 eq = "
                       "<< /a 1 /b 2 >> length = rand pop flush\n";
        VGXWritePostScript(c, program.data(), static_cast<unsigned>(program.size()));
        VGXWaitContext(c);
        printed[t] = printed_here;
        const char* names[] = {"vgxThreadName"};
        int index = -1;
        int* out[] = {&index};
        VGXMapNames(c, 1, names, out);
        if (index < 0) printed[t] += "no user name";
        VGXNewUserObjectIndex();
        VGXGenerateExtensionRecID();
        VGXDestroyContext(c);
      });
    for (std::thread& th : threads) th.join();
    int bad = 0;
    for (int t = 0; t < kThreads; ++t)
      if (printed[t] != "true\ntrue\n2\n") {
        std::fprintf(stderr, "thread %d printed \"%s\"\n", t, printed[t].c_str());
        bad = 1;
      }
    return bad;
  }, 1024, 120);
  EXPECT_TRUE(b.ok()) << zx::test::Describe(b);
}

}  // namespace
