# zenolib's benchmarks link the static library to reach internal functions.
zx_bench(bench_ztcharset SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/zenolib/bench_ztcharset.cc LINK zenolib_static)
zx_bench(bench_ztcfg SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/zenolib_config.cc LINK zenolib_static)
zx_bench(bench_ztsubst SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/zenolib_subst.cc LINK zenolib_static)
zx_bench(bench_ztmatch SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/zenolib_match.cc LINK zenolib_static)
zx_bench(bench_ztcache SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/zenolib_cache.cc LINK zenolib_static)
zx_bench(bench_ztinit SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/zenolib_init.cc LINK zenolib_static)
target_compile_definitions(bench_ztinit PRIVATE ZT_SHIPPED_CONFIG="${PROJECT_SOURCE_DIR}/zenolib/fonts.conf")
zx_bench(bench_ztname SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/zenolib_name.cc LINK zenolib_static)
