// A PostScript or EPS file of the test corpus (tests/vgxtk/eps) as the
// painting benchmarks run it: its text, its bounding box (the last
// %%BoundingBox line, else a letter page), and the prologue that runs a page
// of it again at a resolution.
#ifndef ZX_BENCH_VGX_DOCUMENT_HH
#define ZX_BENCH_VGX_DOCUMENT_HH

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace zx_bench {

struct Document {
  std::string text;
  double box[4] = {0, 0, 612, 792};
  explicit Document(const char* name) {
    std::ifstream f(std::string(VGX_EPS_DIR) + "/" + name, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    text = ss.str();
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line))
      if (line.rfind("%%BoundingBox:", 0) == 0) {
        double b[4];
        if (std::sscanf(line.c_str() + 14, "%lf %lf %lf %lf", &b[0], &b[1], &b[2], &b[3]) == 4)
          for (int i = 0; i < 4; ++i) box[i] = b[i];
      }
  }
  int Width(double dpi) const { return static_cast<int>((box[2] - box[0]) * dpi / 72 + 0.999); }
  int Height(double dpi) const { return static_cast<int>((box[3] - box[1]) * dpi / 72 + 0.999); }
  // What runs the page again: the state afresh, the box's corner at the
  // page's.
  std::string Prologue(double dpi) const {
    return "clear cleardictstack erasepage initgraphics " + std::to_string(dpi / 72) + " dup scale " +
           std::to_string(-box[0]) + " " + std::to_string(-box[1]) + " translate\n";
  }
};

}  // namespace zx_bench

#endif  // ZX_BENCH_VGX_DOCUMENT_HH
