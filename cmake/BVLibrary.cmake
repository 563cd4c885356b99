# bv_add_library(<target> DEPENDS <libs...>)
# One static, position-independent library per subsystem folder; its sources are every .cpp/.c
# file of the folder (new files are picked up without editing the list).
function(bv_add_library target)
  cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
  file(GLOB _src CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.c")
  file(GLOB _hdr CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
  if(NOT _src)
    # A folder whose code has not arrived yet: a header-only placeholder target.
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE "${CMAKE_CURRENT_SOURCE_DIR}")
    target_link_libraries(${target} INTERFACE ${ARG_DEPENDS})
    return()
  endif()
  add_library(${target} STATIC ${_src} ${_hdr})
  target_include_directories(${target} PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}")
  target_link_libraries(${target} PUBLIC ${ARG_DEPENDS} PRIVATE bv_warnings)
endfunction()

# bv_add_tests(LIBS <libs...>)
# Every test_*.cpp file of the calling folder becomes one GoogleTest executable, its cases
# registered with CTest. Test data files are written by the tests themselves, or copied from
# tests/data by the tests through BV_TEST_DATA_DIR.
function(bv_add_tests)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB _tests CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/test_*.cpp")
  file(GLOB _support CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/support_*.cpp")
  get_filename_component(_folder "${CMAKE_CURRENT_SOURCE_DIR}" NAME)
  foreach(_t ${_tests})
    get_filename_component(_name "${_t}" NAME_WE)
    set(_exe "${_folder}_${_name}")
    add_executable(${_exe} ${_t} ${_support})
    target_link_libraries(${_exe} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main bv_warnings)
    target_include_directories(${_exe} PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}")
    target_compile_definitions(${_exe} PRIVATE
        BV_TEST_DATA_DIR="${CMAKE_SOURCE_DIR}/tests/data"
        BV_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
        BV_BINARY_DIR="${CMAKE_BINARY_DIR}")
    gtest_discover_tests(${_exe} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
        PROPERTIES ENVIRONMENT "LC_ALL=C.UTF-8;LANG=C.UTF-8")
  endforeach()
endfunction()
