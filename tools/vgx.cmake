# vgx-run: runs PostScript files in a vgx context and prints what they print.
add_executable(vgx-run ${CMAKE_CURRENT_LIST_DIR}/vgx-run.c)
target_link_libraries(vgx-run PRIVATE vgx)
install(TARGETS vgx-run RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
