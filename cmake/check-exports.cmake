# cmake -DSOURCE=<source tree> -DINSTALLED=<file listing the installed headers> -P check-exports.cmake
# What libcorvela.so exports is what its installed headers declare: a header that is not
# installed marks nothing CORVELA_EXPORT (an internal class exported would be API no
# program can include, and would tie the ABI to internals).
cmake_minimum_required(VERSION 3.25)
file(STRINGS ${INSTALLED} installed)
file(GLOB_RECURSE headers RELATIVE ${SOURCE} ${SOURCE}/corvela/*.h ${SOURCE}/platform/*.h)
set(wrong)
foreach(header IN LISTS headers)
  if(header IN_LIST installed)
    continue()
  endif()
  file(STRINGS ${SOURCE}/${header} marks REGEX "CORVELA_EXPORT")
  if(marks)
    list(APPEND wrong ${header})
  endif()
endforeach()
if(wrong)
  list(JOIN wrong "\n  " wrong)
  message(FATAL_ERROR "These headers are not installed, yet they export symbols with CORVELA_EXPORT:\n  ${wrong}\n"
                      "Drop the macro there, or add the header to CORVELA_PUBLIC_HEADERS (cmake/CorvelaInstall.cmake) if "
                      "programs are to use it.")
endif()
list(LENGTH installed count)
message(STATUS "CORVELA_EXPORT appears in installed headers only (${count} installed)")
