# Vyn's benchmarks link the static library to reach the glyph loader, and
# share mimra's main, which starts a private Xvfb for the run.
zx_bench(bench_vyn
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/mimra_main.cc
          ${CMAKE_CURRENT_SOURCE_DIR}/vyn_glyphs.cc
          ${CMAKE_CURRENT_SOURCE_DIR}/vyn_draw.cc
  LINK vyn_static X11::X11 PkgConfig::FREETYPE)
