# The message catalogue is generated from the message tables at build time: every table
# is parsed and checked by tools/gen_messages.py, which writes the typed catalogue.

find_package(Python3 REQUIRED COMPONENTS Interpreter)

set(l10n_tables_dir ${CMAKE_CURRENT_LIST_DIR}/tables)
set(l10n_out_dir ${CMAKE_CURRENT_BINARY_DIR}/generated)
set(l10n_generator ${PROJECT_SOURCE_DIR}/tools/gen_messages.py)
file(GLOB_RECURSE l10n_tables CONFIGURE_DEPENDS ${l10n_tables_dir}/*.msg)
# Folders too, so that a new or removed locale folder re-runs the configure step.
file(GLOB l10n_table_dirs CONFIGURE_DEPENDS LIST_DIRECTORIES true ${l10n_tables_dir}/*)

set(l10n_outputs
  ${l10n_out_dir}/l10n/app_localizations.hpp
  ${l10n_out_dir}/app_localizations.cpp
  ${l10n_out_dir}/app_localizations_samples.cpp
  ${l10n_out_dir}/l10n/message_codes.hpp
  ${l10n_out_dir}/message_codes.cpp)

add_custom_command(
  OUTPUT ${l10n_outputs}
  COMMAND ${Python3_EXECUTABLE} ${l10n_generator} ${l10n_tables_dir} ${l10n_out_dir}
  DEPENDS ${l10n_generator} ${l10n_tables}
  COMMENT "Generating the message catalogue"
  VERBATIM)

add_custom_target(quillet_l10n_catalogue DEPENDS ${l10n_outputs})
target_sources(quillet_logic PRIVATE ${l10n_outputs})
add_dependencies(quillet_logic quillet_l10n_catalogue)
