# zx_library(<name> SOVERSION <n> SOURCES <files...>
#            [LINK <targets...>] [PC_REQUIRES <pkg-config modules...>]
#            [DESCRIPTION <text>])
#
# Builds <name> twice from one set of objects: the shared library
# lib<name>.so.<n> that programs link, whose exported names are exactly those
# marked in the public header (everything else has hidden visibility), and the
# static library <name>_static that the tests link to reach internal
# functions.  The exported names are listed in <dir>/exports.txt, which a test
# compares with the shared library's dynamic symbol table.
#
# Every library takes in the project's internal support library
# (zx_support, in support/): privately, so its hidden objects land in the
# shared library without being exported or installed, and through the
# static library for the tests, which reach the libraries' internals.
#
# Installs, every path below the prefix given at install time:
#   lib/lib<name>.so*, include/<name>/
#   lib/pkgconfig/<name>.pc     relocatable: its prefix is found from where
#                               the file lies
#   lib/cmake/<name>/           find_package(<name> CONFIG) gives <name>::<name>
#   share/man/man3/<name>.3     when man/man3/<name>.3 exists
#
# PC_REQUIRES names the pkg-config modules the library builds on.  A module
# whose headers the public header includes goes to Requires (a program that
# includes the header needs its flags) and becomes a dependency of the CMake
# target; the others go to Requires.private.
include(CMakePackageConfigHelpers)

# How a pkg-config module shows in a public header, and what find_package
# gives for it: module, regular expression over the included names, package,
# imported target, separated by spaces; a fifth field names the target that
# gives the module's flags inside this build when the system's default
# include path does not find its headers.  The project's own libraries (those
# of ZX_LIBRARIES) show as <module>/... and come from
# find_package(<module> CONFIG) as <module>::<module>; any other module is
# written into the pkg-config file only.
set(ZX_PC_MODULES
  "x11 ^X11/[^/]+$ X11 X11::X11"
  "xext ^X11/extensions/(Xext|extutil)\\.h$ X11 X11::Xext"
  "xrender ^X11/extensions/(Xrender|render)\\.h$ X11 X11::Xrender"
  "freetype2 ^(ft2build\\.h|freetype/.*)$ Freetype Freetype::Freetype PkgConfig::FREETYPE"
  "expat ^expat\\.h$ EXPAT EXPAT::EXPAT"
  "zlib ^zlib\\.h$ ZLIB ZLIB::ZLIB"
  "libjpeg ^jpeglib\\.h$ JPEG JPEG::JPEG"
  "libpng ^png\\.h$ PNG PNG::PNG")

# zx_module_info(<module> <regex-var> <package-var> <target-var>
#                [<build-target-var>]): the package and targets are empty for
# a module that CMake cannot find or that needs no flags in the build.
function(zx_module_info module regex_var package_var target_var)
  set(regex "^${module}/")
  set(package "")
  set(target "")
  set(build_target "")
  if(module IN_LIST ZX_LIBRARIES)
    set(package "${module} CONFIG")
    set(target "${module}::${module}")
  endif()
  foreach(entry IN LISTS ZX_PC_MODULES)
    string(REPLACE " " ";" fields "${entry}")
    list(GET fields 0 m)
    if(m STREQUAL module)
      list(GET fields 1 regex)
      list(GET fields 2 package)
      list(GET fields 3 target)
      list(LENGTH fields nfields)
      if(nfields GREATER 4)
        list(GET fields 4 build_target)
      endif()
    endif()
  endforeach()
  set(${regex_var} "${regex}" PARENT_SCOPE)
  set(${package_var} "${package}" PARENT_SCOPE)
  set(${target_var} "${target}" PARENT_SCOPE)
  if(ARGC GREATER 4)
    set(${ARGV4} "${build_target}" PARENT_SCOPE)
  endif()
endfunction()

# A directory as a pkg-config variable value: below ${prefix} unless it was
# configured as an absolute path.
function(zx_pc_dir dir out_var)
  if(IS_ABSOLUTE "${dir}")
    set(${out_var} "${dir}" PARENT_SCOPE)
  else()
    set(${out_var} "\${prefix}/${dir}" PARENT_SCOPE)
  endif()
endfunction()

