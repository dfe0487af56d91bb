// What the graphics tests share: a context over the public interface whose
// printed text and errors are collected, optionally painting into a pixmap
// of a private server with a colorinfo worked out from the visual, or into
// a raster page in memory.
#ifndef VGX_TESTS_PAINT_TESTING_HH
#define VGX_TESTS_PAINT_TESTING_HH

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <vgx/vgx.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace vgx::test {

class Session {
 public:
  // No display: a context that paints nowhere.
  Session() { Make(nullptr, 0, nullptr, 0); }
  Session(Display* dpy, Drawable d, GC gc, int height) { Make(dpy, d, gc, height); }
  // A raster context: a page of w x h pixels in memory at res dpi.
  Session(int format, int w, int h, double res = 72) {
    ctxt_ = VGXCreateRasterContext(format, w, h, res, res, Text, Error, nullptr);
    if (ctxt_) Self().push_back({ctxt_, this});
  }
  ~Session() {
    if (ctxt_) VGXDestroyContext(ctxt_);
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Runs the program; returns what it printed.
  std::string operator()(const std::string& program) {
    text_.clear();
    VGXWritePostScript(ctxt_, program.data(), static_cast<unsigned>(program.size()));
    VGXWritePostScript(ctxt_, "\nflush\n", 7);
    VGXWaitContext(ctxt_);
    return text_;
  }
  // What was printed since the last call (by writes of the caller's own).
  std::string TakeText() {
    std::string t;
    t.swap(text_);
    return t;
  }
  // "name command" of each error since the last call, one a line.
  std::string TakeErrors() {
    std::string e;
    e.swap(errors_);
    return e;
  }
  std::string TakeWarnings() {
    std::string w;
    w.swap(warnings_);
    return w;
  }
  VGXContext ctxt() const { return ctxt_; }

 private:
  void Make(Display* dpy, Drawable d, GC gc, int height) {
    ctxt_ = XVGXCreateSimpleContext(dpy, d, gc, 0, height, Text, Error, nullptr);
    if (ctxt_) Self().push_back({ctxt_, this});
  }
  static std::vector<std::pair<VGXContext, Session*>>& Self() {
    static std::vector<std::pair<VGXContext, Session*>> v;
    return v;
  }
  static Session* Of(VGXContext c) {
    for (auto it = Self().rbegin(); it != Self().rend(); ++it)
      if (it->first == c) return it->second;
    return nullptr;
  }
  static void Text(VGXContext c, const char* p, unsigned long n) {
    if (Session* r = Of(c)) r->text_.append(p, n);
  }
  static void Error(VGXContext c, int code, unsigned long a1, unsigned long a2) {
    Session* r = Of(c);
    if (!r) return;
    if (code == VGX_ERR_PS)
      r->errors_ += std::string(reinterpret_cast<const char*>(a1)) + " " +
                    reinterpret_cast<const char*>(a2) + "\n";
    else if (code == VGX_ERR_WARNING)
      r->warnings_ += std::string(reinterpret_cast<const char*>(a1)) + "\n";
  }

  VGXContext ctxt_ = nullptr;
  std::string text_, errors_, warnings_;
};

// A colorinfo for the default visual: the channels of a TrueColor visual
// (grays through them), or else a gray ramp whose pixel is the level, 0 to
// 255, that colours reach by their luminance.
struct Colors {
  long ci[12] = {};
  explicit Colors(Visual* v) {
    auto chan = [](unsigned long mask, long* max, long* mult) {
      *mult = mask ? static_cast<long>(mask & (~mask + 1)) : 0;
      *max = mask ? static_cast<long>(mask / static_cast<unsigned long>(*mult)) : 0;
    };
    if (v->c_class == TrueColor) {
      chan(v->red_mask, &ci[3], &ci[4]);
      chan(v->green_mask, &ci[5], &ci[6]);
      chan(v->blue_mask, &ci[7], &ci[8]);
    } else {
      ci[0] = 255;
      ci[1] = 1;
    }
  }
  std::string Array() const {
    std::string s = "[";
    for (long x : ci) s += " " + std::to_string(x);
    return s + " ]";
  }
  // The pixel an RGB colour paints, as the colorinfo rule gives it.
  unsigned long Pixel(double r, double g, double b) const {
    if (ci[3] == 0) return static_cast<unsigned long>(std::lround((0.3 * r + 0.59 * g + 0.11 * b) * ci[0]) * ci[1]);
    return static_cast<unsigned long>(std::lround(r * ci[3]) * ci[4] + std::lround(g * ci[5]) * ci[6] +
                                      std::lround(b * ci[7]) * ci[8]);
  }
  unsigned long Gray(double g) const { return Pixel(g, g, g); }
};

}  // namespace vgx::test

#endif  // VGX_TESTS_PAINT_TESTING_HH
