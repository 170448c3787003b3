# One static library per subsystem folder, made of every source file in it.
# A folder without sources yet gives an interface library, so that the
# layers above can already name it.
function(zet_subsystem name)
  cmake_parse_arguments(ARG "" "" "DEPS;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  foreach(pattern IN LISTS ARG_EXCLUDE)
    list(FILTER srcs EXCLUDE REGEX "${pattern}")
  endforeach()
  if(srcs)
    add_library(zet_${name} STATIC ${srcs})
    target_include_directories(zet_${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(zet_${name} PUBLIC ${ARG_DEPS})
  else()
    add_library(zet_${name} INTERFACE)
    target_include_directories(zet_${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(zet_${name} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# One GoogleTest executable per subsystem: tests/<folder>/*.cpp, its cases
# named "<folder>.<Suite>.<Case>" so that `ctest -R '^folder\.'` selects it,
# each run with the ENVIRONMENT given.
function(zet_tests folder)
  cmake_parse_arguments(ARG "" "" "LIBS;ENVIRONMENT" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(test_${folder} ${srcs})
  target_link_libraries(test_${folder} PRIVATE ${ARG_LIBS} zet_test_support GTest::gtest_main GTest::gmock)
  set_target_properties(test_${folder} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  gtest_discover_tests(test_${folder} TEST_PREFIX "${folder}." DISCOVERY_TIMEOUT 120
                       PROPERTIES ENVIRONMENT "${ARG_ENVIRONMENT}")
endfunction()
