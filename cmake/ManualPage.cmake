# The manual page varno-tool(1) and the changelog, from packaging/: installed compressed on
# Linux (as Debian keeps them), rendered as plain text beside the program on Windows.

# The changelog's newest entry must be the version being built; its date is the page's date.
file(STRINGS "${PROJECT_SOURCE_DIR}/packaging/changelog" _varno_changelog)
list(GET _varno_changelog 0 _varno_newest)
if(NOT _varno_newest MATCHES "^varno-tool \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog starts with '${_varno_newest}', "
                      "not an entry for version ${PROJECT_VERSION}")
endif()
foreach(_line IN LISTS _varno_changelog)
  if(_line MATCHES "^ -- .*>  [A-Z][a-z][a-z], ([0-9][0-9]) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
    set(_day "${CMAKE_MATCH_1}")
    set(_year "${CMAKE_MATCH_3}")
    set(_months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
    list(FIND _months "${CMAKE_MATCH_2}" _month)
    math(EXPR _month "${_month} + 1" OUTPUT_FORMAT DECIMAL)
    string(LENGTH "${_month}" _digits)
    if(_digits EQUAL 1)
      set(_month "0${_month}")
    endif()
    set(VARNO_RELEASE_DATE "${_year}-${_month}-${_day}")
    break()
  endif()
endforeach()
if(NOT VARNO_RELEASE_DATE)
  message(FATAL_ERROR "packaging/changelog: no dated trailer line (' -- NAME <ADDRESS>  DATE')")
endif()

set(_varno_doc_dir "${PROJECT_BINARY_DIR}/packaging")
set(VARNO_MANUAL_PAGE "${_varno_doc_dir}/varno-tool.1")
configure_file("${PROJECT_SOURCE_DIR}/packaging/varno-tool.1.in" "${VARNO_MANUAL_PAGE}" @ONLY)

if(WIN32)
  # Plain ASCII text, 80 columns, without the overstriking a terminal pager would show as bold.
  find_program(VARNO_GROFF groff REQUIRED)
  set(_varno_page_text "${_varno_doc_dir}/varno-tool.txt")
  add_custom_command(
    OUTPUT "${_varno_page_text}"
    COMMAND "${VARNO_GROFF}" -man -Tascii -rLL=78n -P-c -P-b -P-o -P-u
            "${VARNO_MANUAL_PAGE}" > "${_varno_page_text}"
    DEPENDS "${VARNO_MANUAL_PAGE}"
    COMMENT "Rendering the manual page as text")
  add_custom_target(varno_manual_page ALL DEPENDS "${_varno_page_text}")
  install(FILES "${_varno_page_text}" DESTINATION "${VARNO_INSTALL_DOCDIR}")
else()
  # gzip -n leaves the file's name and time out, so the compressed files are the same every time.
  set(_varno_compressed "")
  foreach(_pair IN ITEMS "${VARNO_MANUAL_PAGE}|varno-tool.1.gz"
                         "${PROJECT_SOURCE_DIR}/packaging/changelog|changelog.gz")
    string(REPLACE "|" ";" _pair "${_pair}")
    list(GET _pair 0 _plain)
    list(GET _pair 1 _gz)
    add_custom_command(
      OUTPUT "${_varno_doc_dir}/${_gz}"
      COMMAND gzip -9n -c "${_plain}" > "${_varno_doc_dir}/${_gz}"
      DEPENDS "${_plain}"
      COMMENT "Compressing ${_gz}")
    list(APPEND _varno_compressed "${_varno_doc_dir}/${_gz}")
  endforeach()
  add_custom_target(varno_manual_page ALL DEPENDS ${_varno_compressed})
  install(FILES "${_varno_doc_dir}/varno-tool.1.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
  install(FILES "${_varno_doc_dir}/changelog.gz" DESTINATION "${VARNO_INSTALL_DOCDIR}")

  if(VARNO_BUILD_TESTS)
    # Every subcommand, option and setting the program's help texts name is in the page, and
    # the check finds a name that is missing (here a setting's entry taken out of the page).
    set(_varno_check "${PROJECT_SOURCE_DIR}/packaging/check-manual-page")
    set(_varno_readme "${PROJECT_SOURCE_DIR}/README.md")
    add_test(NAME manual_page.names_the_help_texts_name
             COMMAND bash "${_varno_check}" "$<TARGET_FILE:varno-tool>" "${VARNO_MANUAL_PAGE}"
                     "${_varno_readme}")
    add_test(NAME manual_page.check_finds_a_missing_setting
             COMMAND bash -c "sed '/^\\.B hard\\\\-off\\\\-timer$/d' \"$2\" >\"$3\" && bash \"$0\" \"$1\" \"$3\""
                     "${_varno_check}" "$<TARGET_FILE:varno-tool>" "${VARNO_MANUAL_PAGE}"
                     "${_varno_doc_dir}/varno-tool-without-a-setting.1")
    set_tests_properties(manual_page.check_finds_a_missing_setting PROPERTIES
      PASS_REGULAR_EXPRESSION "missing from the manual page: hard-off-timer \\(from get help\\)")
    # The same for an exit status and an environment variable that the README names.
    foreach(_pair IN ITEMS "exit_status|141|exit statuses" "environment_variable|LOG_STYLE|environment variables")
      string(REPLACE "|" ";" _pair "${_pair}")
      list(GET _pair 0 _what)
      list(GET _pair 1 _term)
      list(GET _pair 2 _where)
      add_test(NAME manual_page.check_finds_a_missing_${_what}
               COMMAND bash -c "sed '/^\\.B ${_term}$/d' \"$2\" >\"$3\" && bash \"$0\" \"$1\" \"$3\" \"$4\""
                       "${_varno_check}" "$<TARGET_FILE:varno-tool>" "${VARNO_MANUAL_PAGE}"
                       "${_varno_doc_dir}/varno-tool-without-an-${_what}.1" "${_varno_readme}")
      set_tests_properties(manual_page.check_finds_a_missing_${_what} PROPERTIES
        PASS_REGULAR_EXPRESSION "missing from the manual page: ${_term} \\(from the ${_where} in README\\)")
    endforeach()
  endif()
endif()
