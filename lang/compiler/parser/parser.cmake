# The parser of the Quarro compiler: its tables are made at build time by bison (the LALR
# automaton, as an XML report) and make_tables.py (the driver's compressed form).
set(PH1_DIR ${CMAKE_CURRENT_LIST_DIR})
set(PH1_OUT ${CMAKE_CURRENT_BINARY_DIR}/parser)
find_program(BISON_PROGRAM bison REQUIRED)
find_program(QUENDAL_PYTHON NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)

set(PH1_TABLES ${PH1_OUT}/parse_tables.cpp)
file(MAKE_DIRECTORY ${PH1_OUT})
add_custom_command(
  OUTPUT ${PH1_TABLES} ${PH1_OUT}/parse_tables_sizes.h
  COMMAND ${BISON_PROGRAM} -Wno-other -Dlr.default-reduction=accepting --xml=${PH1_OUT}/quarro.xml
          -o ${PH1_OUT}/quarro.tab.c ${PH1_DIR}/quarro.y
  COMMAND ${QUENDAL_PYTHON} ${PH1_DIR}/make_tables.py ${PH1_DIR}/quarro.y
          ${PH1_OUT}/quarro.xml ${PH1_DIR}/nonterminals.txt ${PH1_TABLES}
  DEPENDS ${PH1_DIR}/quarro.y ${PH1_DIR}/nonterminals.txt ${PH1_DIR}/make_tables.py
  COMMENT "Building the Quarro parse tables"
  VERBATIM)

target_sources(lurvick PRIVATE
  ${PH1_TABLES}
  ${PH1_OUT}/parse_tables_sizes.h
  ${PH1_DIR}/parser_driver.cpp
  ${PH1_DIR}/grammar_actions.cpp)
target_include_directories(lurvick PRIVATE ${PH1_DIR} ${PH1_OUT})

quendal_test(NAME lurvick_parser_tests LABEL lurvick
  SOURCES ${PH1_DIR}/tests/parser_test.cpp
  LIBS quarro_test_host lurvick)
if(TARGET lurvick_parser_tests)
  target_include_directories(lurvick_parser_tests PRIVATE ${PH1_DIR} ${PH1_OUT})
endif()

quendal_fuzz(NAME lurvick_parser_fuzz
  SOURCES ${PH1_DIR}/fuzz/parser_fuzz.cpp
  LIBS quarro_test_host lurvick
  CORPUS ${PH1_DIR}/fuzz/corpus
  LABEL lurvick)
