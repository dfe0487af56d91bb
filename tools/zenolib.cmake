# zenolib's command-line tools: small programs over the public interface.
#   zt-list   the installed fonts that match a pattern
#   zt-match  the font a request gets, or every font in order of closeness
#   zt-query  what the library makes of font files
#   zt-cache  writes the fonts.cache files of font directories
#   zt-demo   a short tour of patterns and character sets (not installed)
foreach(tool zt-list zt-match zt-query zt-cache zt-demo)
  add_executable(${tool} ${CMAKE_CURRENT_LIST_DIR}/${tool}.c)
  target_link_libraries(${tool} PRIVATE zenolib)
  if(NOT tool STREQUAL "zt-demo")
    install(TARGETS ${tool} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()
