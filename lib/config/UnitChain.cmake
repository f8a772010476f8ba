# Adds a shortcut to the byacc-generated parser (FILE): after a reduction, the
# goto state's reductions by unit rules without an action (A : B) are followed
# through the parse tables at once, instead of each going round the parse loop
# and its reduce step. It takes the same states and values as the loop; while
# the trace is on the loop does every step itself. A parser whose code does not
# have the expected shape is left as byacc wrote it.
file(READ ${FILE} code)

set(goto_line "        yystate = yydgoto[yym];\n")
set(definition "\nint\nYYPARSE_DECL()\n{")
string(FIND "${code}" "${goto_line}" goto_at)
string(FIND "${code}" "${definition}" definition_at)
string(FIND "${code}" "yyunitchain" patched_at)
if(goto_at EQUAL -1 OR definition_at EQUAL -1 OR NOT patched_at EQUAL -1)
  message(STATUS "UnitChain: ${FILE} left as generated")
  return()
endif()

# The rules with an action have a case in the action switch.
string(REGEX MATCHALL "\ncase [0-9]+:" cases "${code}")
set(max 0)
set(acted "")
foreach(c ${cases})
  string(REGEX REPLACE "[^0-9]" "" n "${c}")
  list(APPEND acted ${n})
  if(n GREATER max)
    set(max ${n})
  endif()
endforeach()
set(flags "")
foreach(i RANGE ${max})
  list(FIND acted ${i} found)
  if(found EQUAL -1)
    string(APPEND flags "0,")
  else()
    string(APPEND flags "1,")
  endif()
endforeach()

set(helper "
/* Rules that have an action; rules past the table have none. */
static const unsigned char yyruleacts[] = { ${flags} };

/* The state the parse reaches from the goto state yygoto, above yystate, by
   reducing unit rules without an action for the lookahead yychar (negative:
   none read yet; then only default reductions are taken). */
static int yyunitwalk(int yystate, int yygoto, int yychar)
{
    for (;;)
    {
        int yyn = yydefred[yygoto];
        if (yyn == 0)
        {
            if (yychar < 0) return yygoto;
            if (((yyn = yycindex[yygoto]) != 0) && (yyn += yychar) >= 0 &&
                    yyn <= YYTABLESIZE && yycheck[yyn] == (YYINT) yychar)
                return yygoto;
            if (((yyn = yysindex[yygoto]) != 0) && (yyn += yychar) >= 0 &&
                    yyn <= YYTABLESIZE && yycheck[yyn] == (YYINT) yychar)
                return yygoto;
            if (!(((yyn = yyrindex[yygoto]) != 0) && (yyn += yychar) >= 0 &&
                    yyn <= YYTABLESIZE && yycheck[yyn] == (YYINT) yychar))
                return yygoto;
            yyn = yytable[yyn];
        }
        if (yylen[yyn] != 1 || (yyn < (int) sizeof yyruleacts && yyruleacts[yyn])) return yygoto;
        {
            int yym = yylhs[yyn];
            if (((yyn = yygindex[yym]) != 0) && (yyn += yystate) >= 0 &&
                    yyn <= YYTABLESIZE && yycheck[yyn] == (YYINT) yystate)
                yygoto = yytable[yyn];
            else
                yygoto = yydgoto[yym];
        }
    }
}

/* yyunitwalk, remembered: a parse meets few (state, goto, lookahead) triples. */
static int yyunitchain(int yystate, int yygoto, int yychar)
{
    static struct { unsigned key; int result; } yymemo[1024];
    unsigned key, slot;
    /* Both states are the parser's own: every state number fits the key. */
    static_assert(sizeof yydefred / sizeof yydefred[0] <= 2048);
    if ((unsigned) (yychar + 1) >= 511u)
        return yyunitwalk(yystate, yygoto, yychar);
    key = 0x80000000u | ((unsigned) yystate << 20) | ((unsigned) yygoto << 9) | (unsigned) (yychar + 1);
    slot = (key * 2654435761u) >> 22;
    if (yymemo[slot].key != key)
    {
        yymemo[slot].key = key;
        yymemo[slot].result = yyunitwalk(yystate, yygoto, yychar);
    }
    return yymemo[slot].result;
}
")
string(REPLACE "${definition}" "${helper}${definition}" code "${code}")
string(REPLACE "${goto_line}"
  "${goto_line}    if (!yydebug) yystate = yyunitchain(*yystack.s_mark, yystate, yychar);\n" code "${code}")
file(WRITE ${FILE} "${code}")
