# CPACK_POST_BUILD_SCRIPTS: cpack gives every package holding a library in /usr/lib a postinst
# and a postrm that call ldconfig (or, with scripts of our own, the scripts we give), and a
# package with a postrm stays in state "rc" after its removal until it is purged. The
# runtime package gets the linker cache through its ldconfig trigger alone, so its two
# scripts are taken out of the built package again.
foreach(deb IN LISTS CPACK_PACKAGE_FILES)
  get_filename_component(name ${deb} NAME)
  if(NOT name MATCHES "^${CPACK_CORVELA_RUNTIME_PACKAGE}_.*\\.deb$")
    continue()
  endif()
  set(tree ${CPACK_TOPLEVEL_DIRECTORY}/no-maintainer-scripts)
  file(REMOVE_RECURSE ${tree})
  execute_process(COMMAND dpkg-deb -R ${deb} ${tree} COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE ${tree}/DEBIAN/postinst ${tree}/DEBIAN/postrm)
  execute_process(COMMAND dpkg-deb --root-owner-group -Zxz -b ${tree} ${deb} OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE ${tree})
endforeach()
