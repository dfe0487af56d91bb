# vgx: the scanner and binary decoder on arbitrary bytes, and whole programs
# with a bound on the operators each input may run.
zx_fuzzer(vgx_scan SOURCES ${CMAKE_CURRENT_LIST_DIR}/vgx_scan.cc LINK vgx_static)
zx_fuzzer(vgx_program SOURCES ${CMAKE_CURRENT_LIST_DIR}/vgx_program.cc LINK vgx_static)
