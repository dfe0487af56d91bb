# vgxtk's tool: vgxtk-preview renders an EPS file to a PNG file (or a
# window) through the toolkit (and asks libvgx to anti-alias with -a).
add_executable(vgxtk-preview ${CMAKE_CURRENT_LIST_DIR}/vgxtk-preview.c)
target_link_libraries(vgxtk-preview PRIVATE vgxtk vgx zx_png X11::X11)
install(TARGETS vgxtk-preview RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
