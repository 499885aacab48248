# 3Dmol.js, the field's web viewer of molecules and maps, drawn into the report's 3D view: the
# minified build of its npm package (build/3Dmol-min.js), compiled into peld as data with the
# package's LICENSE, which every page that holds the script carries as a comment and the
# packages' notices carry too (cmake/packaging.cmake).
#
# One version is pinned and checked: the tarball against npm's sha512 integrity, the script
# against its SHA-256 (so that a folder given by hand is the same script). The package comes from
# a folder given with -DPELD_3DMOL_DIR=<folder> (an unpacked npm package: <folder>/build/3Dmol-min.js
# and <folder>/LICENSE), which needs no network; otherwise `npm pack 3dmol@VERSION` fetches the
# tarball into the build tree, where it is unpacked (and kept for the next configure).
#
# The script becomes a generated source file of raw string literals, each under the 64 KiB that
# ISO C++ compilers must take (g++ -Wpedantic warns beyond it), cut between characters of UTF-8.
# It compiles in well under a second with g++ and MinGW alike.

set(PELD_3DMOL_VERSION 2.5.5)
# npm view 3dmol@2.5.5 dist.integrity
set(PELD_3DMOL_INTEGRITY
    "sha512-kqNHouGqq3YfW58174tdERvm0XYTmP0tavQKOqIw1ouc2OJ7epkXEFrtEkVXV0clBZT2Ze2xHRC/qxX0u0qCdw==")
# The same digest in hex, as CMake's file(SHA512) gives it.
set(PELD_3DMOL_TARBALL_SHA512
    92a347a2e1aaab761f5b9f35ef8b5d111be6d1761398fd2d6af40a3aa230d68b9cd8e27b7a9917105aed1245575747250594f665edb11d10bfab15f4bb4a8277)
set(PELD_3DMOL_SCRIPT_SHA256 f7cc78921ae72e7623e89cdd111434f58c2efddd2ffda1cd212644b406fb8016)

# The environment's PELD_3DMOL_DIR at the first configure is the default (so CI and pip's build
# can name the folder without touching the presets).
set(PELD_3DMOL_DIR "$ENV{PELD_3DMOL_DIR}" CACHE PATH
    "Folder of the unpacked npm package 3dmol ${PELD_3DMOL_VERSION} (build/3Dmol-min.js, LICENSE); empty: fetched with npm pack")

set(_peld_3dmol_work ${PROJECT_BINARY_DIR}/_deps/3dmol)
if(PELD_3DMOL_DIR)
  set(_peld_3dmol_package ${PELD_3DMOL_DIR})
  set(_peld_3dmol_origin "the folder ${PELD_3DMOL_DIR}")
  if(NOT EXISTS ${_peld_3dmol_package}/build/3Dmol-min.js OR NOT EXISTS ${_peld_3dmol_package}/LICENSE)
    message(FATAL_ERROR
      "PELD_3DMOL_DIR=${PELD_3DMOL_DIR} holds no build/3Dmol-min.js and LICENSE: give the folder "
      "of the unpacked npm package 3dmol ${PELD_3DMOL_VERSION} (the \"package\" folder of "
      "`npm pack 3dmol@${PELD_3DMOL_VERSION}`'s tarball), or leave it empty to have it fetched.")
  endif()
else()
  set(_peld_3dmol_package ${_peld_3dmol_work}/package)
  set(_peld_3dmol_origin "npm's 3dmol-${PELD_3DMOL_VERSION}.tgz, fetched into ${_peld_3dmol_work}")
  set(_peld_3dmol_tarball ${_peld_3dmol_work}/3dmol-${PELD_3DMOL_VERSION}.tgz)
  set(_peld_3dmol_failure "")
  if(EXISTS ${_peld_3dmol_tarball})
    file(SHA512 ${_peld_3dmol_tarball} _peld_digest)
  endif()
  if(NOT EXISTS ${_peld_3dmol_tarball} OR NOT _peld_digest STREQUAL PELD_3DMOL_TARBALL_SHA512)
    message(STATUS "Fetching 3Dmol.js ${PELD_3DMOL_VERSION} with npm pack")
    find_program(PELD_NPM npm)
    file(REMOVE_RECURSE ${_peld_3dmol_work})
    file(MAKE_DIRECTORY ${_peld_3dmol_work})
    if(NOT PELD_NPM)
      set(_peld_3dmol_failure "npm is not installed")
    else()
      execute_process(COMMAND ${PELD_NPM} pack --silent 3dmol@${PELD_3DMOL_VERSION}
        WORKING_DIRECTORY ${_peld_3dmol_work}
        RESULT_VARIABLE _peld_result OUTPUT_VARIABLE _peld_output ERROR_VARIABLE _peld_output)
      if(NOT _peld_result EQUAL 0 OR NOT EXISTS ${_peld_3dmol_tarball})
        set(_peld_3dmol_failure
            "`npm pack 3dmol@${PELD_3DMOL_VERSION}` failed (${_peld_result}):\n${_peld_output}")
      else()
        file(SHA512 ${_peld_3dmol_tarball} _peld_digest)
        if(NOT _peld_digest STREQUAL PELD_3DMOL_TARBALL_SHA512)
          set(_peld_3dmol_failure "${_peld_3dmol_tarball} is not the pinned tarball: its "
              "SHA-512 is ${_peld_digest}, not that of ${PELD_3DMOL_INTEGRITY}")
          file(REMOVE ${_peld_3dmol_tarball})
        endif()
      endif()
    endif()
    if(_peld_3dmol_failure)
      message(FATAL_ERROR
        "peld compiles 3Dmol.js ${PELD_3DMOL_VERSION} into its report, and fetching it failed: "
        "${_peld_3dmol_failure}\n"
        "Install npm (Debian: apt-get install npm) where the npm registry is reachable, or give "
        "the folder of the unpacked package with -DPELD_3DMOL_DIR=<folder> (made elsewhere by "
        "`npm pack 3dmol@${PELD_3DMOL_VERSION}` and `tar xzf 3dmol-${PELD_3DMOL_VERSION}.tgz`).")
    endif()
  endif()
  if(NOT EXISTS ${_peld_3dmol_package}/build/3Dmol-min.js)
    file(ARCHIVE_EXTRACT INPUT ${_peld_3dmol_tarball} DESTINATION ${_peld_3dmol_work}
         PATTERNS package/build/3Dmol-min.js package/LICENSE package/package.json)
  endif()
