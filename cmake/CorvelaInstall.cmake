# Installing the libraries as the CMake package Corvela, and the Debian package made from it.
#
#   targets   corvela_platform, corvela_markup, corvela_control (static), exported as
#             Corvela::PlatformStatic, Corvela::MarkupStatic and Corvela::ControlStatic; with
#             BUILD_SHARED_LIBS also libcorvela.so as Corvela::Corvela. The package's config
#             names the kind found as Corvela::Platform, Corvela::Markup and Corvela::Control:
#             the shared library when installed, the static ones with CORVELA_STATIC ON
#   pkg-config corvela.pc, for the same library (the static ones when there is no shared one)
#   components runtime (the shared library, translations), dev (the rest), tools (corvela-render)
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
    corvela/markup/caption_layout.h
    corvela/markup/markup_layout.h
    corvela/markup/render.h
    corvela/markup/markup_text.h
    corvela/delegate/markup_filter_model.h
    platform/text/translate.h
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
    if(EXISTS ${PROJECT_BINARY_DIR}/include/${header})
      continue() # generated: installed on its own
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
  install(FILES ${PROJECT_SOURCE_DIR}/${header} DESTINATION ${CORVELA_INSTALL_INCLUDEDIR}/${dir}
          COMPONENT dev)
endforeach()
install(FILES ${PROJECT_BINARY_DIR}/include/corvela/corvela_export.h
        DESTINATION ${CORVELA_INSTALL_INCLUDEDIR}/corvela COMPONENT dev)

set_target_properties(corvela_platform PROPERTIES EXPORT_NAME PlatformStatic)
set_target_properties(corvela_markup PROPERTIES EXPORT_NAME MarkupStatic)
set_target_properties(corvela_control PROPERTIES EXPORT_NAME ControlStatic)
install(TARGETS corvela_platform corvela_markup corvela_control
        EXPORT CorvelaStaticTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev
        INCLUDES DESTINATION ${CORVELA_INSTALL_INCLUDEDIR})
install(EXPORT CorvelaStaticTargets NAMESPACE Corvela:: DESTINATION ${CORVELA_INSTALL_CMAKEDIR}
        COMPONENT dev)
if(TARGET corvela)
  install(TARGETS corvela
          EXPORT CorvelaSharedTargets
          LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT dev
          INCLUDES DESTINATION ${CORVELA_INSTALL_INCLUDEDIR})
  install(EXPORT CorvelaSharedTargets NAMESPACE Corvela:: DESTINATION ${CORVELA_INSTALL_CMAKEDIR}
          COMPONENT dev)
endif()
# The translations go with the shared library (with the static ones, when there is none).
if(TARGET corvela)
  set(corvela_translations_component runtime)
else()
  set(corvela_translations_component dev)
endif()
install(FILES ${CORVELA_QM_FILES} DESTINATION ${CMAKE_INSTALL_DATADIR}/corvela/translations
        COMPONENT ${corvela_translations_component})
if(TARGET corvela-render)
  install(TARGETS corvela-render RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tools)
endif()

# pkg-config: relocatable (prefix found from where the file is), so a staged or unpacked
# package works as well as an installed one.
file(RELATIVE_PATH corvela_pc_to_prefix ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
if(TARGET corvela)
  set(corvela_pc_libs "-lcorvela")
else()
  set(corvela_pc_libs "-lcorvela_control -lcorvela_markup -lcorvela_platform")
endif()
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/corvela.pc @ONLY CONTENT [=[
prefix=${pcfiledir}/@corvela_pc_to_prefix@
libdir=${prefix}/@CMAKE_INSTALL_LIBDIR@
includedir=${prefix}/@CORVELA_INSTALL_INCLUDEDIR@

Name: corvela
Description: Qt 6 tree view and item delegate with markup captions and in-place params
Version: @PROJECT_VERSION@
Requires: Qt6Widgets Qt6Gui Qt6Core
Requires.private: icu-uc
Libs: -L${libdir} @corvela_pc_libs@
Cflags: -I${includedir} -std=c++20
]=])
install(FILES ${PROJECT_BINARY_DIR}/corvela.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT dev)

configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/CorvelaConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/CorvelaConfig.cmake
                              INSTALL_DESTINATION ${CORVELA_INSTALL_CMAKEDIR}
                              PATH_VARS CORVELA_INSTALL_INCLUDEDIR)
# 0.x releases change the interface between minor versions: 0.2 accepts 0.2.*, not 0.3.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/CorvelaConfigVersion.cmake
                                 COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/CorvelaConfig.cmake ${PROJECT_BINARY_DIR}/CorvelaConfigVersion.cmake
        DESTINATION ${CORVELA_INSTALL_CMAKEDIR} COMPONENT dev)

# cpack -G DEB in the build tree: three packages, each with its copyright file.
#   libcorvela0.2    the shared library and the translations (needs BUILD_SHARED_LIBS)
#   libcorvela-dev   headers, static libraries, the .so link, CMake and pkg-config files
#   corvela-tools    corvela-render
set(CPACK_PACKAGE_NAME corvela)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "TCorvela developers")
set(CPACK_PACKAGE_CONTACT "TCorvela developers <corvela-dev@example.org>")
# Each package's description is its component's: the first line is the synopsis.
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL dev tools)
if(TARGET corvela)
  list(PREPEND CPACK_COMPONENTS_ALL runtime)
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The Designer plugin of -dev links libcorvela.so of the build tree, not one of the system.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR})
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(corvela_runtime_package libcorvela${PROJECT_VERSION})

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME ${corvela_runtime_package})
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
# The linker cache through the ldconfig trigger, with maintainer scripts that do nothing else.
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/cmake/debian/triggers
    ${PROJECT_SOURCE_DIR}/cmake/debian/postinst ${PROJECT_SOURCE_DIR}/cmake/debian/postrm)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The layouts are measured with these fonts; without them the sans default stands in.
set(CPACK_DEBIAN_RUNTIME_PACKAGE_RECOMMENDS fonts-dejavu-core)
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION "Qt 6 tree view with markup captions and params - library
A Qt 6 Widgets tree view and item delegate whose captions are a small markup;
anchors in a caption are params the user changes in place. This package holds
the shared library libcorvela and its translations.")

set(CPACK_DEBIAN_DEV_PACKAGE_NAME libcorvela-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "qt6-base-dev (>= 6.2)")
if(TARGET corvela)
  string(APPEND CPACK_DEBIAN_DEV_PACKAGE_DEPENDS ", ${corvela_runtime_package} (= ${PROJECT_VERSION}-1)")
endif()
set(CPACK_DEBIAN_DEV_PACKAGE_RECOMMENDS fonts-dejavu-core)
set(CPACK_COMPONENT_DEV_DESCRIPTION "Qt 6 tree view with markup captions and params - development files
Headers, the static libraries, the CMake package Corvela, the pkg-config file
corvela.pc and the Qt Designer plugin.")

set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME corvela-tools)
set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_TOOLS_PACKAGE_RECOMMENDS fonts-dejavu-core)
set(CPACK_COMPONENT_TOOLS_DESCRIPTION "Qt 6 tree view with markup captions and params - tools
corvela-render paints a caption into a PNG file and reports hit tests.")

# Each package's copyright and Debian changelog (compressed, without a time stamp).
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/debian/changelog.Debian CONTENT "corvela (${PROJECT_VERSION}-1) unstable; urgency=medium

  * TCorvela ${PROJECT_VERSION}: shared and static libraries, development files, tools.

 -- ${CPACK_PACKAGE_CONTACT}  Mon, 14 Dec 2026 12:00:00 +0000
")
execute_process(COMMAND gzip -9nc ${PROJECT_BINARY_DIR}/debian/changelog.Debian
                OUTPUT_FILE ${PROJECT_BINARY_DIR}/debian/changelog.Debian.gz COMMAND_ERROR_IS_FATAL ANY)
foreach(component IN LISTS CPACK_COMPONENTS_ALL)
  string(TOUPPER ${component} c)
  set(name ${CPACK_DEBIAN_${c}_PACKAGE_NAME})
  install(FILES ${PROJECT_SOURCE_DIR}/cmake/copyright ${PROJECT_BINARY_DIR}/debian/changelog.Debian.gz
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${name} COMPONENT ${component})
endforeach()
set(CPACK_GENERATOR DEB)
include(CPack)
