// Shared helpers of vgx's tests: a context with no display whose output
// and errors are captured.
#ifndef VGX_TESTS_VGX_TEST_HH
#define VGX_TESTS_VGX_TEST_HH

#include <map>
#include <string>
#include <vector>

#include "vgx/vgx.h"

namespace vgxtest {

// What the callbacks of a context saw, by context.
struct Seen {
  std::string text;
  std::vector<std::string> errors;  // "name command" for PostScript errors, "#code" for others
  std::vector<int> statuses;
};
inline std::map<VGXContext, Seen>& All() {
  static std::map<VGXContext, Seen> m;
  return m;
}
inline void Text(VGXContext c, const char* buf, unsigned long n) { All()[c].text.append(buf, n); }
inline void Errors(VGXContext c, int code, unsigned long a1, unsigned long a2) {
  if (code == VGX_ERR_PS)
    All()[c].errors.push_back(std::string(reinterpret_cast<const char*>(a1)) + " " +
                              reinterpret_cast<const char*>(a2));
  else
    All()[c].errors.push_back("#" + std::to_string(code));
}
inline void StatusOf(VGXContext c, int s) { All()[c].statuses.push_back(s); }

// A context without a display, its callbacks recording into All().
class Ctx {
 public:
  Ctx() : c_(XVGXCreateSimpleContext(nullptr, 0, nullptr, 0, 0, Text, Errors, nullptr)) {}
  ~Ctx() {
    if (c_) {
      All().erase(c_);
      VGXDestroyContext(c_);
    }
  }
  Ctx(const Ctx&) = delete;
  Ctx& operator=(const Ctx&) = delete;
  operator VGXContext() const { return c_; }
  void Write(const std::string& s) {
    VGXWritePostScript(c_, s.data(), static_cast<unsigned>(s.size()));
  }
  // Writes and returns what was printed since the last call.
  std::string Run(const std::string& s) {
    Write(s);
    VGXFlushContext(c_);
    std::string t = All()[c_].text;
    All()[c_].text.clear();
    return t;
  }
  Seen& seen() { return All()[c_]; }

 private:
  VGXContext c_;
};

}  // namespace vgxtest

#endif  // VGX_TESTS_VGX_TEST_HH
