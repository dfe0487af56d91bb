# Painting through libvgx's interpreter, on a private Xvfb started by the
# same main as mimra's (bench/mimra_main.cc).
zx_bench(bench_vgx_paint
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/mimra_main.cc ${CMAKE_CURRENT_SOURCE_DIR}/vgx_paint.cc
  LINK vgx X11::X11)
target_compile_definitions(bench_vgx_paint PRIVATE VGX_EPS_DIR="${PROJECT_SOURCE_DIR}/tests/vgxtk/eps")
# Text at varying positions against text at one (the counter "ratio").
zx_bench(bench_vgx_text
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/mimra_main.cc ${CMAKE_CURRENT_SOURCE_DIR}/vgx_text.cc
  LINK vgx X11::X11)
