# vgx: operators per second on simple loops, and binary object sequences
# decoded per second.
zx_bench(vgx_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/vgx_bench.cc LINK vgx_static)
# vgx: each sample file rendered into a pixmap on a private Xvfb at 72 and
# 300 dpi, through the public interface.
zx_bench(bench_vgx_eps
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/mimra_main.cc ${CMAKE_CURRENT_LIST_DIR}/vgx_eps.cc
  LINK vgx X11::X11)
target_compile_definitions(bench_vgx_eps PRIVATE ZX_EPS_DIR="${PROJECT_SOURCE_DIR}/tests/vgxtk/eps")
