// Speed of vgx's font machinery: glyph outlines through FreeType (Type 1,
// TrueType and CFF faces), the same Type 1 glyphs run through the
// charstring interpreter, eexec decryption of a font's private part, and
// shows of a cached glyph.  Items are glyphs (or bytes for decryption).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "font/filefont.hh"
#include "font/ftface.hh"
#include "font/glyphcache.hh"
#include "font/type1.hh"
#include "font/type1_file.hh"

namespace {

using namespace vgx::font;

const char* const kTimesPfb = "/usr/share/texmf/fonts/type1/public/tex-gyre/qtmr.pfb";
const char* const kTimesOtf = "/usr/share/texmf/fonts/opentype/public/tex-gyre/texgyretermes-regular.otf";
const char* const kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Counts segments so the work cannot be optimised away.
class Counter : public PathSink {
 public:
  void MoveTo(Point p) override { sum += p.x; }
  void LineTo(Point p) override { sum += p.y; }
  void CurveTo(Point, Point, Point p) override { sum += p.x; }
  void ClosePath() override { sum += 1; }
  double sum = 0;
};

void OutlineText(benchmark::State& state, const char* file) {
  Face* face = Face::OpenFile(file);
  if (!face) {
    state.SkipWithError("font missing");
    return;
  }
  std::vector<unsigned> glyphs;
  for (char c = 'A'; c <= 'z'; c++) {
    unsigned g;
    if (face->GlyphByUnicode(static_cast<unsigned char>(c), &g)) glyphs.push_back(g);
  }
  Matrix m = face->font_matrix().Then(Matrix::Scale(12, 12));
  Counter sink;
  for (auto _ : state)
    for (unsigned g : glyphs) face->Outline(g, m, sink);
  benchmark::DoNotOptimize(sink.sum);
  state.SetItemsProcessed(state.iterations() * glyphs.size());
  Delete(face);
}

void BM_OutlineType1(benchmark::State& state) { OutlineText(state, kTimesPfb); }
void BM_OutlineTrueType(benchmark::State& state) { OutlineText(state, kDejaVu); }
void BM_OutlineCff(benchmark::State& state) { OutlineText(state, kTimesOtf); }
BENCHMARK(BM_OutlineType1);
BENCHMARK(BM_OutlineTrueType);
BENCHMARK(BM_OutlineCff);

// Every glyph of the font, run from its encrypted charstring.
void BM_CharstringInterpret(benchmark::State& state) {
  Type1File* font = Type1File::Read(kTimesPfb);
  if (!font) {
    state.SkipWithError("font missing");
    return;
  }
  std::vector<ByteView> programs;
  for (std::size_t i = 0; i < font->glyph_count(); i++) {
    ByteView cs;
    if (font->Charstring(font->glyph_name(i), &cs)) programs.push_back(cs);
  }
  Matrix m = Matrix::Scale(0.012, 0.012);
  Counter sink;
  for (auto _ : state)
    for (ByteView cs : programs) RunCharstring(*font, cs, m, &sink, nullptr);
  benchmark::DoNotOptimize(sink.sum);
  state.SetItemsProcessed(state.iterations() * programs.size());
  Delete(font);
}
BENCHMARK(BM_CharstringInterpret);

void BM_EexecDecrypt(benchmark::State& state) {
  std::vector<std::uint8_t> cipher(256 * 1024);
  for (std::size_t i = 0; i < cipher.size(); i++) cipher[i] = static_cast<std::uint8_t>(i * 131 + 7);
  for (auto _ : state) {
    Bytes plain;
    EexecDecrypt(ByteView(cipher.data(), cipher.size()), &plain);
    benchmark::DoNotOptimize(plain.data());
  }
  state.SetBytesProcessed(state.iterations() * cipher.size());
}
BENCHMARK(BM_EexecDecrypt);

// A line of text from a warm cache, as show does for a cached font: code
// to glyph, the cached device outline replayed at advancing positions.
void BM_CachedGlyphShow(benchmark::State& state) {
  FileFont* font = FileFont::Open("Times-Roman");
  if (!font) {
    state.SkipWithError("font missing");
    return;
  }
  GlyphCache cache(8 << 20);
  Matrix m = Matrix::Scale(12, -12);
  const char text[] = "The quick brown fox jumps over the lazy dog";
  Counter sink;
  std::size_t shown = 0;
  for (auto _ : state) {
    double x = 0;
    for (const char* p = text; *p; p++) {
      unsigned gid;
      if (!font->GlyphForCode(static_cast<unsigned char>(*p), &gid)) continue;
      const CachedGlyph* g = font->Glyph(gid, m, cache);
      g->path.Replay(sink, x, 100);
      x += g->advance.x;
      shown++;
    }
  }
  benchmark::DoNotOptimize(sink.sum);
  state.SetItemsProcessed(shown);
  Delete(font);
}
BENCHMARK(BM_CachedGlyphShow);

}  // namespace

BENCHMARK_MAIN();
