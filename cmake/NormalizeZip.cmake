# Run by CPack after it has made the zip: rewrites it in a fixed form (packaging/normalize-zip),
# as CPack writes the members in the order the file system lists them, with their owner and the
# time of the build. Needs SOURCE_DATE_EPOCH, which scripts/package sets; without it the zip is
# left as CPack made it.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  message(STATUS "SOURCE_DATE_EPOCH is not set: the zip keeps the build's times and order")
  return()
endif()
find_program(_python python3 REQUIRED)
foreach(_zip IN LISTS CPACK_PACKAGE_FILES)
  execute_process(COMMAND "${_python}" "${CMAKE_CURRENT_LIST_DIR}/../packaging/normalize-zip" "${_zip}"
                  RESULT_VARIABLE _result)
  if(NOT _result EQUAL 0)
    message(FATAL_ERROR "Normalizing ${_zip} failed")
  endif()
endforeach()
