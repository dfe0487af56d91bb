# vgx-run: runs PostScript files in a vgx context and prints what they print.
add_executable(vgx-run ${CMAKE_CURRENT_LIST_DIR}/vgx-run.c)
target_link_libraries(vgx-run PRIVATE vgx)
install(TARGETS vgx-run RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# vgx-render: renders a PostScript or EPS file into a PNG (or a window).
add_executable(vgx-render ${CMAKE_CURRENT_LIST_DIR}/vgx-render.c)
target_link_libraries(vgx-render PRIVATE vgx zx_png X11::X11 m)
install(TARGETS vgx-render RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
