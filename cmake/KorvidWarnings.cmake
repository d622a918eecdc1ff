# Every target of ours links korvid_warnings; CI builds with KORVID_WERROR=ON.
add_library(korvid_warnings INTERFACE)
target_compile_options(korvid_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wnon-virtual-dtor -Wimplicit-fallthrough -Wno-missing-field-initializers)
if(KORVID_WERROR)
  target_compile_options(korvid_warnings INTERFACE -Werror)
endif()

# Layers hold by construction: a target's include root is a folder in the
# build tree that holds only its own source folder (a link to it), and it sees
# the layers below it only through the include roots of what it links.  An
# include of a layer above fails to compile.  Includes are written from the
# repository root ("Grelmark/Core/Terminal/Terminal.h").
function(korvid_layer_root TARGET DIR)
  set(_root ${CMAKE_BINARY_DIR}/layers/${TARGET})
  file(RELATIVE_PATH _rel ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/${DIR})
  get_filename_component(_parent ${_root}/${_rel} DIRECTORY)
  file(MAKE_DIRECTORY ${_parent})
  if(NOT EXISTS ${_root}/${_rel})
    file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR}/${DIR} ${_root}/${_rel} SYMBOLIC)
  endif()
  get_target_property(_type ${TARGET} TYPE)
  if(_type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${TARGET} INTERFACE ${_root})
  elseif(_type STREQUAL "EXECUTABLE")
    target_include_directories(${TARGET} PRIVATE ${_root})
  else()
    target_include_directories(${TARGET} PUBLIC ${_root})
  endif()
endfunction()

# korvid_glob_library(NAME DIR [deps...]): a static library of every .cpp under
# DIR, linking the given dependencies (the layers below) publicly.
function(korvid_glob_library NAME DIR)
  file(GLOB_RECURSE _sources CONFIGURE_DEPENDS "${DIR}/*.cpp")
  if(_sources)
    add_library(${NAME} STATIC ${_sources})
    target_link_libraries(${NAME} PUBLIC ${ARGN} PRIVATE korvid_warnings)
  else()
    # A layer with no code yet: keep the target so that dependents link.
    add_library(${NAME} INTERFACE)
    target_link_libraries(${NAME} INTERFACE ${ARGN})
  endif()
  korvid_layer_root(${NAME} ${DIR})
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
