# The fuzz build (VARNO_FUZZ): every target of the tree is compiled with clang, with libFuzzer's
# coverage hooks and with AddressSanitizer and UndefinedBehaviorSanitizer, so that the code under
# test is instrumented, not only the fuzz targets. scripts/fuzz configures it.
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "VARNO_FUZZ needs clang (CXX=clang++-16); scripts/fuzz sets it up")
endif()
if(CMAKE_CXX_COMPILER_VERSION VERSION_LESS 16)
  message(FATAL_ERROR "VARNO_FUZZ needs clang 16 or later for std::expected with GCC's library")
endif()
add_compile_options(
  "SHELL:-include ${CMAKE_CURRENT_LIST_DIR}/std_expected_for_clang.hpp"
  -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
add_link_options(-fsanitize=address,undefined)
# Pragmas that silence GCC-only warnings name groups clang does not know.
add_compile_options(-Wno-unknown-warning-option)
