// The toolkit's own work per call, over the recording stand-in for
// libvgx.so.1 (whose log is emptied now and then): sending the largest
// context procedure, a user path of a thousand points, and scanning a long
// file whose bounding box is given at its end.
#include <benchmark/benchmark.h>

#include <vgxtk/vgxtk.h>

#include <cstdio>
#include <string>
#include <vector>

#include "XVGXpreview.hh"
#include "vgx_stub.hh"

namespace {

void TrimLog(benchmark::State& state) {
  if ((state.iterations() & 1023) == 0) vgxstub::Calls().clear();
}

void BM_SendContextParameters(benchmark::State& state) {
  VGXContext ctxt = vgxstub::MakeContext(nullptr);
  int k = 0;
  for (auto _ : state) {
    ++k;
    _VGXSSetContextParameters(ctxt, k, k + 1, 100, 32, 0, 5, 36, 5, 6, 5, 1, 0, 255, 1, True,
                              True, k & 1, !(k & 1));
    TrimLog(state);
  }
  vgxstub::Calls().clear();
}
BENCHMARK(BM_SendContextParameters);

void BM_UserPath(benchmark::State& state) {
  VGXContext ctxt = vgxstub::MakeContext(nullptr);
  const int points = static_cast<int>(state.range(0));
  std::vector<float> coords(static_cast<size_t>(points) * 2);
  for (size_t i = 0; i < coords.size(); ++i) coords[i] = static_cast<float>(i % 97);
  std::vector<char> ops(static_cast<size_t>(points), 3);
  ops[0] = 1;
  const float bbox[4] = {0, 0, 100, 100};
  for (auto _ : state) {
    VGXDoUserPath(ctxt, coords.data(), points * 2, 176, ops.data(), points, bbox, 179);
    TrimLog(state);
  }
  vgxstub::Calls().clear();
}
BENCHMARK(BM_UserPath)->Arg(10)->Arg(1000);

void BM_ScanBoundingBoxAtEnd(benchmark::State& state) {
  std::FILE* f = std::tmpfile();
  std::fputs("%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: (atend)\n%%EndComments\n", f);
  for (int i = 0; i < 20000; ++i) std::fputs("0 0 moveto 100 100 lineto stroke % a line\n", f);
  std::fputs("%%Trailer\n%%BoundingBox: 0 0 612 792\n", f);
  for (auto _ : state) {
    std::rewind(f);
    XRectangle box;
    benchmark::DoNotOptimize(vgxtk::ScanBoundingBox(f, &box));
  }
  std::fclose(f);
}
BENCHMARK(BM_ScanBoundingBoxAtEnd);

}  // namespace

BENCHMARK_MAIN();
