# Run by CPack once the files are staged and before they are archived: every staged file and
# folder gets the time SOURCE_DATE_EPOCH (seconds since 1970, UTC) instead of the time of its
# checkout or build, so archives that record file times (the zip) come out the same every time.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  return()
endif()
set(_epoch "$ENV{SOURCE_DATE_EPOCH}")
if(NOT _epoch MATCHES "^[0-9]+$")
  message(FATAL_ERROR "SOURCE_DATE_EPOCH must be a number of seconds, got '${_epoch}'")
endif()
foreach(_staged IN ITEMS "${CPACK_TEMPORARY_INSTALL_DIRECTORY}" "${CPACK_TEMPORARY_DIRECTORY}")
  if(_staged AND IS_DIRECTORY "${_staged}")
    execute_process(COMMAND find "${_staged}" -exec touch -h -d "@${_epoch}" {} +
                    RESULT_VARIABLE _result)
    if(NOT _result EQUAL 0)
      message(FATAL_ERROR "Setting the staged files' times in ${_staged} failed")
    endif()
  endif()
endforeach()
