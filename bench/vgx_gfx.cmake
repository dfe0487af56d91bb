# The imaging core's benchmarks run on a private Xvfb, started by the same
# main as mimra's (bench/mimra_main.cc), and link the object library.
zx_bench(bench_vgx_gfx
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/mimra_main.cc ${CMAKE_CURRENT_SOURCE_DIR}/vgx_gfx.cc
  LINK vgx_gfx vgx_stream X11::X11)
