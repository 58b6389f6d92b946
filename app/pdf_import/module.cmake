# The PDF reader (reader/ with its fonts/ and content interpreter in interpret/, the records
# it fills in model/ and the recognition of the crossword on its pages in recognize/) is a
# library of its own: the reader program in the bundle links it and nothing else of the
# application, and the logic library builds on it.
file(GLOB_RECURSE pdf_reader_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/reader/*.cpp
  ${CMAKE_CURRENT_LIST_DIR}/model/*.cpp ${CMAKE_CURRENT_LIST_DIR}/recognize/*.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fonts/*.cpp ${CMAKE_CURRENT_LIST_DIR}/interpret/*.cpp)
get_target_property(logic_without_reader quillet_logic SOURCES)
list(REMOVE_ITEM logic_without_reader ${pdf_reader_sources})
set_property(TARGET quillet_logic PROPERTY SOURCES ${logic_without_reader})
add_library(quillet_pdf_reader STATIC ${pdf_reader_sources})
target_include_directories(quillet_pdf_reader PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(quillet_pdf_reader PUBLIC ZLIB::ZLIB nlohmann_json::nlohmann_json ICU::uc ICU::i18n)
target_link_libraries(quillet_logic PUBLIC quillet_pdf_reader)
# The reader program's name in the bundle, next to the runner.
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/worker/pdf_import_io.cpp PROPERTIES
  COMPILE_DEFINITIONS QUILLET_PDF_READER_NAME="quillet-pdf-reader")
