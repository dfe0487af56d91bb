# mimra's benchmarks start their own private Xvfb (bench/mimra_main.cc) and
# link the static library to reach the reply-cutting routine.
zx_bench(bench_mimra
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/mimra_main.cc
          ${CMAKE_CURRENT_SOURCE_DIR}/mimra_xtest.cc
          ${CMAKE_CURRENT_SOURCE_DIR}/mimra_record.cc
  LINK mimra_static X11::X11)
