# Writes the bash completion: the template with the word lists that the program's own
# varno-completion-words prints in place of @VARNO_SETTING_WORDS@.
#   cmake -DWORDS_PROGRAM=... -DTEMPLATE=... -DOUTPUT=... -P cmake/MakeCompletion.cmake
execute_process(COMMAND "${WORDS_PROGRAM}" OUTPUT_VARIABLE VARNO_SETTING_WORDS
                RESULT_VARIABLE result OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT result EQUAL 0 OR VARNO_SETTING_WORDS STREQUAL "")
  message(FATAL_ERROR "${WORDS_PROGRAM} gave no word lists (status ${result})")
endif()
configure_file("${TEMPLATE}" "${OUTPUT}" @ONLY)
