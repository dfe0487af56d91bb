add_executable(zt-demo zt-demo.c)
target_link_libraries(zt-demo PRIVATE zenolib)
install(TARGETS zt-demo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
