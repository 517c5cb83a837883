# Everything comes from Debian's packages (scripts/setup installs them); nothing is downloaded.

# RE2 (the LOG filter's expressions) is always linked from its static library: Debian's on Linux,
# and for Windows the one scripts/build-re2-mingw makes from Debian's source package.
if(CMAKE_CROSSCOMPILING AND WIN32)
  set(VARNO_RE2_ROOT "${PROJECT_SOURCE_DIR}/build/re2-mingw/install" CACHE PATH
      "RE2 built for MinGW by scripts/build-re2-mingw (holds include/ and lib/)")
  set(_varno_re2_search PATHS "${VARNO_RE2_ROOT}" NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
endif()
find_path(VARNO_RE2_INCLUDE_DIR re2/re2.h ${_varno_re2_search} PATH_SUFFIXES include REQUIRED)
find_library(VARNO_RE2_LIBRARY NAMES libre2.a ${_varno_re2_search} PATH_SUFFIXES lib REQUIRED)
find_package(Threads REQUIRED)
add_library(varno_re2 STATIC IMPORTED)
set_target_properties(varno_re2 PROPERTIES IMPORTED_LOCATION "${VARNO_RE2_LIBRARY}")
target_include_directories(varno_re2 SYSTEM INTERFACE "${VARNO_RE2_INCLUDE_DIR}")
target_link_libraries(varno_re2 INTERFACE Threads::Threads)

# fmt's compiled part, built once from its headers (cmake/fmt_compiled_once.cpp): Debian ships
# fmt's library for Linux only and as a shared library, and both programs link it in.
function(varno_fmt_compiled_once)
  add_library(varno_fmt STATIC "${PROJECT_SOURCE_DIR}/cmake/fmt_compiled_once.cpp")
  if(ARGN)
    target_include_directories(varno_fmt SYSTEM PUBLIC ${ARGN})
  endif()
endfunction()

if(CMAKE_CROSSCOMPILING AND WIN32)
  # MinGW must not see /usr/include: a folder holding only links to the two libraries' headers
  # is put on the include path instead.
  set(VARNO_HEADER_ONLY_DIR "${CMAKE_BINARY_DIR}/header-only")
  file(MAKE_DIRECTORY "${VARNO_HEADER_ONLY_DIR}")
  file(CREATE_LINK /usr/include/CLI "${VARNO_HEADER_ONLY_DIR}/CLI" SYMBOLIC)
  file(CREATE_LINK /usr/include/fmt "${VARNO_HEADER_ONLY_DIR}/fmt" SYMBOLIC)
  varno_fmt_compiled_once("${VARNO_HEADER_ONLY_DIR}")
  add_library(varno_third_party INTERFACE)
  target_link_libraries(varno_third_party INTERFACE varno_fmt varno_re2)
  if(VARNO_BUILD_TESTS)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL)
    # Recent GoogleTest versions define these names themselves.
    foreach(_gtest_target gtest_main gmock)
      if(NOT TARGET GTest::${_gtest_target})
        add_library(GTest::${_gtest_target} ALIAS ${_gtest_target})
      endif()
    endforeach()
  endif()
else()
  find_package(fmt 9 REQUIRED)
  find_package(CLI11 2.1 REQUIRED)
  add_library(varno_third_party INTERFACE)
  if(VARNO_STATIC_RUNTIME)
    varno_fmt_compiled_once()
    target_link_libraries(varno_third_party INTERFACE varno_fmt)
  else()
    target_link_libraries(varno_third_party INTERFACE fmt::fmt)
  endif()
  target_link_libraries(varno_third_party INTERFACE CLI11::CLI11 varno_re2)
  if(VARNO_BUILD_TESTS)
    find_package(GTest REQUIRED)
  endif()
endif()
