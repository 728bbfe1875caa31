# Shared compile settings and small helpers used by every area.

set(VS_WARNINGS -Wall -Wextra -Wno-unused-parameter -Wno-missing-field-initializers)

if(VS_WERROR)
  list(APPEND VS_WARNINGS -Werror)
endif()

if(VS_SANITIZE AND VS_TSAN)
  message(FATAL_ERROR "VS_SANITIZE and VS_TSAN exclude each other: use two build folders")
endif()

if(VS_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

if(VS_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# The libraries' own sources keep their Japanese texts as Shift-JIS bytes, the way the
# original Windows builds stored them: sources are UTF-8, narrow literals come out as CP932.
function(vs_system_sources target)
  target_compile_options(${target} PRIVATE ${VS_WARNINGS}
    -finput-charset=UTF-8 -fexec-charset=CP932)
endfunction()

# The platform layer, tools and tests are ordinary UTF-8 C++.
function(vs_layer_sources target)
  target_compile_options(${target} PRIVATE ${VS_WARNINGS})
endfunction()

# A static library of every .cpp/.c file in the calling folder (non-recursive).
function(vs_glob_library target kind)
  file(GLOB _srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  add_library(${target} STATIC ${_srcs} ${PROJECT_SOURCE_DIR}/cmake/empty.cpp)
  if(kind STREQUAL "system")
    vs_system_sources(${target})
  else()
    vs_layer_sources(${target})
  endif()
endfunction()

# One GoogleTest executable per test folder, every .cpp in it.
function(vs_glob_test target)
  file(GLOB _srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT _srcs)
    return()
  endif()
  add_executable(${target} ${_srcs})
  target_link_libraries(${target} PRIVATE ${ARGN} GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
  vs_layer_sources(${target})
  # Each test carries its executable's name as label, so that a stage can run chosen ones
  # (ctest -L).
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "VS_TEST_BIN_DIR=${CMAKE_BINARY_DIR}" LABELS ${target})
endfunction()

# Adds every immediate sub-folder that has a CMakeLists.txt (targets may refer to each other
# in any order: CMake resolves links at generate time).
function(vs_add_subdirs)
  file(GLOB _children LIST_DIRECTORIES true CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT _children)
  foreach(_c ${_children})
    if(IS_DIRECTORY ${_c} AND EXISTS ${_c}/CMakeLists.txt)
      add_subdirectory(${_c})
    endif()
  endforeach()
endfunction()

# A facility of the platform layer: every source of platform/<name>/, headers under
# platform/include/, linked to the facilities and libraries it names.
#
# Facilities are shared libraries: a host, the libraries it loads and the components they
# create must all meet one instance of the layer (one handle table, one user, one window set).
function(vs_platform_facility name)
  file(GLOB _srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  add_library(plat_${name} SHARED ${_srcs} ${PROJECT_SOURCE_DIR}/cmake/empty.cpp)
  vs_layer_sources(plat_${name})
  target_link_options(plat_${name} PRIVATE -Wl,--no-undefined)
  target_include_directories(plat_${name} PUBLIC ${PROJECT_SOURCE_DIR}/platform/include)
  target_link_libraries(plat_${name} PUBLIC ${ARGN})
endfunction()
