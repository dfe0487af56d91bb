// Small helpers shared by the toolkit's tests, over the stand-in and over
// the real libvgx.so.1 alike: a temporary file of given text, the embedded
// file functions in the form XVGXSetFileFunctions takes, and one pixel read
// back from a drawable.
#ifndef VGXTK_TESTS_VGXTK_FILES_HH
#define VGXTK_TESTS_VGXTK_FILES_HH

#include <vgxtk/vgxtk.h>

#include <cstdio>
#include <string>

#include "dos_eps.hh"

namespace vgxtk_test {

// A temporary file holding the given text, rewound.
class TextFile {
 public:
  explicit TextFile(const std::string& text) : f_(std::tmpfile()) {
    std::fwrite(text.data(), 1, text.size(), f_);
    std::rewind(f_);
  }
  ~TextFile() { std::fclose(f_); }
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;
  operator FILE*() const { return f_; }

 private:
  FILE* f_;
};

inline void EmbeddedRewind(FILE* f, void* state) {
  XVGXEmbeddedEPSFRewindFunc(f, static_cast<EmbeddedFileState*>(state));
}
inline char* EmbeddedGets(char* buf, int size, FILE* f, void* state) {
  return XVGXEmbeddedGetsFunc(buf, size, f, static_cast<EmbeddedFileState*>(state));
}

inline unsigned long Pixel(Display* d, Drawable p, int x, int y) {
  XImage* img = XGetImage(d, p, x, y, 1, 1, AllPlanes, ZPixmap);
  unsigned long v = XGetPixel(img, 0, 0);
  XDestroyImage(img);
  return v;
}

}  // namespace vgxtk_test

#endif  // VGXTK_TESTS_VGXTK_FILES_HH
