# Installing the libraries as the CMake package Corvela, and the Debian package made from it.
#
#   targets   corvela_platform, corvela_markup, corvela_control (static), exported as
#             Corvela::PlatformStatic, Corvela::MarkupStatic and Corvela::ControlStatic; with
#             BUILD_SHARED_LIBS also libcorvela.so as Corvela::Corvela. The package's config
#             names the kind found as Corvela::Platform, Corvela::Markup and Corvela::Control:
#             the shared library when installed, the static ones with CORVELA_STATIC ON
#   pkg-config corvela.pc, for the same library (the static ones when there is no shared one)
#   components runtime (the shared library, translations), dev (the rest), tools (corvela-render)
#   headers   the public headers below, plus every header they include, under the one root
#             include/corvela/: "corvela/..." as in the source tree, "platform/..." as
#             corvela/platform/... (the installed copies include it so)
#   package   lib/cmake/Corvela: config, version (same major and minor version) and targets
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# The headers a program includes: the installed API. Everything else in the tree is internal
# (the renderer, the layouts and their caches, the param activation): it is not installed,
# nothing in it is marked CORVELA_EXPORT, and it may change in any release. A header here
# installs the project headers it includes too; those must not be internal ones.
set(CORVELA_PUBLIC_HEADERS
    corvela/control/corvela.h               # TCorvela, its events and signals
    corvela/delegate/markup_delegate.h      # MarkupDelegate
    corvela/delegate/markup_filter_model.h  # MarkupFilterModel
    corvela/markup/caption.h                # TMarkupCaption: lay out, paint, anchor at a point, anchor rectangles, plain text
    corvela/control/param_encoding.h        # EncodeParamValue, DecodeParamValue
    # ---- editors: the header of the editor registry goes here, beside the built-in editors
    corvela/editors/popup_editors.h
    corvela/editors/editor_registry.h       # RegisterEditorClass: a program's own param classes
    corvela/editors/widget_presenter.h      # TWidgetPresenter: the widgets that show menus, lists and editors
    corvela/control/param_activation.h      # TParamActivation, TParamPresenter: for a UI of one's own
    # ---- editors end
    platform/text/translate.h               # InstallTranslation
    platform/forms/application.h            # SetErrorHandler, ShowError
    platform/text/strings.h                 # TStringList, conversions and their EConvertError
    platform/graphics/qtcanvas.h            # QtCanvas, the canvas over a QPainter
    platform/graphics/graphics.h)           # bitmaps and image lists for <IMG src="idx:n">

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

# The folder that holds corvela/: a program writes #include <corvela/control/corvela.h>.
set(CORVELA_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR})
set(CORVELA_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/Corvela)

# The installed copies are staged in the build tree with their platform includes moved under
# corvela/ (the build tree's include folder links corvela/platform to the sources, so the
# same spelling works there too).
corvela_header_closure(CORVELA_INSTALLED_HEADERS ${CORVELA_PUBLIC_HEADERS})
# For the test that nothing else is exported (cmake/check-exports.cmake).
list(JOIN CORVELA_INSTALLED_HEADERS "\n" corvela_installed_list)
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/installed-headers.txt CONTENT "${corvela_installed_list}\n")
set(corvela_staged_headers ${PROJECT_BINARY_DIR}/installed-include)
foreach(header IN LISTS CORVELA_INSTALLED_HEADERS)
  if(header MATCHES "^platform/")
    set(installed corvela/${header})
  else()
    set(installed ${header})
  endif()
  file(READ ${PROJECT_SOURCE_DIR}/${header} content)
  string(REPLACE "#include \"platform/" "#include \"corvela/platform/" content "${content}")
  file(WRITE ${corvela_staged_headers}/${installed}.new "${content}")
  file(COPY_FILE ${corvela_staged_headers}/${installed}.new ${corvela_staged_headers}/${installed}
       ONLY_IF_DIFFERENT)
  file(REMOVE ${corvela_staged_headers}/${installed}.new)
  get_filename_component(dir ${installed} DIRECTORY)
  install(FILES ${corvela_staged_headers}/${installed} DESTINATION ${CORVELA_INSTALL_INCLUDEDIR}/${dir}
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
# libcorvela.so brings ICU itself; the static libraries need it linked beside them.
if(TARGET corvela)
  set(corvela_pc_libs "-lcorvela")
  set(corvela_pc_private "")
else()
  set(corvela_pc_libs "-lcorvela_control -lcorvela_markup -lcorvela_platform")
  set(corvela_pc_private "Requires.private: icu-uc\n")
endif()
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/corvela.pc @ONLY CONTENT [=[
prefix=${pcfiledir}/@corvela_pc_to_prefix@
libdir=${prefix}/@CMAKE_INSTALL_LIBDIR@
includedir=${prefix}/@CORVELA_INSTALL_INCLUDEDIR@

Name: corvela
Description: Qt 6 tree view and item delegate with markup captions and in-place params
Version: @PROJECT_VERSION@
Requires: Qt6Widgets Qt6Gui Qt6Core
@corvela_pc_private@Libs: -L${libdir} @corvela_pc_libs@
Cflags: -I${includedir}
]=])
install(FILES ${PROJECT_BINARY_DIR}/corvela.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT dev)

configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/CorvelaConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/CorvelaConfig.cmake
                              INSTALL_DESTINATION ${CORVELA_INSTALL_CMAKEDIR}
                              PATH_VARS CORVELA_INSTALL_INCLUDEDIR)
# 0.x releases change the interface between minor versions: 0.3 accepts 0.3.*, not 0.4.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/CorvelaConfigVersion.cmake
                                 COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/CorvelaConfig.cmake ${PROJECT_BINARY_DIR}/CorvelaConfigVersion.cmake
        DESTINATION ${CORVELA_INSTALL_CMAKEDIR} COMPONENT dev)

# cpack -G DEB in the build tree: three packages, each with its copyright file, and a fourth
# with the QML module when it is built.
#   libcorvela0.3        the shared library and the translations (needs BUILD_SHARED_LIBS)
#   libcorvela-dev       headers, static libraries, the .so link, CMake and pkg-config files
#   corvela-tools        corvela-render
#   qml6-module-corvela  the QML module Corvela (needs the shared library and Qt Quick)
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
# The runtime package's shlibs file is written here: cpack's own would look at the Designer
# plugin of -dev too, which has no SONAME, being a plugin.
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/debian/shlibs
     CONTENT "libcorvela ${PROJECT_VERSION} ${corvela_runtime_package} (>= ${PROJECT_VERSION})\n")
# The linker cache through the ldconfig trigger alone: no maintainer scripts (a postrm would
# keep the package in state "rc" after its removal, until purged).
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/cmake/debian/triggers
    ${PROJECT_BINARY_DIR}/debian/shlibs)
# The symbols file, made from the library at each link (dpkg-dev's dpkg-gensymbols).
find_program(CORVELA_DPKG_GENSYMBOLS dpkg-gensymbols)
if(TARGET corvela AND CORVELA_DPKG_GENSYMBOLS)
  add_custom_command(TARGET corvela POST_BUILD
    COMMAND ${CMAKE_COMMAND} -DLIBRARY=$<TARGET_FILE:corvela> -DPACKAGE=${corvela_runtime_package}
            -DVERSION=${PROJECT_VERSION} -DDEV_PACKAGE=libcorvela-dev
            -DOUTPUT=${PROJECT_BINARY_DIR}/debian/symbols -P ${PROJECT_SOURCE_DIR}/cmake/debian/gensymbols.cmake
    COMMENT "Symbols file of ${corvela_runtime_package}" VERBATIM)
  list(APPEND CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA ${PROJECT_BINARY_DIR}/debian/symbols)
endif()
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_CORVELA_RUNTIME_PACKAGE ${corvela_runtime_package}) # CPACK_*: the script sees it
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/debian/no-maintainer-scripts.cmake)
# The layouts are measured with these fonts; without them the sans default stands in.
set(CPACK_DEBIAN_RUNTIME_PACKAGE_RECOMMENDS fonts-dejavu-core)
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION "Qt 6 tree view with markup captions and params - library
A Qt 6 Widgets tree view and item delegate whose captions are a small markup;
anchors in a caption are params the user changes in place. This package holds
the shared library libcorvela and its translations.")

set(CPACK_DEBIAN_DEV_PACKAGE_NAME libcorvela-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
# The static libraries link ICU (the CMake package asks for it when they are chosen).
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "qt6-base-dev (>= 6.2), libicu-dev")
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

