# Installation and packages, all from the project's version and from one copy of each document:
#
# - on Linux, `cmake --install` and the Debian package (`cpack -G DEB`, or plain `cpack`): the
#   program, its manual page as peld.1.gz, and in share/doc/peld the copyright file (Debian's
#   machine-readable format, made from LICENSE), the changelog (Debian's format, made from
#   CHANGELOG.md) and the example;
# - in the Windows cross-build, the zip (`cpack -G ZIP`, or plain `cpack`): peld.exe, the manual
#   as HTML and as text, the README, the licence, and the example with a batch file that
#   converts it.
#
# With the Python module (PELD_PYTHON, cmake/python.cmake) the Debian packaging makes two packages,
# one per install component: peld (component "program", everything above) and python3-peld
# (component "python": the module in Python's dist-packages, with the same copyright file and
# changelog in share/doc/python3-peld).
#
# Every compressed file is made with `gzip -9n`: maximum compression and no name or time stamp
# in the header, so that the same sources give the same package.
include(GNUInstallDirs)
set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME program)

# The version is written in project() as it is shown everywhere (--version, the package names,
# the manual page; the banner's fixed text says the same): MAJOR.MINOR, and .PATCH only when
# there is one.
if(NOT PROJECT_VERSION MATCHES "^[0-9]+\\.[0-9]+(\\.[1-9][0-9]*)?$")
  message(FATAL_ERROR "project(peld VERSION ${PROJECT_VERSION}): write the version as MAJOR.MINOR, "
                      "with a .PATCH only when it is not 0 (1.3, 1.3.1)")
endif()

set(PELD_PACKAGE_CONTACT "peld developers <peld@example.org>"
    CACHE STRING "Maintainer named in the Debian package and its changelog: \"Name <address>\"")

set(PELD_DOCS_DIR ${PROJECT_BINARY_DIR}/docs)
file(MAKE_DIRECTORY ${PELD_DOCS_DIR})
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/CHANGELOG.md)

# The manual page with the version in its header.
configure_file(${PROJECT_SOURCE_DIR}/man/peld.1 ${PELD_DOCS_DIR}/peld.1 @ONLY)

# Writes a file made at configure time only when its text changes, so that what is made from it
# is not made again at every configuration.
function(peld_write_if_changed destination text)
  file(WRITE ${destination}.new "${text}")
  configure_file(${destination}.new ${destination} COPYONLY)
  file(REMOVE ${destination}.new)
endfunction()

# Day of the week (0 = Sunday) of a date in the proleptic Gregorian calendar, from the number of
# days since 1970-01-01, a Thursday.
function(peld_weekday year month day out)
  if(month LESS_EQUAL 2)
    math(EXPR year "${year} - 1")
    math(EXPR month "${month} + 9")
  else()
    math(EXPR month "${month} - 3")
  endif()
  math(EXPR era "${year} / 400")
  math(EXPR year_of_era "${year} - ${era} * 400")
  math(EXPR day_of_year "(153 * ${month} + 2) / 5 + ${day} - 1")
  math(EXPR day_of_era
       "${year_of_era} * 365 + ${year_of_era} / 4 - ${year_of_era} / 100 + ${day_of_year}")
  math(EXPR days "${era} * 146097 + ${day_of_era} - 719468")
  math(EXPR weekday "(${days} % 7 + 11) % 7")
  set(${out} ${weekday} PARENT_SCOPE)
endfunction()

# CHANGELOG.md in Debian's changelog format. A release heading "## 1.3 (2026-12-22)" opens an
# entry "peld (1.3) unstable; urgency=medium"; an item "- text" becomes "  * text" and its
# continuation lines are indented to match; the entry closes with the maintainer and the date.
# Everything above the first release heading is the file's own introduction, and so are the
# changes under a heading "## Unreleased" at the top: no package carries them yet.
function(peld_debian_changelog source destination)
  file(STRINGS ${source} lines)
  set(weekdays Sun Mon Tue Wed Thu Fri Sat)
  set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  set(result "")
  set(trailer "")
  set(first_version "")
  foreach(line IN LISTS lines)
    if(line STREQUAL "## Unreleased" AND first_version STREQUAL "")
      continue()
    elseif(line MATCHES "^## ")
      if(NOT line MATCHES "^## ([0-9][0-9.]*) \\(([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])\\)$")
        message(FATAL_ERROR "${source}: \"${line}\" is not a release heading \"## VERSION (YYYY-MM-DD)\"")
      endif()
      set(version ${CMAKE_MATCH_1})
      set(year ${CMAKE_MATCH_2})
      math(EXPR month "${CMAKE_MATCH_3}")
      math(EXPR day "${CMAKE_MATCH_4}")
      if(first_version STREQUAL "")
        set(first_version ${version})
      endif()
      peld_weekday(${year} ${month} ${day} weekday)
      list(GET weekdays ${weekday} weekday_name)
      math(EXPR month_index "${month} - 1")
      list(GET months ${month_index} month_name)
      string(APPEND result "${trailer}peld (${version}) unstable; urgency=medium\n\n")
      set(trailer "\n -- ${PELD_PACKAGE_CONTACT}  ${weekday_name}, ${day} ${month_name} ${year} 00:00:00 +0000\n\n")
    elseif(first_version STREQUAL "")
      continue()
    elseif(line MATCHES "^- (.*)$")
      string(APPEND result "  * ${CMAKE_MATCH_1}\n")
    elseif(line MATCHES "^  ([^ ].*)$")
      string(APPEND result "    ${CMAKE_MATCH_1}\n")
    elseif(NOT line STREQUAL "")
      message(FATAL_ERROR "${source}: \"${line}\" is neither an item \"- ...\" nor its continuation")
    endif()
  endforeach()
  if(NOT first_version STREQUAL PROJECT_VERSION)
    message(FATAL_ERROR "${source}: the newest release is \"${first_version}\", the project's "
                        "version is ${PROJECT_VERSION}: add its entry at the top")
  endif()
  string(REGEX REPLACE "\n\n$" "\n" result "${result}${trailer}")
  peld_write_if_changed(${destination} "${result}")
