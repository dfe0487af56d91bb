# vgxtk: the cost of sending a procedure (a prebuilt sequence with its
# arguments patched in), of a user path, and of the bounding-box scan.  The
# toolkit runs over the recording stand-in for libvgx.so.1, so what is timed
# is the toolkit's own work.
if(TARGET vgx_stub)
  zx_bench(vgxtk_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/vgxtk_bench.cc LINK vgxtk_static vgx_stub)
endif()