# The QML module (import Corvela), a package of its own as Debian names QML modules, made
# whenever the module is built with the shared library.
option(CORVELA_PACKAGE_QML "Make the Debian package qml6-module-corvela with cpack" ON)
if(CORVELA_PACKAGE_QML AND TARGET corvela_quick AND TARGET corvela)
  list(APPEND CPACK_COMPONENTS_ALL qml)
  set(CPACK_DEBIAN_QML_PACKAGE_NAME qml6-module-corvela)
  set(CPACK_DEBIAN_QML_PACKAGE_SECTION libs)
  # What the module imports at run time (QML imports are no library links: shlibdeps cannot
  # see them).
  # libcorvela of this build: shlibdeps takes the build tree's library for a private one.
  set(CPACK_DEBIAN_QML_PACKAGE_DEPENDS "${corvela_runtime_package} (= ${PROJECT_VERSION}-1), qml6-module-qtquick, qml6-module-qtquick-controls, qml6-module-qtquick-templates, qml6-module-qtquick-window, qml6-module-qtqml-workerscript")
  set(CPACK_DEBIAN_QML_PACKAGE_RECOMMENDS fonts-dejavu-core)
  set(CPACK_COMPONENT_QML_DESCRIPTION "Qt 6 tree view with markup captions and params - QML module
The QML module Corvela: MarkupText, an item that shows a caption written in the
markup with its params edited in place, and MarkupDelegate for ListView,
TableView and TreeView.")
endif()

# Each package's copyright (machine-readable, its licence text the one of LICENSE), the
# project's CHANGELOG.md as its upstream changelog and a Debian changelog (compressed,
# without a time stamp).
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE corvela_license)
list(FILTER corvela_license EXCLUDE REGEX "^(MIT License|Copyright .*)$")
list(GET corvela_license 0 line)
while(line STREQUAL "") # the blank lines before the permission
  list(POP_FRONT corvela_license)
  list(GET corvela_license 0 line)
endwhile()
set(corvela_license_text "")
foreach(line IN LISTS corvela_license)
  if(line STREQUAL "")
    string(APPEND corvela_license_text " .\n")
  else()
    string(APPEND corvela_license_text " ${line}\n")
  endif()
endforeach()
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE corvela_copyright REGEX "^Copyright ")
string(REGEX REPLACE "^Copyright (\\(c\\) )?" "" corvela_copyright "${corvela_copyright}")
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/debian/copyright CONTENT "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: TCorvela
Upstream-Contact: ${CPACK_PACKAGE_CONTACT}

Files: *
Copyright: ${corvela_copyright}
License: MIT
${corvela_license_text}")
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/CHANGELOG.md)
execute_process(COMMAND gzip -9nc ${PROJECT_SOURCE_DIR}/CHANGELOG.md
                OUTPUT_FILE ${PROJECT_BINARY_DIR}/debian/changelog.gz COMMAND_ERROR_IS_FATAL ANY)
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/debian/changelog.Debian CONTENT "corvela (${PROJECT_VERSION}-1) unstable; urgency=medium

  * Upstream release ${PROJECT_VERSION}: what changed is in changelog.gz (CHANGELOG.md).

 -- ${CPACK_PACKAGE_CONTACT}  Mon, 14 Dec 2026 12:00:00 +0000
")
execute_process(COMMAND gzip -9nc ${PROJECT_BINARY_DIR}/debian/changelog.Debian
                OUTPUT_FILE ${PROJECT_BINARY_DIR}/debian/changelog.Debian.gz COMMAND_ERROR_IS_FATAL ANY)
foreach(component IN LISTS CPACK_COMPONENTS_ALL)
  string(TOUPPER ${component} c)
  set(name ${CPACK_DEBIAN_${c}_PACKAGE_NAME})
  install(FILES ${PROJECT_BINARY_DIR}/debian/copyright ${PROJECT_BINARY_DIR}/debian/changelog.Debian.gz
                ${PROJECT_BINARY_DIR}/debian/changelog.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${name} COMPONENT ${component})
  install(FILES ${PROJECT_SOURCE_DIR}/cmake/debian/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
          RENAME ${name} COMPONENT ${component})
endforeach()
if(TARGET corvela-render)
  execute_process(COMMAND gzip -9nc ${PROJECT_SOURCE_DIR}/tools/corvela-render.1
                  OUTPUT_FILE ${PROJECT_BINARY_DIR}/debian/corvela-render.1.gz COMMAND_ERROR_IS_FATAL ANY)
  set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
               ${PROJECT_SOURCE_DIR}/tools/corvela-render.1)
  install(FILES ${PROJECT_BINARY_DIR}/debian/corvela-render.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
          COMPONENT tools)
endif()
set(CPACK_GENERATOR DEB)
include(CPack)
