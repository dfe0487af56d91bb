# vgx: operators per second on simple loops, and binary object sequences
# decoded per second.
zx_bench(vgx_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/vgx_bench.cc LINK vgx_static)
