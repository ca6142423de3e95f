# Installation and the Debian package.
#
#   cmake --install build --prefix /usr/local      (DESTDIR is honoured)
#   cd build && cpack -G DEB                       larkmesh-tools_<version>_<arch>.deb
#
# The programs go to bin under their own names; the tools get an lmx- prefix
# there (lmx-mkdemo, lmx-recdump, lmx-idxcheck, lmx-image-tool), since names
# as general as recdump do not belong in a shared bin. Every page in man/ is
# installed, whichever pages are there, compressed as Debian wants them
# (gzip -9n: no name and no time stamp, so a rebuild gives the same bytes).
# The documentation folder share/doc/larkmesh-tools gets the copyright file,
# the changelog (compressed), the README, NEWS and the examples.
include(GNUInstallDirs)
set(lmx_doc_dir ${CMAKE_INSTALL_DATAROOTDIR}/doc/larkmesh-tools)

# lmx_gzip(<source> <output>): <output> is made from <source> by gzip -9n at
# build time, and appended to lmx_compressed_files.
set(lmx_compressed_files)
function(lmx_gzip source output)
  add_custom_command(OUTPUT ${output}
    COMMAND sh -c "gzip -9n -c \"$0\" > \"$1\"" ${source} ${output}
    DEPENDS ${source}
    COMMENT "Compressing ${source}"
    VERBATIM)
  set(lmx_compressed_files ${lmx_compressed_files} ${output} PARENT_SCOPE)
endfunction()

file(GLOB lmx_man_pages CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/man/*.1 ${PROJECT_SOURCE_DIR}/man/*.5)
foreach(page ${lmx_man_pages})
  get_filename_component(name ${page} NAME)
  string(REGEX REPLACE ".*\\.([0-9])$" "\\1" section ${name})
  lmx_gzip(${page} ${CMAKE_BINARY_DIR}/compressed/man${section}/${name}.gz)
  install(FILES ${CMAKE_BINARY_DIR}/compressed/man${section}/${name}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
endforeach()
lmx_gzip(${PROJECT_SOURCE_DIR}/packaging/changelog ${CMAKE_BINARY_DIR}/compressed/changelog.gz)
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/compressed/man1 ${CMAKE_BINARY_DIR}/compressed/man5)
add_custom_target(compressed_documents ALL DEPENDS ${lmx_compressed_files})

# What is installed, as one target: make demo, install and package build only this.
add_custom_target(programs)
add_dependencies(programs lmx flim mkdemo recdump idxcheck lmx_image_tool compressed_documents)

install(TARGETS lmx flim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
set(lmx_installed_tools)
foreach(tool mkdemo recdump idxcheck lmx_image_tool)
  string(REGEX REPLACE "^lmx_" "" name ${tool})
  string(REPLACE "_" "-" name lmx-${name})
  install(PROGRAMS $<TARGET_FILE:${tool}> DESTINATION ${CMAKE_INSTALL_BINDIR} RENAME ${name})
  list(APPEND lmx_installed_tools ${name})
endforeach()
# install(PROGRAMS) copies as they are; strip the tools like the programs when
# stripping was asked for (cmake --install --strip, the package).
if(CMAKE_STRIP)
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      foreach(name ${lmx_installed_tools})
        execute_process(COMMAND \"${CMAKE_STRIP}\" \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/\${name}\")
      endforeach()
    endif()")
endif()

install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/NEWS
              ${CMAKE_BINARY_DIR}/compressed/changelog.gz
        DESTINATION ${lmx_doc_dir})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/ DESTINATION ${lmx_doc_dir}/examples)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME larkmesh-tools)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Larkmesh Tools Authors")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "operator's tools of a Larkmesh echomail node")
string(CONCAT CPACK_DEBIAN_PACKAGE_DESCRIPTION
       "lmx is the full-screen control program of a Larkmesh echomail node on a\n"
       "Vantor DKV BBS (linked systems, echo areas, settings, echo notifications,\n"
       "traffic report); lmx -A is its unattended Areafix robot. flim imports\n"
       "CD-ROM file lists into the BBS file base.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "The Larkmesh Tools Authors <larkmesh-tools@example.org>")
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Depends is computed from the programs' shared libraries (dpkg-shlibdeps).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
include(CPack)