endfunction()

# A licence text as the body of a field of Debian's copyright file: indented by one space, "."
# for an empty line.
function(peld_debian_field_text text result)
  string(REGEX REPLACE "[ \t]+\n" "\n" text "${text}")
  string(REGEX REPLACE "\n+$" "" text "${text}")
  string(REGEX REPLACE "\n\n" "\n.\n" text "${text}")
  string(REGEX REPLACE "\n\n" "\n.\n" text "${text}")
  string(REGEX REPLACE "\n" "\n " text "${text}")
  set(${result} " ${text}" PARENT_SCOPE)
endfunction()

# LICENSE as Debian's machine-readable copyright file: its copyright line names the holders, the
# rest is the licence text, indented by one space with "." for an empty line. A second paragraph
# gives 3Dmol.js's licence (its package's LICENSE), which the program holds and writes into its
# reports.
function(peld_debian_copyright source destination)
  file(READ ${source} licence)
  if(NOT licence MATCHES "\nCopyright \\(c\\) ([^\n]+)\n")
    message(FATAL_ERROR "${source} has no line \"Copyright (c) YEAR HOLDERS\"")
  endif()
  set(holders ${CMAKE_MATCH_1})
  string(REGEX REPLACE "^[^\n]*\n\n[^\n]*\n\n" "" terms "${licence}")
  string(REGEX REPLACE "\n+$" "" terms "${terms}")
  string(REGEX REPLACE "\n\n" "\n.\n" terms "${terms}")
  string(REGEX REPLACE "\n" "\n " terms "${terms}")
  string(CONCAT copyright
       "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
       "Upstream-Name: ${PROJECT_NAME}\n"
       "\n"
       "Files: *\n"
       "Copyright: ${holders}\n"
       "License: Expat\n"
       " ${terms}\n")
  file(READ ${PELD_3DMOL_LICENSE_FILE} viewer_licence)
  peld_debian_field_text("${viewer_licence}" viewer_terms)
  string(CONCAT copyright "${copyright}"
       "\n"
       "Files: 3dmol/build/3Dmol-min.js\n"
       "Copyright: 2014, University of Pittsburgh and contributors\n"
       "           2011-2012, biochem_fan (GLmol)\n"
       "           2010-2012, three.js Authors\n"
       "           2011, John Resig (jQuery)\n"
       "Comment: 3Dmol.js ${PELD_3DMOL_VERSION} (npm package 3dmol), compiled into peld, which\n"
       " writes it into the 3D view of its map reports; the licence is its package's LICENSE.\n"
       "License: BSD-3-Clause and Expat\n"
       "${viewer_terms}\n")
  peld_write_if_changed(${destination} "${copyright}")
endfunction()