function(zx_library name)
  cmake_parse_arguments(ARG "" "SOVERSION;DESCRIPTION" "SOURCES;LINK;PC_REQUIRES" ${ARGN})
  add_library(${name}_objects OBJECT ${ARG_SOURCES})
  target_include_directories(${name}_objects
    PUBLIC $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>
    PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${name}_objects PUBLIC ${ARG_LINK} PRIVATE zx_support)

  add_library(${name} SHARED $<TARGET_OBJECTS:${name}_objects>)
  set_target_properties(${name} PROPERTIES
    VERSION ${ARG_SOVERSION}.0.0 SOVERSION ${ARG_SOVERSION})
  target_include_directories(${name} PUBLIC
    $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>
    $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
  target_link_libraries(${name} PRIVATE ${ARG_LINK} zx_support)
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
  target_link_libraries(${name}_static PUBLIC ${ARG_LINK} zx_support)

  # Which required modules the public header exposes.
  set(included "")
  file(GLOB headers ${PROJECT_SOURCE_DIR}/include/${name}/*.h)
  foreach(header IN LISTS headers)
    file(STRINGS ${header} lines REGEX "^[ \t]*#[ \t]*include[ \t]*<")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*<([^>]+)>.*" "\\1" inc "${line}")
      list(APPEND included "${inc}")
    endforeach()
  endforeach()
  set(pc_public "")
  set(pc_private "")
  set(packages "")
  foreach(module IN LISTS ARG_PC_REQUIRES)
    zx_module_info(${module} regex package target build_target)
    # A project library that this build does not make is not installed
    # either, so nothing may ask for it.
    if(module IN_LIST ZX_LIBRARIES AND NOT TARGET ${module})
      continue()
    endif()
    set(exposed FALSE)
    foreach(inc IN LISTS included)
      if(inc MATCHES "${regex}")
        set(exposed TRUE)
      endif()
    endforeach()
    if(exposed)
      list(APPEND pc_public ${module})
      if(package)
        list(APPEND packages "${package}")
        target_link_libraries(${name} INTERFACE $<INSTALL_INTERFACE:${target}>)
      endif()
      if(build_target)
        target_link_libraries(${name} INTERFACE $<BUILD_INTERFACE:${build_target}>)
      endif()
    else()
      list(APPEND pc_private ${module})
    endif()
  endforeach()

  list(REMOVE_DUPLICATES packages)
  set(config_deps "")
  foreach(package IN LISTS packages)
    string(APPEND config_deps "find_dependency(${package})\n")
  endforeach()

  install(TARGETS ${name} EXPORT ${name}-targets
          LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/${name}
          DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

  # pkg-config file.
  # The file finds the prefix from where it lies, so a staged or moved tree
  # still works.
  if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
    set(ZX_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
  else()
    file(RELATIVE_PATH to_prefix "/zx-prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/zx-prefix")
    string(REGEX REPLACE "/$" "" to_prefix "${to_prefix}")
    set(ZX_PC_PREFIX "\${pcfiledir}/${to_prefix}")
  endif()
  zx_pc_dir(${CMAKE_INSTALL_LIBDIR} ZX_PC_LIBDIR)
  zx_pc_dir(${CMAKE_INSTALL_INCLUDEDIR} ZX_PC_INCLUDEDIR)
  string(JOIN " " ZX_PC_REQUIRES ${pc_public})
  string(JOIN " " ZX_PC_REQUIRES_PRIVATE ${pc_private})
  set(ZX_PC_NAME ${name})
  set(ZX_PC_DESCRIPTION "${ARG_DESCRIPTION}")
  set(ZX_PC_VERSION ${PROJECT_VERSION})
  configure_file(${PROJECT_SOURCE_DIR}/cmake/library.pc.in
                 ${PROJECT_BINARY_DIR}/pkgconfig/${name}.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/pkgconfig/${name}.pc
          DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

  # CMake package: <name>-config.cmake finds the dependencies the header
  # exposes, then loads the exported target.
  set(config_dir ${CMAKE_INSTALL_LIBDIR}/cmake/${name})
  set(ZX_CONFIG_NAME ${name})
  set(ZX_CONFIG_DEPENDENCIES "${config_deps}")
  configure_file(${PROJECT_SOURCE_DIR}/cmake/library-config.cmake.in
                 ${PROJECT_BINARY_DIR}/cmake/${name}/${name}-config.cmake @ONLY)
  write_basic_package_version_file(
    ${PROJECT_BINARY_DIR}/cmake/${name}/${name}-config-version.cmake
    VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
  install(FILES ${PROJECT_BINARY_DIR}/cmake/${name}/${name}-config.cmake
                ${PROJECT_BINARY_DIR}/cmake/${name}/${name}-config-version.cmake
          DESTINATION ${config_dir})
  install(EXPORT ${name}-targets NAMESPACE ${name}:: DESTINATION ${config_dir})

  if(EXISTS ${PROJECT_SOURCE_DIR}/man/man3/${name}.3)
    install(FILES ${PROJECT_SOURCE_DIR}/man/man3/${name}.3
            DESTINATION ${CMAKE_INSTALL_MANDIR}/man3)
  endif()

  set_property(GLOBAL APPEND PROPERTY ZX_LIBRARY_TARGETS ${name})
endfunction()

# zx_install_config(<file> <subdir>)
#
# Installs a configuration file into <sysconfdir>/<subdir> below the prefix
# given at install time (DESTDIR staging included), keeping a file of that
# name already there: the directory may be shared with other software, and a
# configuration someone edited must not be overwritten.  As GNUInstallDirs
# does for its default, the prefix /usr puts it under /etc.
function(zx_install_config file subdir)
  get_filename_component(base ${file} NAME)
  install(CODE "
    set(zx_dir \"${CMAKE_INSTALL_SYSCONFDIR}\")
    if(NOT IS_ABSOLUTE \"\${zx_dir}\")
      if(CMAKE_INSTALL_PREFIX STREQUAL \"/usr\" AND zx_dir STREQUAL \"etc\")
        set(zx_dir /etc)
      else()
        set(zx_dir \"\${CMAKE_INSTALL_PREFIX}/\${zx_dir}\")
      endif()
    endif()
    set(zx_dir \"\${zx_dir}/${subdir}\")
    if(EXISTS \"\$ENV{DESTDIR}\${zx_dir}/${base}\")
      message(STATUS \"Keeping existing: \$ENV{DESTDIR}\${zx_dir}/${base}\")
    else()
      file(INSTALL \"${file}\" DESTINATION \"\${zx_dir}\")
    endif()")
endfunction()
