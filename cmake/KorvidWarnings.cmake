# Every target of ours links korvid_warnings; CI builds with KORVID_WERROR=ON.
add_library(korvid_warnings INTERFACE)
target_compile_options(korvid_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wnon-virtual-dtor -Wimplicit-fallthrough -Wno-missing-field-initializers)
if(KORVID_WERROR)
  target_compile_options(korvid_warnings INTERFACE -Werror)
endif()

# korvid_glob_library(NAME DIR [deps...]): a static library of every .cpp under
# DIR, linking the given dependencies publicly.  Includes are written from the
# repository root ("Grelmark/Core/Terminal.h").
function(korvid_glob_library NAME DIR)
  file(GLOB_RECURSE _sources CONFIGURE_DEPENDS "${DIR}/*.cpp")
  if(_sources)
    add_library(${NAME} STATIC ${_sources})
    target_include_directories(${NAME} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${NAME} PUBLIC ${ARGN} PRIVATE korvid_warnings)
  else()
    # A layer with no code yet: keep the target so that dependents link.
    add_library(${NAME} INTERFACE)
    target_include_directories(${NAME} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${NAME} INTERFACE ${ARGN})
  endif()
endfunction()

# korvid_glob_tests(NAME DIR [deps...]): a GoogleTest program of every .cpp
# under DIR, registered with CTest.
function(korvid_glob_tests NAME DIR)
  file(GLOB_RECURSE _sources CONFIGURE_DEPENDS "${DIR}/*.cpp")
  if(NOT _sources)
    return()
  endif()
  add_executable(${NAME} ${_sources})
  target_link_libraries(${NAME} PRIVATE ${ARGN} GTest::gtest GTest::gmock GTest::gtest_main korvid_warnings)
  target_include_directories(${NAME} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  target_compile_definitions(${NAME} PRIVATE
    KORVID_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    KORVID_BINARY_DIR="${PROJECT_BINARY_DIR}")
  gtest_discover_tests(${NAME} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       PROPERTIES TIMEOUT 300)
endfunction()
