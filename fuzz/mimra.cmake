# mimra: the cutting of RECORD replies into elements, on arbitrary replies.
zx_fuzzer(mimra_cut SOURCES ${CMAKE_CURRENT_LIST_DIR}/mimra_cut.cc LINK mimra_static)
