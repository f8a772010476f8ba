# Puts the scanner's own match loop (configScanMatch in ConfigScanner.l, over
# the transitions with row starts for states) in place of the loop flex writes
# into the flex-generated scanner (FILE). A scanner whose code does not have
# the expected shape is left as flex wrote it.
file(READ ${FILE} code)
set(loop "\t\twhile ( (yy_current_state = yy_nxt[yy_current_state][ YY_SC_TO_UI(*yy_cp) ]) > 0 )\n\t\t\t++yy_cp;\n\n\t\tyy_current_state = -yy_current_state;\n")
string(FIND "${code}" "${loop}" at)
string(FIND "${code}" "${loop}" last REVERSE)
string(FIND "${code}" "configScanMatch" defined)
if(at EQUAL -1 OR NOT at EQUAL last OR defined EQUAL -1)
  message(STATUS "ScannerTables: ${FILE} left as generated")
  return()
endif()
string(REPLACE "${loop}" "\t\tyy_current_state = configScanMatch(yy_cp, yy_current_state);\n" code "${code}")
file(WRITE ${FILE} "${code}")
