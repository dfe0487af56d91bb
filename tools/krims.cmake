# mkkrims: writes PostScript resource database files for font directories.
add_executable(mkkrims ${CMAKE_CURRENT_LIST_DIR}/mkkrims.c)
target_link_libraries(mkkrims PRIVATE krims)
install(TARGETS mkkrims RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
