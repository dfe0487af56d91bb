// A DOS EPS file of the tests' own making, for the toolkit's tests over the
// stand-in, over the real libvgx.so.1 and through vgxtk-preview.
#ifndef VGXTK_TESTS_DOS_EPS_HH
#define VGXTK_TESTS_DOS_EPS_HH

#include <cstddef>
#include <string>

namespace vgxtk_test {

// A DOS EPS file as page-layout programs write it: the 30-byte header
// (magic, then offset and length of each section, little-endian), the
// PostScript section, then a TIFF preview (here any bytes given).
inline std::string DosEps(const std::string& ps, const std::string& tiff) {
  std::string h(30, '\0');
  auto put32 = [&](size_t at, size_t v) {
    for (int i = 0; i < 4; ++i) h[at + i] = static_cast<char>((v >> (8 * i)) & 0xff);
  };
  put32(0, 0xC6D3D0C5u);
  put32(4, 30);
  put32(8, ps.size());
  put32(20, 30 + ps.size());
  put32(24, tiff.size());
  h[28] = h[29] = static_cast<char>(0xff);
  return h + ps + tiff;
}

// The tail of a TIFF preview with text in it that must not be read as the
// file's: a box and PostScript.
inline std::string TiffWithText() {
  static const char text[] = "II*\0\x08\0\0\0\xff\xfe\n%%BoundingBox: 0 0 999 999\n0 0 999 999 rectfill\n";
  return std::string(text, sizeof text - 1);
}

}  // namespace vgxtk_test

#endif  // VGXTK_TESTS_DOS_EPS_HH
