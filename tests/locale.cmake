# The program under a comma-decimal system locale (German). The locale is generated into the
# test build from the C library's sources (Debian's `locales` package), so that no system
# locale needs to be installed; LOCPATH points the C library at it.
find_program(QUILLET_LOCALEDEF localedef REQUIRED)
set(QUILLET_LOCALE_DIR ${CMAKE_CURRENT_BINARY_DIR}/locale)
set(comma_locale de_DE.UTF-8)
add_custom_command(
  OUTPUT ${QUILLET_LOCALE_DIR}/${comma_locale}/LC_NUMERIC
  COMMAND ${CMAKE_COMMAND} -E make_directory ${QUILLET_LOCALE_DIR}
  COMMAND ${QUILLET_LOCALEDEF} -i de_DE -f UTF-8 ${QUILLET_LOCALE_DIR}/${comma_locale}
  COMMENT "Generating the ${comma_locale} locale for the tests")
add_custom_target(quillet_test_locale ALL DEPENDS ${QUILLET_LOCALE_DIR}/${comma_locale}/LC_NUMERIC)

set(comma_env
  "LANG=${comma_locale}" "LC_ALL=${comma_locale}" "LOCPATH=${QUILLET_LOCALE_DIR}"
  "QUILLET_EXPECT_DECIMAL_COMMA=1")

# Logic tests switch their number format to the locale themselves (support/comma_locale.hpp).
if(TARGET quillet_tests)
  target_compile_definitions(quillet_tests PRIVATE QUILLET_LOCALE_DIR="${QUILLET_LOCALE_DIR}")
  add_dependencies(quillet_tests quillet_test_locale)
endif()

# The display tests once more, whole, under the locale. They check English texts, so the
# language of the texts stays English (LANGUAGE comes before LC_ALL and LANG for it).
if(TARGET quillet_ui_tests)
  add_dependencies(quillet_ui_tests quillet_test_locale)
  # Display tests that need a German system locale load it from there too.
  target_compile_definitions(quillet_ui_tests PRIVATE QUILLET_LOCALE_DIR="${QUILLET_LOCALE_DIR}")
  # In shards like the plain run, each on a display of its own, so that no one process grows
  # past the time limit.
  math(EXPR last "${ui_shards} - 1")
  foreach(i RANGE 0 ${last})
    add_test(NAME quillet_ui_tests.${comma_locale}.${i}
      COMMAND ${QUILLET_OWN_DISPLAY} $<TARGET_FILE:quillet_ui_tests> --gtest_brief=1)
    set_tests_properties(quillet_ui_tests.${comma_locale}.${i} PROPERTIES
      ENVIRONMENT "${test_env};${comma_env};LANGUAGE=en_US;GTEST_TOTAL_SHARDS=${ui_shards};GTEST_SHARD_INDEX=${i}"
      TIMEOUT 900)
  endforeach()
endif()

# The program itself starts, paints its window and keeps running under the locale.
add_test(NAME quillet_start.${comma_locale} COMMAND ${QUILLET_OWN_DISPLAY}
  ${CMAKE_CURRENT_SOURCE_DIR}/start_test.sh $<TARGET_FILE:quillet-runner>)
set_tests_properties(quillet_start.${comma_locale} PROPERTIES ENVIRONMENT "${test_env};${comma_env}")
