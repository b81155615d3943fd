# cmake -DLIBRARY=<libcorvela.so.X.Y.Z> -DPACKAGE=<runtime package> -DVERSION=<X.Y>
#       -DDEV_PACKAGE=<dev package> -DOUTPUT=<symbols file> -P gensymbols.cmake
# The runtime package's symbols file: every symbol the library exports, each since this
# version (0.x releases change the SONAME with every minor version, so there is no older one).
# Run in a folder of its own: dpkg-gensymbols compares with a debian/symbols it finds there.
get_filename_component(dir ${OUTPUT} DIRECTORY)
set(work ${dir}/gensymbols)
file(REMOVE_RECURSE ${work})
file(MAKE_DIRECTORY ${work})
execute_process(COMMAND dpkg-gensymbols -q -p${PACKAGE} -v${VERSION} -e${LIBRARY} -O
                WORKING_DIRECTORY ${work} OUTPUT_VARIABLE symbols COMMAND_ERROR_IS_FATAL ANY)
file(REMOVE_RECURSE ${work})
# The development package a program builds against, as dpkg-shlibdeps reports it.
string(FIND "${symbols}" "\n" header_end)
math(EXPR header_end "${header_end} + 1")
string(SUBSTRING "${symbols}" 0 ${header_end} header)
string(SUBSTRING "${symbols}" ${header_end} -1 entries)
set(symbols "${header}* Build-Depends-Package: ${DEV_PACKAGE}\n${entries}")
file(WRITE ${OUTPUT}.new "${symbols}")
file(COPY_FILE ${OUTPUT}.new ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.new)
