# Gives the flex-generated scanner (FILE) a copy of its transitions with each
# state to go on in given as the start of its row (yy_rows: an entry of 256 or
# more is the row of the next state, one below 256 the state the scan stops
# in, flex's entry negated), and puts the scanner's own match loop over it
# (configScanMatch in ConfigScanner.l) in place of the loop flex writes: a
# character then costs an add and a load. A scanner whose code does not have
# the expected shape is left as flex wrote it.
file(READ ${FILE} code)
set(declaration "static const flex_int16_t yy_nxt[][256] =\n")
set(table_end "\n    } ;\n")
set(loop "\t\twhile ( (yy_current_state = yy_nxt[yy_current_state][ YY_SC_TO_UI(*yy_cp) ]) > 0 )\n\t\t\t++yy_cp;\n\n\t\tyy_current_state = -yy_current_state;\n")
string(FIND "${code}" "${declaration}" table_at)
string(FIND "${code}" "${loop}" loop_at)
string(FIND "${code}" "${loop}" loop_last REVERSE)
string(FIND "${code}" "configScanMatch" match_at)
if(table_at EQUAL -1 OR loop_at EQUAL -1 OR NOT loop_at EQUAL loop_last OR match_at EQUAL -1)
  message(STATUS "ScannerTables: ${FILE} left as generated")
  return()
endif()
string(LENGTH "${declaration}" declaration_length)
math(EXPR body_at "${table_at} + ${declaration_length}")
string(SUBSTRING "${code}" ${body_at} -1 rest)
string(FIND "${rest}" "${table_end}" body_length)
if(body_length EQUAL -1)
  message(STATUS "ScannerTables: ${FILE} left as generated")
  return()
endif()
string(LENGTH "${table_end}" end_length)
math(EXPR body_length "${body_length} + ${end_length}")
string(SUBSTRING "${rest}" 0 ${body_length} body)
# One flat table: the rows' braces go.
string(REGEX REPLACE "[{}]" "" body "${body}")
string(REGEX REPLACE ";[ \n]*$" "" body "${body}")
string(REGEX REPLACE "(-?[0-9]+)" "YYROW(\\1)" rows "${body}")
math(EXPR insert_at "${body_at} + ${body_length}")
string(SUBSTRING "${code}" 0 ${insert_at} head)
string(SUBSTRING "${code}" ${insert_at} -1 tail)
set(code "${head}\n#define YYROW(n) ((n) > 0 ? (n) * 256 : -(n))\nstatic const flex_uint16_t yy_rows[] = {${rows}};\n#undef YYROW\n#define CONFIG_SCAN_ROWS 1\n${tail}")
string(REPLACE "${loop}" "\t\tyy_current_state = configScanMatch(yy_cp, yy_current_state);\n" code "${code}")
file(WRITE ${FILE} "${code}")
