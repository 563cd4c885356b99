# Makes the FMU's binary self-contained (run with cmake -P):
#   cmake -DBV_BINARY=<FMU binary in the stage> -DBV_DOC_DIR=<stage>/documentation
#         -DBV_SUNDIALS_SOURCE_DIR=<SUNDIALS tree> [-DBV_SANITIZE=ON] -P BVBundleLibraries.cmake
# Every shared library the binary needs, directly or through another bundled library, except
# glibc's own, is copied beside it under the name it is needed by; the binary and every bundled
# library get the run path $ORIGIN, so that the loader finds them there and not on the machine.
# The license text (Debian copyright file) of each bundled library's package goes to
# <doc>/licenses/<package>.txt together with the common license texts those files refer to,
# the license of the SUNDIALS code linked into the binary, and index.txt naming library, package
# and version. Fails when a library cannot be resolved or has no license text.
cmake_minimum_required(VERSION 3.24)
include("${CMAKE_CURRENT_LIST_DIR}/BVHostLibraries.cmake")

foreach(_var BV_BINARY BV_DOC_DIR BV_SUNDIALS_SOURCE_DIR)
  if(NOT ${_var})
    message(FATAL_ERROR "BVBundleLibraries: ${_var} is not set")
  endif()
endforeach()
get_filename_component(_libdir "${BV_BINARY}" DIRECTORY)
set(_licdir "${BV_DOC_DIR}/licenses")

find_program(_patchelf patchelf REQUIRED)
find_program(_dpkg_query dpkg-query REQUIRED)

set(_host_regexes "")
foreach(_lib ${BV_GLIBC_LIBRARIES})
  string(REPLACE "." "\\." _re "${_lib}")
  string(REPLACE "+" "\\+" _re "${_re}")
  list(APPEND _host_regexes "^${_re}$")
endforeach()
if(BV_SANITIZE)
  list(APPEND _host_regexes "${BV_SANITIZER_RUNTIME_REGEX}")
endif()

# the build machine's own loader rules find the libraries to copy (they come from this machine);
# the copies' run path makes the package independent of them
file(GET_RUNTIME_DEPENDENCIES
  LIBRARIES "${BV_BINARY}"
  RESOLVED_DEPENDENCIES_VAR _resolved
  UNRESOLVED_DEPENDENCIES_VAR _unresolved
  CONFLICTING_DEPENDENCIES_PREFIX _conflict
  PRE_EXCLUDE_REGEXES ${_host_regexes})
if(_unresolved)
  message(FATAL_ERROR "BVBundleLibraries: libraries not found: ${_unresolved}")
endif()
if(_conflict_FILENAMES)
  message(FATAL_ERROR "BVBundleLibraries: libraries found in more than one place: ${_conflict_FILENAMES}")
endif()
list(SORT _resolved)

# the Debian package holding a library file (dpkg records either the /lib or the /usr/lib form)
function(_bv_owning_package path out)
  file(REAL_PATH "${path}" _real)
  set(_candidates "${path}" "${_real}")
  foreach(_p "${path}" "${_real}")
    if(_p MATCHES "^/usr(/.*)$")
      list(APPEND _candidates "${CMAKE_MATCH_1}")
    else()
      list(APPEND _candidates "/usr${_p}")
    endif()
  endforeach()
  foreach(_p ${_candidates})
    execute_process(COMMAND "${_dpkg_query}" -S "${_p}" OUTPUT_VARIABLE _owner RESULT_VARIABLE _rc ERROR_QUIET)
    if(_rc EQUAL 0 AND _owner MATCHES "^([^:, ]+)(:[a-z0-9]+)?: ")
      set(${out} "${CMAKE_MATCH_1}" PARENT_SCOPE)
      return()
    endif()
  endforeach()
  message(FATAL_ERROR "BVBundleLibraries: no Debian package holds '${path}', so its license is unknown")
endfunction()

file(REMOVE_RECURSE "${_licdir}")
file(MAKE_DIRECTORY "${_licdir}/common-licenses")
set(_index "# library\tDebian package\tversion\tlicense text\n")
set(_packages "")
set(_common "")
foreach(_dep ${_resolved})
  get_filename_component(_name "${_dep}" NAME)
  file(REAL_PATH "${_dep}" _real)
  file(COPY_FILE "${_real}" "${_libdir}/${_name}")
  _bv_owning_package("${_dep}" _pkg)
  execute_process(COMMAND "${_dpkg_query}" -W "-f=\${Version}" "${_pkg}" OUTPUT_VARIABLE _version
                  RESULT_VARIABLE _rc ERROR_QUIET)
  set(_copyright "/usr/share/doc/${_pkg}/copyright")
  if(NOT _rc EQUAL 0 OR NOT EXISTS "${_copyright}")
    message(FATAL_ERROR "BVBundleLibraries: no version or license text of package '${_pkg}' (${_name})")
  endif()
  string(APPEND _index "${_name}\t${_pkg}\t${_version}\t${_pkg}.txt\n")
  if(NOT _pkg IN_LIST _packages)
    list(APPEND _packages "${_pkg}")
    file(COPY_FILE "${_copyright}" "${_licdir}/${_pkg}.txt")
    # the full texts of the licenses a copyright file refers to, e.g. /usr/share/common-licenses/LGPL-2.1
    file(READ "${_copyright}" _text)
    string(REGEX MATCHALL "/usr/share/common-licenses/[A-Za-z0-9+_.-]*[A-Za-z0-9+_-]" _refs "${_text}")
    list(APPEND _common ${_refs})
  endif()
endforeach()
list(REMOVE_DUPLICATES _common)
foreach(_ref ${_common})
  if(EXISTS "${_ref}")
    get_filename_component(_lic "${_ref}" NAME)
    file(REAL_PATH "${_ref}" _real)
    file(COPY_FILE "${_real}" "${_licdir}/common-licenses/${_lic}.txt")
  endif()
endforeach()

# SUNDIALS is linked into the binary: its license and notice go along as well
file(READ "${BV_SUNDIALS_SOURCE_DIR}/LICENSE" _sundials_license)
file(READ "${BV_SUNDIALS_SOURCE_DIR}/NOTICE" _sundials_notice)
file(WRITE "${_licdir}/sundials.txt" "${_sundials_license}\n${_sundials_notice}")
string(APPEND _index "(linked into the binary)\tsundials\t6.4.1\tsundials.txt\n")
file(WRITE "${_licdir}/index.txt" "${_index}")

# DT_RPATH rather than DT_RUNPATH: it is searched before LD_LIBRARY_PATH, so that a host's own
# library folders cannot replace the bundled copies with other builds of the same names
foreach(_file "${BV_BINARY}" ${_resolved})
  get_filename_component(_name "${_file}" NAME)
  execute_process(COMMAND "${_patchelf}" --force-rpath --set-rpath "$ORIGIN" "${_libdir}/${_name}"
                  RESULT_VARIABLE _rc)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "BVBundleLibraries: patchelf failed on ${_name}")
  endif()
endforeach()
