# Release builds give the same bytes from any checkout folder and at any time, so a released
# package can be rebuilt and compared (scripts/test-package does).
#
# Paths: the compiler writes the source and build folders as "." and "build" wherever a path
# reaches the program (file names in messages, debug data). The build folder comes last, as the
# more specific of the two when it lies inside the sources, so it is matched first.
# Time: the Windows linker leaves the link time out of the PE header (0 there). Package dates come from
# SOURCE_DATE_EPOCH (scripts/package and cmake/Packaging.cmake).
# Other build types keep real paths, which debuggers need.
set(_varno_release "$<CONFIG:Release>")
add_compile_options(
  "$<${_varno_release}:-ffile-prefix-map=${PROJECT_SOURCE_DIR}=.>"
  "$<${_varno_release}:-ffile-prefix-map=${PROJECT_BINARY_DIR}=build>")
if(WIN32)
  # Stripped by the linker too: a later strip would write a time into the header again.
  add_link_options("$<${_varno_release}:LINKER:--no-insert-timestamp>" "$<${_varno_release}:-s>")
endif()
