# Krims: lookup speed over a database read afresh and from memory.
zx_bench(krims_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/krims_bench.cc LINK krims_static)