endif()

set(_peld_3dmol_script ${_peld_3dmol_package}/build/3Dmol-min.js)
set(_peld_3dmol_licence ${_peld_3dmol_package}/LICENSE)
file(SHA256 ${_peld_3dmol_script} _peld_digest)
if(NOT _peld_digest STREQUAL PELD_3DMOL_SCRIPT_SHA256)
  message(FATAL_ERROR
    "${_peld_3dmol_script} is not 3Dmol.js ${PELD_3DMOL_VERSION}'s build/3Dmol-min.js: its "
    "SHA-256 is ${_peld_digest}, not ${PELD_3DMOL_SCRIPT_SHA256}.")
endif()
message(STATUS "3Dmol.js ${PELD_3DMOL_VERSION}: ${_peld_3dmol_origin}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${_peld_3dmol_script} ${_peld_3dmol_licence})
set(PELD_3DMOL_LICENSE_FILE ${_peld_3dmol_licence})

# The text of `file` as raw string literals, each of at most `limit` bytes and cut before a
# byte that starts a character, into `result`.
function(peld_raw_string_parts file limit result)
  file(READ ${file} hex HEX)
  string(LENGTH "${hex}" hex_length)
  math(EXPR size "${hex_length} / 2")
  set(delimiter "peld")
  file(READ ${file} whole)
  string(FIND "${whole}" ")${delimiter}\"" clash)
  if(NOT clash EQUAL -1)
    message(FATAL_ERROR "${file} holds the raw string's end \")${delimiter}\"")
  endif()
  set(parts "")
  set(start 0)
  while(start LESS size)
    math(EXPR end "${start} + ${limit}")
    if(end GREATER size)
      set(end ${size})
    else()
      # Back to the first byte of a character: a continuation byte of UTF-8 is 10xxxxxx.
      while(TRUE)
        math(EXPR at "${end} * 2")
        string(SUBSTRING "${hex}" ${at} 1 high)
        if(NOT high MATCHES "^[89ab]$")
          break()
        endif()
        math(EXPR end "${end} - 1")
      endwhile()
    endif()
    math(EXPR length "${end} - ${start}")
    file(READ ${file} piece OFFSET ${start} LIMIT ${length})
    string(APPEND parts "    std::string_view{R\"${delimiter}(${piece})${delimiter}\", ${length}},\n")
    set(start ${end})
  endwhile()
  set(${result} "${parts}" PARENT_SCOPE)
endfunction()

peld_raw_string_parts(${_peld_3dmol_script} 60000 _peld_script_parts)
peld_raw_string_parts(${_peld_3dmol_licence} 60000 _peld_licence_parts)
string(CONCAT _peld_3dmol_source
  "// Generated by cmake/three_dmol.cmake from 3Dmol.js ${PELD_3DMOL_VERSION} (npm package 3dmol):\n"
  "// build/3Dmol-min.js and LICENSE, byte for byte. Do not edit.\n"
  "#include \"writers/report/three_dmol.hpp\"\n\n"
  "namespace peld {\n\nnamespace {\n\n"
  "constexpr std::string_view SCRIPT[] = {\n${_peld_script_parts}};\n\n"
  "constexpr std::string_view LICENCE[] = {\n${_peld_licence_parts}};\n\n"
  "} // namespace\n\n"
  "std::span<const std::string_view> three_dmol_script() { return SCRIPT; }\n\n"
  "std::span<const std::string_view> three_dmol_licence() { return LICENCE; }\n\n"
  "std::string_view three_dmol_version() { return \"${PELD_3DMOL_VERSION}\"; }\n\n"
  "} // namespace peld\n")
set(PELD_3DMOL_SOURCE ${PROJECT_BINARY_DIR}/generated/three_dmol_script.cpp)
# Written anew only when it changes, so that a configure does not recompile it.
file(WRITE ${PELD_3DMOL_SOURCE}.new "${_peld_3dmol_source}")
configure_file(${PELD_3DMOL_SOURCE}.new ${PELD_3DMOL_SOURCE} COPYONLY)
