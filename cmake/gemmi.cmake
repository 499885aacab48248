# gemmi's space-group tables (gemmi/symmetry.hpp), a build-time dependency only: the headers are
# compiled in, nothing of gemmi is linked or shipped. In the gemmi versions Debian ships (0.5.x)
# symmetry.hpp and the fail.hpp it includes are wholly inline, the table included; the check at
# the end refuses a version whose tables live in gemmi's compiled library.
#
# The headers come from the system (Debian's gemmi-dev) when it has them, and otherwise from
# Debian's package fetched into the build tree: `apt-get download` needs no root, `dpkg-deb -x`
# unpacks it. The target peld_gemmi carries the include folder. That folder holds gemmi's headers
# and nothing else, so that the Windows cross-build, whose toolchain confines its own includes to
# MinGW's root, can be given it without seeing the host's C library headers.

set(PELD_GEMMI_WORK_DIR ${PROJECT_BINARY_DIR}/_deps/gemmi)

# The host's headers serve every target platform: search the host's folders even when
# cross-compiling.
find_path(PELD_GEMMI_SYSTEM_INCLUDE_DIR gemmi/symmetry.hpp
  PATHS /usr/local/include /usr/include
  NO_CMAKE_FIND_ROOT_PATH
  DOC "Folder holding the system's gemmi/symmetry.hpp")

set(_peld_gemmi_source "")
if(PELD_GEMMI_SYSTEM_INCLUDE_DIR AND EXISTS ${PELD_GEMMI_SYSTEM_INCLUDE_DIR}/gemmi/symmetry.hpp)
  set(_peld_gemmi_source ${PELD_GEMMI_SYSTEM_INCLUDE_DIR})
  set(_peld_gemmi_origin "the system")
else()
  set(_peld_gemmi_unpacked ${PELD_GEMMI_WORK_DIR}/package/usr/include)
  if(NOT EXISTS ${_peld_gemmi_unpacked}/gemmi/symmetry.hpp)
    message(STATUS "gemmi/symmetry.hpp not found on the system; fetching Debian's gemmi-dev")
    find_program(PELD_APT_GET apt-get)
    find_program(PELD_DPKG_DEB dpkg-deb)
    set(_peld_gemmi_failure "")
    if(NOT PELD_APT_GET OR NOT PELD_DPKG_DEB)
      set(_peld_gemmi_failure "apt-get and dpkg-deb are not both available")
    else()
      file(REMOVE_RECURSE ${PELD_GEMMI_WORK_DIR}/download ${PELD_GEMMI_WORK_DIR}/package)
      file(MAKE_DIRECTORY ${PELD_GEMMI_WORK_DIR}/download)
      execute_process(COMMAND ${PELD_APT_GET} download gemmi-dev
        WORKING_DIRECTORY ${PELD_GEMMI_WORK_DIR}/download
        RESULT_VARIABLE _peld_result OUTPUT_VARIABLE _peld_output ERROR_VARIABLE _peld_output)
      file(GLOB _peld_gemmi_debs ${PELD_GEMMI_WORK_DIR}/download/gemmi-dev_*.deb)
      if(NOT _peld_result EQUAL 0 OR NOT _peld_gemmi_debs)
        set(_peld_gemmi_failure "`apt-get download gemmi-dev` failed (${_peld_result}):\n${_peld_output}")
      else()
        list(GET _peld_gemmi_debs 0 _peld_gemmi_deb)
        execute_process(COMMAND ${PELD_DPKG_DEB} -x ${_peld_gemmi_deb} ${PELD_GEMMI_WORK_DIR}/package
          RESULT_VARIABLE _peld_result OUTPUT_VARIABLE _peld_output ERROR_VARIABLE _peld_output)
        if(NOT _peld_result EQUAL 0)
          set(_peld_gemmi_failure "`dpkg-deb -x ${_peld_gemmi_deb}` failed:\n${_peld_output}")
        elseif(NOT EXISTS ${_peld_gemmi_unpacked}/gemmi/symmetry.hpp)
          set(_peld_gemmi_failure "${_peld_gemmi_deb} holds no usr/include/gemmi/symmetry.hpp")
        endif()
      endif()
    endif()
    if(_peld_gemmi_failure)
      message(FATAL_ERROR
        "peld needs gemmi's space-group header gemmi/symmetry.hpp at build time.\n"
        "It is not installed, and fetching Debian's package into the build tree failed: "
        "${_peld_gemmi_failure}\n"
        "Install it (Debian: apt-get install gemmi-dev), or run `apt-get update` so that "
        "`apt-get download gemmi-dev` can fetch it, or give the folder that holds "
        "gemmi/symmetry.hpp with -DPELD_GEMMI_SYSTEM_INCLUDE_DIR=<folder>.")
    endif()
  endif()
  set(_peld_gemmi_source ${_peld_gemmi_unpacked})
  set(_peld_gemmi_origin "Debian's gemmi-dev, fetched into ${PELD_GEMMI_WORK_DIR}")
endif()

# A folder of gemmi's headers alone.
set(PELD_GEMMI_INCLUDE_DIR ${PELD_GEMMI_WORK_DIR}/include)
file(REMOVE_RECURSE ${PELD_GEMMI_INCLUDE_DIR})
file(COPY ${_peld_gemmi_source}/gemmi DESTINATION ${PELD_GEMMI_INCLUDE_DIR})
message(STATUS "gemmi headers: ${_peld_gemmi_origin} (${_peld_gemmi_source})")

# The headers must compile and link on their own, with this compiler: a gemmi whose space-group
# table needs its compiled library fails here rather than at peld's link.
include(CheckCXXSourceCompiles)
string(MD5 _peld_gemmi_key "${_peld_gemmi_source};${CMAKE_CXX_COMPILER}")
set(CMAKE_REQUIRED_INCLUDES ${PELD_GEMMI_INCLUDE_DIR})
set(CMAKE_REQUIRED_QUIET ON)
check_cxx_source_compiles([[
#include <gemmi/symmetry.hpp>
int main() {
  const gemmi::SpaceGroup* sg = gemmi::find_spacegroup_by_name("P 1 21/c 1");
  return sg != nullptr && sg->operations().order() == 4 ? 0 : 1;
}
]] PELD_GEMMI_HEADER_ONLY_${_peld_gemmi_key})
unset(CMAKE_REQUIRED_INCLUDES)
unset(CMAKE_REQUIRED_QUIET)
if(NOT PELD_GEMMI_HEADER_ONLY_${_peld_gemmi_key})
  unset(PELD_GEMMI_HEADER_ONLY_${_peld_gemmi_key} CACHE) # tried again at the next configure
  message(FATAL_ERROR
    "gemmi's headers in ${_peld_gemmi_source} do not build a program on their own with "
    "${CMAKE_CXX_COMPILER}: peld needs a gemmi whose gemmi/symmetry.hpp is header-only, such as "
    "Debian 12's gemmi-dev 0.5.7.")
endif()

add_library(peld_gemmi INTERFACE)
target_include_directories(peld_gemmi SYSTEM INTERFACE ${PELD_GEMMI_INCLUDE_DIR})
