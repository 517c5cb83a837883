# What `cmake --install` puts where, and the packages CPack makes from it (scripts/package):
# a Debian package on Linux, a zip on Windows.

if(WIN32)
  # The zip is flat: the program beside its documents.
  set(VARNO_INSTALL_BINDIR .)
  set(VARNO_INSTALL_DOCDIR .)
else()
  # Documents under the package's name, not the CMake project's.
  set(CMAKE_INSTALL_DOCDIR "share/doc/varno-tool" CACHE PATH "Where README, LICENSE and notices go")
  include(GNUInstallDirs)
  set(VARNO_INSTALL_BINDIR "${CMAKE_INSTALL_BINDIR}")
  set(VARNO_INSTALL_DOCDIR "${CMAKE_INSTALL_DOCDIR}")
endif()

install(TARGETS varno-tool RUNTIME DESTINATION "${VARNO_INSTALL_BINDIR}")
install(FILES README.md LICENSE packaging/third-party-notices.txt
        DESTINATION "${VARNO_INSTALL_DOCDIR}")

include(cmake/ManualPage.cmake)

if(NOT WIN32)
  # A developer's tool: installed only when asked for, `cmake --install DIR --component simulator`.
  install(TARGETS varno-sim RUNTIME DESTINATION "${VARNO_INSTALL_BINDIR}"
          COMPONENT simulator EXCLUDE_FROM_ALL)
  # The bash completion, its word lists printed by the program's own code at build time; where
  # bash-completion looks for a command's file, under /usr and /usr/local alike.
  add_executable(varno-completion-words packaging/completion_words.cpp)
  target_link_libraries(varno-completion-words PRIVATE varno_actions)
  varno_warnings(varno-completion-words)
  set(VARNO_COMPLETION "${PROJECT_BINARY_DIR}/packaging/varno-tool.bash-completion")
  set(_varno_completion_template "${PROJECT_SOURCE_DIR}/packaging/varno-tool.bash-completion.in")
  set(_varno_completion_script "${PROJECT_SOURCE_DIR}/cmake/MakeCompletion.cmake")
  add_custom_command(
    OUTPUT "${VARNO_COMPLETION}"
    COMMAND "${CMAKE_COMMAND}" "-DWORDS_PROGRAM=$<TARGET_FILE:varno-completion-words>"
            "-DTEMPLATE=${_varno_completion_template}" "-DOUTPUT=${VARNO_COMPLETION}"
            -P "${_varno_completion_script}"
    DEPENDS varno-completion-words "${_varno_completion_template}" "${_varno_completion_script}"
    COMMENT "Writing the bash completion")
  add_custom_target(varno_completion ALL DEPENDS "${VARNO_COMPLETION}")
  install(FILES "${VARNO_COMPLETION}"
          DESTINATION "${CMAKE_INSTALL_DATADIR}/bash-completion/completions" RENAME varno-tool)
  if(VARNO_BUILD_TESTS)
    # After get and set the completion offers exactly the words the program takes, the settings
    # of the manual page among them, and the check finds a word left out (here the input pins).
    set(_varno_check_completion "${PROJECT_SOURCE_DIR}/packaging/check-completion")
    add_test(NAME completion.offers_the_words_the_program_takes
             COMMAND bash "${_varno_check_completion}" "$<TARGET_FILE:varno-tool>"
                     "${VARNO_COMPLETION}" "${VARNO_MANUAL_PAGE}")
    add_test(NAME completion.check_finds_a_word_left_out
             COMMAND bash -c "sed 's/ di do / do /' \"$2\" >\"$3\" && bash \"$0\" \"$1\" \"$3\" \"$4\""
                     "${_varno_check_completion}" "$<TARGET_FILE:varno-tool>" "${VARNO_COMPLETION}"
                     "${PROJECT_BINARY_DIR}/packaging/completion-without-a-word" "${VARNO_MANUAL_PAGE}")
    set_tests_properties(completion.check_finds_a_word_left_out PROPERTIES
      PASS_REGULAR_EXPRESSION "get di: taken by the program but not offered")
    # The same for a setting the page leaves out that no help text lists (here renamed).
    add_test(NAME completion.check_finds_a_setting_missing_from_the_page
             COMMAND bash -c "sed 's/^\\.B proximity\\\\-wake$/.B proximity\\\\-woke/' \"$3\" >\"$4\" && bash \"$0\" \"$1\" \"$2\" \"$4\""
                     "${_varno_check_completion}" "$<TARGET_FILE:varno-tool>" "${VARNO_COMPLETION}"
                     "${VARNO_MANUAL_PAGE}" "${PROJECT_BINARY_DIR}/packaging/varno-tool-without-a-setting-of-get.1")
    set_tests_properties(completion.check_finds_a_setting_missing_from_the_page PROPERTIES
      PASS_REGULAR_EXPRESSION "get proximity-wake: not in the manual page's SETTINGS")
  endif()
  install(FILES packaging/copyright DESTINATION "${VARNO_INSTALL_DOCDIR}")
endif()

set(CPACK_PACKAGE_NAME varno-tool)
set(CPACK_PACKAGE_VENDOR "The varno-tool authors")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "update and configure the VARNO MCU over a serial port")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_RESOURCE_FILE_README "${PROJECT_SOURCE_DIR}/README.md")
if(NOT WIN32)
  # The Windows program is stripped as it is linked (cmake/Reproducible.cmake).
  set(CPACK_STRIP_FILES ON)
endif()
# The same package from every build: folders with fixed permissions whatever the umask, and
# member times from SOURCE_DATE_EPOCH. The Debian generator uses that variable itself (members in
# name order, owned by root); the zip is rewritten in the same spirit once made.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_POST_BUILD_SCRIPTS "${PROJECT_SOURCE_DIR}/cmake/NormalizeZip.cmake")
  set(CPACK_PACKAGE_FILE_NAME "varno-tool-${PROJECT_VERSION}-windows-x86_64")
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # varno-tool_<version>_<arch>.deb
  # A placeholder until the project has an address of its own: the reserved .invalid domain
  # cannot be mistaken for a real one. A distributor sets its own with -DVARNO_PACKAGE_MAINTAINER.
  set(VARNO_PACKAGE_MAINTAINER "varno-tool maintainers <maintainers@varno-tool.invalid>"
      CACHE STRING "The Maintainer field of the Debian package: a name and an address")
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${VARNO_PACKAGE_MAINTAINER}")
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # The extended description; the summary above is the synopsis line.
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
      "Reads the firmware version, flashes firmware updates, reads the flash back, and\ngets or sets the MCU's settings, pins, contact modes and set-point tables.")
  # Computed from the program by dpkg-shlibdeps: with the C++ runtime linked in, only libc6.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()

include(CPack)