if(NOT WIN32)
  find_program(PELD_GZIP gzip REQUIRED)
  peld_debian_changelog(${PROJECT_SOURCE_DIR}/CHANGELOG.md ${PELD_DOCS_DIR}/changelog)
  peld_debian_copyright(${PROJECT_SOURCE_DIR}/LICENSE ${PELD_DOCS_DIR}/copyright)
  foreach(document peld.1 changelog)
    add_custom_command(OUTPUT ${PELD_DOCS_DIR}/${document}.gz
      COMMAND ${PELD_GZIP} -9nkf ${PELD_DOCS_DIR}/${document}
      DEPENDS ${PELD_DOCS_DIR}/${document}
      COMMENT "Compressing ${document}"
      VERBATIM)
  endforeach()
  add_custom_target(peld_documents ALL DEPENDS ${PELD_DOCS_DIR}/peld.1.gz ${PELD_DOCS_DIR}/changelog.gz)

  install(TARGETS peld RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${PELD_DOCS_DIR}/peld.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${PELD_DOCS_DIR}/copyright ${PELD_DOCS_DIR}/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DOCDIR})
  install(FILES ${PROJECT_SOURCE_DIR}/examples/quartz.exp ${PROJECT_SOURCE_DIR}/examples/quartz.fclc
          DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
  if(PELD_PYTHON)
    install(FILES ${PELD_DOCS_DIR}/copyright ${PELD_DOCS_DIR}/changelog.gz
            DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/python3-peld COMPONENT python)
  endif()
else()
  # The manual for Windows is rendered when the program is built, so a missing mandoc stops the
  # configuration here rather than leaving a zip without its manual.
  find_program(PELD_MANDOC_PROGRAM mandoc)
  if(NOT PELD_MANDOC_PROGRAM)
    message(FATAL_ERROR "mandoc renders the manual of the Windows zip as HTML and text, and it is "
                        "not installed (Debian: apt-get install mandoc)")
  endif()
  add_custom_command(OUTPUT ${PELD_DOCS_DIR}/peld.html ${PELD_DOCS_DIR}/peld.txt
    COMMAND ${CMAKE_COMMAND} -DMANDOC=${PELD_MANDOC_PROGRAM} -DINPUT=${PELD_DOCS_DIR}/peld.1
            -DHTML=${PELD_DOCS_DIR}/peld.html -DTEXT=${PELD_DOCS_DIR}/peld.txt
            -P ${CMAKE_CURRENT_LIST_DIR}/render_manual.cmake
    DEPENDS ${PELD_DOCS_DIR}/peld.1 ${CMAKE_CURRENT_LIST_DIR}/render_manual.cmake
    COMMENT "Rendering the manual as HTML and text"
    VERBATIM)
  add_custom_target(peld_documents ALL DEPENDS ${PELD_DOCS_DIR}/peld.html ${PELD_DOCS_DIR}/peld.txt)

  # The example converts in its own folder, with the program one level up; the batch file works
  # wherever the zip was unpacked, double-clicked or run from a Command Prompt.
  file(CONFIGURE OUTPUT ${PELD_DOCS_DIR}/example.bat NEWLINE_STYLE CRLF
       CONTENT "cd /d \"%~dp0\"\n..\\peld.exe -ascii 2 1.0 quartz\n")

  install(TARGETS peld RUNTIME DESTINATION .)
  install(FILES ${PELD_DOCS_DIR}/peld.html ${PELD_DOCS_DIR}/peld.txt
                ${PROJECT_SOURCE_DIR}/README.md
          DESTINATION .)
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION . RENAME LICENSE.txt)
  # The licence of 3Dmol.js, which peld.exe holds and writes into its reports.
  install(FILES ${PELD_3DMOL_LICENSE_FILE} DESTINATION . RENAME 3Dmol-LICENSE.txt)
  install(FILES ${PROJECT_SOURCE_DIR}/examples/quartz.exp ${PROJECT_SOURCE_DIR}/examples/quartz.fclc
                ${PELD_DOCS_DIR}/example.bat
          DESTINATION examples)
endif()

set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "peld converts a Fourier map computed by GSAS, with the cell and atoms of\n"
  "its experiment file, into an ASCII dump, a WinGX map, a Marching Cubes\n"
  "file, a Project XD grid file or a CCP4/MRC map.")
set(CPACK_PACKAGE_CONTACT "${PELD_PACKAGE_CONTACT}")
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME ${PROJECT_NAME}-${PROJECT_VERSION}-windows-x86_64)
else()
  # A native package: its version is the project's, with no Debian revision. dpkg-shlibdeps
  # (dpkg-dev) works the dependencies out from the binary.
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_PACKAGE_VERSION ${PROJECT_VERSION})
  set(CPACK_DEBIAN_PACKAGE_SECTION science)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  if(PELD_PYTHON)
    set(CPACK_DEB_COMPONENT_INSTALL ON)
    set(CPACK_COMPONENTS_ALL program python)
    set(CPACK_DEBIAN_PROGRAM_PACKAGE_NAME ${PROJECT_NAME})
    set(CPACK_COMPONENT_PROGRAM_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
    # The extension is built for one version of Python 3 and calls numpy at run time.
    set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-${PROJECT_NAME})
    set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
    math(EXPR PELD_PYTHON_NEXT_MINOR "${Python_VERSION_MINOR} + 1")
    set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS
        "python3 (>= ${Python_VERSION_MAJOR}.${Python_VERSION_MINOR}), python3 (<< ${Python_VERSION_MAJOR}.${PELD_PYTHON_NEXT_MINOR}), python3-numpy")
    string(CONCAT CPACK_COMPONENT_PYTHON_DESCRIPTION
      "The Python 3 module peld reads a Fourier map computed by GSAS, with the\n"
      "cell, space group and atoms of its experiment file, into a numpy array,\n"
      "and writes it in every output format of the peld program.")
  endif()
endif()
include(CPack)
