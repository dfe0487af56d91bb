# The raster device through libvgx's public interface; the comparison with
# an earlier build paints that build's way, through a private Xvfb started
# by the same main as mimra's (bench/mimra_main.cc).
zx_bench(bench_vgx_raster
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/mimra_main.cc ${CMAKE_CURRENT_SOURCE_DIR}/vgx_raster.cc
  LINK vgx X11::X11 ${CMAKE_DL_LIBS})
target_compile_definitions(bench_vgx_raster PRIVATE VGX_EPS_DIR="${PROJECT_SOURCE_DIR}/tests/vgxtk/eps")
