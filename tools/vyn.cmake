# Vyn's tool: vyn-demo draws a specimen sheet of the fonts zenolib finds
# into a PNG file.
add_executable(vyn-demo ${CMAKE_CURRENT_LIST_DIR}/vyn-demo.c)
target_link_libraries(vyn-demo PRIVATE vyn zenolib zx_png X11::X11 X11::Xrender)
install(TARGETS vyn-demo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
