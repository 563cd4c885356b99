# SUNDIALS 6.4.1 built inside the project: static, position independent, CVODE only, with KLU.
# The solver extensions include CVODE's private headers, so the source tree itself is needed,
# not an installed library. build.sh fetches and unpacks it; the build never reaches the network.
set(BV_SUNDIALS_SOURCE_DIR "${CMAKE_SOURCE_DIR}/build/_cache/sundials-6.4.1" CACHE PATH
    "Unpacked SUNDIALS 6.4.1 source tree")

if(NOT EXISTS "${BV_SUNDIALS_SOURCE_DIR}/CMakeLists.txt")
  message(FATAL_ERROR "SUNDIALS source tree not found at '${BV_SUNDIALS_SOURCE_DIR}'. "
                      "Run ./build.sh, or set BV_SUNDIALS_SOURCE_DIR to an unpacked SUNDIALS 6.4.1 tree.")
endif()
file(STRINGS "${BV_SUNDIALS_SOURCE_DIR}/CMakeLists.txt" _bv_sun_ver REGEX "set\\(PACKAGE_VERSION_(MAJOR|MINOR|PATCH) ")
string(REGEX REPLACE ".*MAJOR \"([0-9]+)\".*MINOR \"([0-9]+)\".*PATCH \"([0-9]+)\".*" "\\1.\\2.\\3" _bv_sun_version "${_bv_sun_ver}")
if(NOT _bv_sun_version STREQUAL "6.4.1")
  message(FATAL_ERROR "SUNDIALS source tree at '${BV_SUNDIALS_SOURCE_DIR}' is version '${_bv_sun_version}'; "
                      "this project needs exactly 6.4.1.")
endif()

find_path(BV_KLU_INCLUDE_DIR klu.h PATHS /usr/include/suitesparse REQUIRED)
find_library(BV_KLU_LIBRARY klu REQUIRED)
get_filename_component(_bv_klu_libdir "${BV_KLU_LIBRARY}" DIRECTORY)

foreach(_opt BUILD_ARKODE BUILD_CVODES BUILD_IDA BUILD_IDAS BUILD_KINSOL BUILD_SHARED_LIBS
             EXAMPLES_ENABLE_C EXAMPLES_ENABLE_CXX EXAMPLES_INSTALL BUILD_FORTRAN_MODULE_INTERFACE
             BUILD_BENCHMARKS SUNDIALS_BUILD_WITH_MONITORING SUNDIALS_BUILD_WITH_PROFILING BUILD_NVECTOR_MANYVECTOR)
  set(${_opt} OFF CACHE BOOL "" FORCE)
endforeach()
set(BUILD_CVODE ON CACHE BOOL "" FORCE)
set(BUILD_STATIC_LIBS ON CACHE BOOL "" FORCE)
set(ENABLE_KLU ON CACHE BOOL "" FORCE)
set(KLU_INCLUDE_DIR "${BV_KLU_INCLUDE_DIR}" CACHE PATH "" FORCE)
set(KLU_LIBRARY_DIR "${_bv_klu_libdir}" CACHE PATH "" FORCE)
set(SUNDIALS_INDEX_SIZE 64 CACHE STRING "" FORCE)
set(SUNDIALS_PRECISION double CACHE STRING "" FORCE)

# SUNDIALS is third-party code: no warnings-as-errors, but the sanitizer flags (global) apply.
add_subdirectory("${BV_SUNDIALS_SOURCE_DIR}" "${CMAKE_BINARY_DIR}/sundials" EXCLUDE_FROM_ALL)

# The serial vector kernels (nvector_serial.c) are about half of an integration step on a room
# of a few hundred unknowns. Under strict IEEE order their reductions (dot product, weighted RMS
# norm) are one chain of dependent additions; with reassociation allowed the compiler keeps
# independent partial sums in vector registers and unrolls them (three times faster at n = 373).
# Only this one source gets the options, at compile time only: no -ffast-math, so nothing links
# crtfastmath.o or changes the process's floating-point modes, no instruction set beyond the
# x86-64 baseline, and our own code keeps strict IEEE semantics. The reduced values change only
# by rounding. No peeling for alignment: the order of the partial sums then depends only on the
# vector's length, never on where its data lies, so equal runs give equal bits.
set(_bv_nvec_reassociate -fassociative-math -fno-signed-zeros -fno-trapping-math -funroll-loops)
if(CMAKE_C_COMPILER_ID STREQUAL "GNU")
  list(APPEND _bv_nvec_reassociate -fvariable-expansion-in-unroller --param=vect-max-peeling-for-alignment=0)
endif()
target_compile_options(sundials_nvecserial_obj_static PRIVATE ${_bv_nvec_reassociate})

# One interface target for everything of ours that uses SUNDIALS; the private headers are
# meant for integrator_ext/ only.
add_library(bv_sundials INTERFACE)
target_link_libraries(bv_sundials INTERFACE sundials_cvode_static sundials_sunlinsolklu_static ${BV_KLU_LIBRARY})
target_include_directories(bv_sundials SYSTEM INTERFACE
    "${BV_SUNDIALS_SOURCE_DIR}/include" "${CMAKE_BINARY_DIR}/sundials/include" "${BV_KLU_INCLUDE_DIR}")
add_library(bv_sundials_private INTERFACE)
target_link_libraries(bv_sundials_private INTERFACE bv_sundials)
target_include_directories(bv_sundials_private SYSTEM INTERFACE
    "${BV_SUNDIALS_SOURCE_DIR}/src/cvode" "${BV_SUNDIALS_SOURCE_DIR}/src/sundials")
