# The Python module peld (option PELD_PYTHON, off by default): the extension `_peld`, made with
# pybind11 from the library target peld_core that the program links, and the package folder
# <build>/python/peld holding it and __init__.py, so that PYTHONPATH=<build>/python imports it;
# its pytest suite (label "python"); and its installation into the Python's dist-packages. The
# Debian package python3-peld is made in cmake/packaging.cmake.
#
# The Python is the one found as Python_EXECUTABLE: the preset `python` names Debian's
# /usr/bin/python3, with python3-numpy; another python3 first on PATH may lack numpy.
option(PELD_PYTHON "Build the Python module peld (pybind11, numpy)" OFF)
if(NOT PELD_PYTHON)
  return()
endif()
if(CMAKE_CROSSCOMPILING)
  message(FATAL_ERROR "PELD_PYTHON builds the module for the Python of the build machine only")
endif()

# PELD_PYTHON_FOR_PIP: the build of pip's package (setup.py), whose numpy pip installs beside it;
# its configure asks for no modules.
option(PELD_PYTHON_FOR_PIP "The build of the module for pip (setup.py)" OFF)
find_package(Python 3.11 REQUIRED COMPONENTS Interpreter Development.Module)
set(_peld_python_modules numpy pytest)
if(PELD_PYTHON_FOR_PIP)
  set(_peld_python_modules "")
endif()
foreach(module ${_peld_python_modules})
  execute_process(COMMAND ${Python_EXECUTABLE} -c "import ${module}"
                  RESULT_VARIABLE missing OUTPUT_QUIET ERROR_QUIET)
  if(missing AND (module STREQUAL "numpy" OR BUILD_TESTING))
    message(FATAL_ERROR "${Python_EXECUTABLE} cannot import ${module} (Debian: apt-get install "
                        "python3-${module}); or name another Python with -DPython_EXECUTABLE=...")
  endif()
endforeach()
set(PYBIND11_FINDPYTHON ON)
find_package(pybind11 2.10 CONFIG REQUIRED) # Debian: apt-get install pybind11-dev

# The module links the same static library as the program, so that library is built for a
# shared object too.
set_target_properties(peld_core PROPERTIES POSITION_INDEPENDENT_CODE ON)

set(PELD_PYTHON_PACKAGE_DIR ${PROJECT_BINARY_DIR}/python/peld)
# NO_EXTRAS: no link-time optimisation (the library is not built for it) and no stripping here
# (the packages strip).
pybind11_add_module(peld_python MODULE NO_EXTRAS python/src/module.cpp)
target_link_libraries(peld_python PRIVATE peld_core)
set_target_properties(peld_python PROPERTIES
  OUTPUT_NAME _peld
  LIBRARY_OUTPUT_DIRECTORY ${PELD_PYTHON_PACKAGE_DIR})
# The package's Python files: __init__.py, the types of the extension (_peld.pyi) and the marker
# py.typed that tells type checkers to use them.
set(PELD_PYTHON_FILES python/peld/__init__.py python/peld/_view.py python/peld/_peld.pyi
    python/peld/py.typed)
foreach(file ${PELD_PYTHON_FILES})
  get_filename_component(name ${file} NAME)
  configure_file(${PROJECT_SOURCE_DIR}/${file} ${PELD_PYTHON_PACKAGE_DIR}/${name} COPYONLY)
endforeach()

# Installed where that Python looks: Debian's reads the distribution's packages from
# /usr/lib/python3/dist-packages and those installed locally from
# <prefix>/lib/python3.X/dist-packages (/usr/local by default). The prefix is known only when
# installing (CPack installs under /usr), so the folder is chosen then; PELD_PYTHON_INSTALL_DIR,
# relative to the prefix, overrides the choice.
set(PELD_PYTHON_INSTALL_DIR "" CACHE STRING
    "Folder of the Python package peld under the installation prefix (default: the prefix's dist-packages)")
install(CODE "
  set(PELD_PYTHON_DIR \"${PELD_PYTHON_INSTALL_DIR}\")
  if(PELD_PYTHON_DIR STREQUAL \"\" AND CMAKE_INSTALL_PREFIX STREQUAL \"/usr\")
    set(PELD_PYTHON_DIR lib/python3/dist-packages)
  elseif(PELD_PYTHON_DIR STREQUAL \"\")
    set(PELD_PYTHON_DIR lib/python${Python_VERSION_MAJOR}.${Python_VERSION_MINOR}/dist-packages)
  endif()" COMPONENT python)
install(TARGETS peld_python LIBRARY DESTINATION "\${PELD_PYTHON_DIR}/peld" COMPONENT python)
install(FILES ${PELD_PYTHON_FILES} DESTINATION "\${PELD_PYTHON_DIR}/peld" COMPONENT python)

# The pytest suite, against the package in the build folder, the program (whose outputs the
# module's must equal) and fixture maps written by the C++ suites' builders. No cache or
# bytecode is written into the source tree.
if(BUILD_TESTING)
  add_executable(peld_python_fixtures python/tests/make_fixtures.cpp)
  target_link_libraries(peld_python_fixtures PRIVATE peld_map_builder peld_exp_builder)
  add_test(NAME python
           COMMAND ${Python_EXECUTABLE} -m pytest -p no:cacheprovider -q -rs
                   ${PROJECT_SOURCE_DIR}/python/tests)
  set_tests_properties(python PROPERTIES
    LABELS python
    ENVIRONMENT "PYTHONPATH=${PROJECT_BINARY_DIR}/python;PYTHONDONTWRITEBYTECODE=1;PELD_BINARY=$<TARGET_FILE:peld>;PELD_FIXTURES_TOOL=$<TARGET_FILE:peld_python_fixtures>;PELD_EXAMPLES=${PROJECT_SOURCE_DIR}/examples")
endif()
