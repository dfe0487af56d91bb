# zenolib: text readers driven through the public calls.
zx_fuzzer(zt_charset_fuzzer SOURCES ${CMAKE_CURRENT_LIST_DIR}/zt_charset_fuzzer.cc LINK zenolib_static)
zx_fuzzer(zt_name_fuzzer SOURCES ${CMAKE_CURRENT_LIST_DIR}/zt_name_fuzzer.cc LINK zenolib_static)
zx_fuzzer(zt_cache_fuzzer SOURCES ${CMAKE_CURRENT_LIST_DIR}/zt_cache_fuzzer.cc LINK zenolib_static)
zx_fuzzer(zt_query_fuzzer SOURCES ${CMAKE_CURRENT_LIST_DIR}/zt_query_fuzzer.cc LINK zenolib_static)
zx_fuzzer(zt_config_fuzzer SOURCES ${CMAKE_CURRENT_LIST_DIR}/zt_config_fuzzer.cc LINK zenolib_static)
zx_fuzzer(zt_subst_fuzzer SOURCES ${CMAKE_CURRENT_LIST_DIR}/zt_subst_fuzzer.cc LINK zenolib_static)
