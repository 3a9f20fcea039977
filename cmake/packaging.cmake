# make package: the Debian package of the Linux programs (a build configured
# with SEG2TAV_PACKAGE=ON and the prefix /usr), or the zip of the Windows
# programs (the cross build).
set(CPACK_PACKAGE_NAME seg2tav)
set(CPACK_PACKAGE_VENDOR "the seg2tav developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "converter from SEG-2 seismic files to TAV SEG-Y")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

if(WIN32)
  # What the zip must hold, for tools/windows-zip.sh and the package check: no
  # zip without every program once the build makes them.
  set(zip_programs ${PROJECT_BINARY_DIR}/zip-programs.txt)
  if(SEG2TAV_PROGRAMS)
    file(WRITE ${zip_programs} "seg2tav.exe\ntav2segy.exe\ntavinfo.exe\nseg2sgy.exe\ntavpick.exe\n")
  else()
    file(REMOVE ${zip_programs})
  endif()
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME seg2tav-${PROJECT_VERSION}-windows-x86_64)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)

  # The texts a Windows user opens: CR LF line ends, .txt names.
  set(windows_texts ${PROJECT_BINARY_DIR}/windows-texts)
  file(READ ${PROJECT_SOURCE_DIR}/LICENSE license_text)
  file(READ ${PROJECT_SOURCE_DIR}/packaging/windows/runtime-notices.txt notices_text)
  file(READ ${PROJECT_SOURCE_DIR}/packaging/windows/README.txt readme_text)
  string(REPLACE "@VERSION@" ${PROJECT_VERSION} readme_text "${readme_text}")
  foreach(text license notices readme)
    string(REPLACE "\r\n" "\n" ${text}_text "${${text}_text}")
    string(REPLACE "\n" "\r\n" ${text}_text "${${text}_text}")
  endforeach()
  file(WRITE ${windows_texts}/LICENSE.txt "${license_text}${notices_text}")
  file(WRITE ${windows_texts}/README.txt "${readme_text}")
  install(FILES ${windows_texts}/LICENSE.txt ${windows_texts}/README.txt DESTINATION .)
  # The example keyword file and the map beside the programs, for Notepad too.
  foreach(data tavKEYWO.RD tav2segy.map)
    file(READ ${PROJECT_SOURCE_DIR}/share/${data} data_text)
    string(REPLACE "\r\n" "\n" data_text "${data_text}")
    string(REPLACE "\n" "\r\n" data_text "${data_text}")
    file(WRITE ${windows_texts}/${data} "${data_text}")
    install(FILES ${windows_texts}/${data} DESTINATION .)
  endforeach()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/packaging/windows/runtime-notices.txt
    ${PROJECT_SOURCE_DIR}/packaging/windows/README.txt ${PROJECT_SOURCE_DIR}/share/tavKEYWO.RD
    ${PROJECT_SOURCE_DIR}/share/tav2segy.map)

  # The manual pages as plain text, rendered by the host's groff.
  find_program(SEG2TAV_GROFF groff)
  if(SEG2TAV_GROFF)
    set(manuals)
    foreach(page seg2tav tav2segy tavinfo seg2sgy tavpick)
      set(manual ${windows_texts}/${page}.txt)
      add_custom_command(OUTPUT ${manual}
        COMMAND ${CMAKE_COMMAND} -DGROFF=${SEG2TAV_GROFF} -DPAGE=${PROJECT_SOURCE_DIR}/man/${page}.1
                -DTEXT=${manual} -P ${PROJECT_SOURCE_DIR}/cmake/manual-text.cmake
        DEPENDS ${PROJECT_SOURCE_DIR}/man/${page}.1 ${PROJECT_SOURCE_DIR}/cmake/manual-text.cmake
        VERBATIM)
      list(APPEND manuals ${manual})
    endforeach()
    add_custom_target(windows_manuals ALL DEPENDS ${manuals})
    install(FILES ${manuals} DESTINATION .)
  else()
    set_property(GLOBAL APPEND PROPERTY SEG2TAV_LEFT_OUT "the Windows manuals: groff-base")
  endif()
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "the seg2tav developers <seg2tav-developers@users.noreply.github.com>")
  set(CPACK_DEBIAN_PACKAGE_SECTION science)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # The synopsis is the summary above; this is the extended description.
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "seg2tav converts a numbered series of SEG-2 field recordings into one TAV
SEG-Y file: a 240-byte header of 120 little-endian 16-bit words and 32-bit
float samples per trace, the header words filled from the descriptor
strings through a keyword file. A run cut short by a full disk or an
interrupt leaves whole input files only in the output, so that a re-run
from the kept file gives each shot once.

tav2segy exports a TAV file as standard SEG-Y or Seismic Unix; tavinfo
checks a TAV file, lists its headers and plots a shot; seg2sgy converts
SEG-2 files straight to SEG-Y rev 1 or 2 with every header they hold and
the geometry from station files; tavpick picks the first breaks of the
field files and writes them, joined to their positions, for the
refraction inversion codes.")
  # dpkg-shlibdeps reads the programs as they are installed.
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
endif()

if(SEG2TAV_PACKAGE AND NOT WIN32)
  # What Debian policy asks of a package: gzipped man pages, the copyright
  # file and the changelog in the package's doc directory.
  find_program(SEG2TAV_GZIP gzip REQUIRED)
  set(package_files ${PROJECT_BINARY_DIR}/package-files)
  set(gzipped)
  foreach(page seg2tav.1 tavinfo.1 tav2segy.1 seg2sgy.1 tavpick.1)
    add_custom_command(OUTPUT ${package_files}/${page}.gz
      COMMAND ${CMAKE_COMMAND} -E make_directory ${package_files}
      COMMAND ${SEG2TAV_GZIP} -9n -c ${PROJECT_SOURCE_DIR}/man/${page} > ${package_files}/${page}.gz
      DEPENDS ${PROJECT_SOURCE_DIR}/man/${page})
    list(APPEND gzipped ${package_files}/${page}.gz)
  endforeach()
  add_custom_command(OUTPUT ${package_files}/changelog.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${package_files}
    COMMAND ${SEG2TAV_GZIP} -9n -c ${PROJECT_SOURCE_DIR}/packaging/debian/changelog > ${package_files}/changelog.gz
    DEPENDS ${PROJECT_SOURCE_DIR}/packaging/debian/changelog)
  add_custom_target(package_files ALL DEPENDS ${gzipped} ${package_files}/changelog.gz)
  install(FILES ${gzipped} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/debian/copyright ${package_files}/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()

include(CPack)
