# Makes each run of the byacc-generated backtracking parser (FILE) start with
# an empty token queue. The queue of tokens read ahead for trial parses lives
# in statics, and a parse stopped while tokens are still queued (an action's
# YYABORT or YYERROR after a trial) would hand them to the next parse, with
# texts its file has already freed.
file(READ ${FILE} code)
set(anchor "    yyps->save = 0;\n#endif /* YYBTYACC */\n")
set(reset "    yylvp = yylve = yylvals;\n    yylexp = yylexemes;\n#if defined(YYLTYPE) || defined(YYLTYPE_IS_DECLARED)\n    yylpp = yylpe = yylpsns;\n#endif\n")
string(FIND "${code}" "    yyps->save = 0;\n${reset}" done)
if(NOT done EQUAL -1)
  return()
endif()
string(FIND "${code}" "${anchor}" at)
string(FIND "${code}" "${anchor}" last REVERSE)
if(at EQUAL -1 OR NOT at EQUAL last)
  message(FATAL_ERROR "ParserRestart: ${FILE} has no single start of a parse to empty the token queue at")
endif()
string(REPLACE "${anchor}" "    yyps->save = 0;\n${reset}#endif /* YYBTYACC */\n" code "${code}")
file(WRITE ${FILE} "${code}")
