// Included by the generated parser only: its trace goes to the console stream,
// in the trace's own line format, instead of the host's standard error.
#pragma once

#include <cstdio>

#include "lib/config/Class.h"
#include "lib/config/Function.h"
#include "lib/config/Value.h"
#include "lib/config/Variable.h"

// A stream whose lines the trace writer reformats onto the console stream.
std::FILE* configParserTrace();

#undef stderr
#define stderr configParserTrace()
#define YYDEBUG 1

class ConfigFile;
union YYSTYPE;
// The syntax error at the lookahead token.
void configSyntaxError(ConfigFile* cf, const char* message, int token, const YYSTYPE* value);
#define YYERROR_CALL(msg) configSyntaxError(cf, msg, yychar, &yylval)
