# Installing the libraries as the CMake package Corvela, and the Debian package made from it.
#
#   targets   corvela_platform, corvela_markup, corvela_control, exported as Corvela::Platform,
#             Corvela::Markup and Corvela::Control (the last brings the other two along)
#   headers   the public headers below, plus every header they include, under
#             include/Corvela/ with their source paths kept ("corvela/...", "platform/...")
#   package   lib/cmake/Corvela: config, version (same major and minor version) and targets
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# The headers a program includes. Everything else in the tree is internal: it is installed
# only when one of these includes it, and a program should not include it on its own.
set(CORVELA_PUBLIC_HEADERS
    corvela/control/corvela.h
    corvela/control/param_activation.h
    corvela/delegate/markup_delegate.h
    corvela/editors/popup_editors.h
    corvela/markup/markup_layout.h
    corvela/markup/render.h
    corvela/markup/markup_text.h
    platform/forms/application.h
    platform/graphics/graphics.h
    platform/graphics/qtcanvas.h
    platform/text/strings.h)

# The public headers and, transitively, the project headers they include ("..." includes
# resolved from the source root), so an installed header never names a missing one.
function(corvela_header_closure out)
  set(todo ${ARGN})
  set(done)
  while(todo)
    list(POP_FRONT todo header)
    if(header IN_LIST done)
      continue()
    endif()
    if(NOT EXISTS ${PROJECT_SOURCE_DIR}/${header})
      message(FATAL_ERROR "Installed header ${header} is missing from the source tree")
    endif()
    list(APPEND done ${header})
    set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
                 ${PROJECT_SOURCE_DIR}/${header})
    file(STRINGS ${PROJECT_SOURCE_DIR}/${header} includes REGEX "^[ \t]*#[ \t]*include[ \t]+\"")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]+\"([^\"]+)\".*" "\\1" included "${line}")
      list(APPEND todo ${included})
    endforeach()
  endwhile()
  list(SORT done)
  set(${out} ${done} PARENT_SCOPE)
endfunction()

set(CORVELA_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/Corvela)
set(CORVELA_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/Corvela)

corvela_header_closure(CORVELA_INSTALLED_HEADERS ${CORVELA_PUBLIC_HEADERS})
foreach(header IN LISTS CORVELA_INSTALLED_HEADERS)
  get_filename_component(dir ${header} DIRECTORY)
  install(FILES ${PROJECT_SOURCE_DIR}/${header} DESTINATION ${CORVELA_INSTALL_INCLUDEDIR}/${dir})
endforeach()

# The headers are C++20: a program that links them compiles as C++20 at least.
target_compile_features(corvela_platform PUBLIC cxx_std_20)
set_target_properties(corvela_platform PROPERTIES EXPORT_NAME Platform)
set_target_properties(corvela_markup PROPERTIES EXPORT_NAME Markup)
set_target_properties(corvela_control PROPERTIES EXPORT_NAME Control)
install(TARGETS corvela_platform corvela_markup corvela_control
        EXPORT CorvelaTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        INCLUDES DESTINATION ${CORVELA_INSTALL_INCLUDEDIR})
install(TARGETS corvela-render RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(EXPORT CorvelaTargets NAMESPACE Corvela:: DESTINATION ${CORVELA_INSTALL_CMAKEDIR})

configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/CorvelaConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/CorvelaConfig.cmake
                              INSTALL_DESTINATION ${CORVELA_INSTALL_CMAKEDIR})
# 0.x releases change the interface between minor versions: 0.2 accepts 0.2.*, not 0.3.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/CorvelaConfigVersion.cmake
                                 COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/CorvelaConfig.cmake ${PROJECT_BINARY_DIR}/CorvelaConfigVersion.cmake
        DESTINATION ${CORVELA_INSTALL_CMAKEDIR})

# cpack -G DEB in the build tree: one development package with the static libraries, the
# headers, the CMake package and corvela-render.
set(CPACK_PACKAGE_NAME libcorvela-dev)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "TCorvela developers")
set(CPACK_PACKAGE_CONTACT "TCorvela developers <corvela@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Qt 6 tree view and item delegate with markup captions and in-place params")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-base-dev (>= 6.2)")
# The layouts are measured with these fonts; without them the sans default stands in.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS fonts-dejavu-core)
set(CPACK_GENERATOR DEB)
include(CPack)
