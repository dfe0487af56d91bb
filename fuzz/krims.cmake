# Krims: the resource database parser, driven through the public calls.
zx_fuzzer(krims_parse SOURCES ${CMAKE_CURRENT_LIST_DIR}/krims_parse.cc LINK krims_static)
