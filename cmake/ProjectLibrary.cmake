# zx_library(<name> SOVERSION <n> SOURCES <files...>
#            [LINK <targets...>] [PC_REQUIRES <pkg-config modules...>]
#            [DESCRIPTION <text>])
#
# Builds <name> twice from one set of objects: the shared library
# lib<name>.so.<n> that programs link, whose exported names are exactly those
# marked in the public header (everything else has hidden visibility), and the
# static library <name>_static that the tests link to reach internal
# functions.  Installs both the shared library and include/<name>/, and writes
# a pkg-config file.  The exported names are listed in <dir>/exports.txt, which
# a test compares with the shared library's dynamic symbol table.
function(zx_library name)
  cmake_parse_arguments(ARG "" "SOVERSION;DESCRIPTION" "SOURCES;LINK;PC_REQUIRES" ${ARGN})
  add_library(${name}_objects OBJECT ${ARG_SOURCES})
  target_include_directories(${name}_objects
    PUBLIC $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>
    PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${name}_objects PUBLIC ${ARG_LINK})

  add_library(${name} SHARED $<TARGET_OBJECTS:${name}_objects>)
  set_target_properties(${name} PROPERTIES
    VERSION ${ARG_SOVERSION}.0.0 SOVERSION ${ARG_SOVERSION})
  target_include_directories(${name} PUBLIC
    $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>
    $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
  target_link_libraries(${name} PRIVATE ${ARG_LINK})
  target_link_options(${name} PRIVATE -Wl,--as-needed)
  # clang links the sanitizer runtimes into executables only, so the
  # instrumented shared libraries of a fuzzing build keep those references
  # open.
  if(NOT ZX_BUILD_FUZZERS)
    target_link_options(${name} PRIVATE -Wl,--no-undefined)
  endif()

  add_library(${name}_static STATIC $<TARGET_OBJECTS:${name}_objects>)
  target_include_directories(${name}_static PUBLIC
    ${PROJECT_SOURCE_DIR}/include ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${name}_static PUBLIC ${ARG_LINK})

  install(TARGETS ${name} LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/${name}
          DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

  string(JOIN " " ZX_PC_REQUIRES ${ARG_PC_REQUIRES})
  set(ZX_PC_NAME ${name})
  set(ZX_PC_DESCRIPTION "${ARG_DESCRIPTION}")
  set(ZX_PC_VERSION ${PROJECT_VERSION})
  configure_file(${PROJECT_SOURCE_DIR}/cmake/library.pc.in
                 ${PROJECT_BINARY_DIR}/pkgconfig/${name}.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/pkgconfig/${name}.pc
          DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

  set_property(GLOBAL APPEND PROPERTY ZX_LIBRARY_TARGETS ${name})
endfunction()
