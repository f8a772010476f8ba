# Gives the byacc-generated parser (FILE) dense copies of its packed tables and
# a shortcut through the grammar's unit rules:
# - the action of each state on each token in one look-up (shift or reduce),
#   where the packed tables take up to three; conflicts and errors still go
#   through the loop's own look-ups, so trial parses and error recovery are
#   untouched;
# - the goto state of each nonterminal above each state in one look-up;
# - after a reduction, the goto state's reductions by unit rules without an
#   action (A : B) followed at once, instead of each going round the parse
#   loop and its reduce step.
# They take the same states and values as the loop; while the trace is on the
# loop does every step itself. A parser whose code does not have the expected
# shape is left as byacc wrote it.
file(READ ${FILE} code)

set(definition "\nint\nYYPARSE_DECL()\n{\n")
set(goto_block "    if (((yyn = yygindex[yym]) != 0) && (yyn += yystate) >= 0 &&
            yyn <= YYTABLESIZE && yycheck[yyn] == (YYINT) yystate)
        yystate = yytable[yyn];
    else
        yystate = yydgoto[yym];
")
set(conflict_line "    /* Do we have a conflict? */\n")
set(anchors_ok TRUE)
foreach(anchor definition goto_block conflict_line)
  string(FIND "${code}" "${${anchor}}" at)
  string(FIND "${code}" "${${anchor}}" last REVERSE)
  if(at EQUAL -1 OR NOT at EQUAL last)
    set(anchors_ok FALSE)
  endif()
endforeach()
string(FIND "${code}" "yyfastwalk" patched_at)
if(NOT anchors_ok OR NOT patched_at EQUAL -1)
  message(STATUS "ParserTables: ${FILE} left as generated")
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

set(helper [==[

/* Rules that have an action; rules past the table have none. */
static const unsigned char yyruleacts[] = { @FLAGS@ };

/* Dense copies of the packed tables, filled at the first parse. A token's
   column: 0 for the end of input, the token's number less 255 for a named
   token, YYFASTNONE for none read yet or an unknown token. */
#define YYFASTSTATES ((int) (sizeof yydefred / sizeof yydefred[0]))
#define YYFASTVARS ((int) (sizeof yydgoto / sizeof yydgoto[0]))
#define YYFASTNONE (YYMAXTOKEN - 254)
/* For a state and a column: shift to state n - 1 (n > 0), reduce by rule
   -n - 1 (n < 0), or 0 where the packed tables give a conflict or an error.
   A reduction by a unit rule without an action (other than to the start
   symbol) has YYFASTSKIP added to its rule. */
#define YYFASTSKIP 0x2000
/* Rows padded to 128 columns: a row's start is a shift away. */
static short yyfastact[YYFASTSTATES][128];
/* Each state's default reduction as in yydefred, YYFASTSKIP added alike. */
static short yyfastdefred[YYFASTSTATES];
/* The goto state of a nonterminal above a state. */
static short yyfastgoto[YYFASTVARS][YYFASTSTATES];
/* The unit rule without an action a state reduces by for a column (its
   default reduction for every column), or 0. */
static short yyfastunit[YYFASTSTATES][YYFASTNONE + 1];

/* For each rule, its nonterminal's part of the key under which the unit
   walks after its reductions are remembered. */
static unsigned yyfastrulekeys[sizeof yylhs / sizeof yylhs[0]];

/* The column of each token number from -1 (none read yet) up. */
static unsigned char yyfastcols[YYMAXTOKEN + 2];

static int yyfastcolumn(int yychar)
{
    return (unsigned) (yychar + 1) <= (unsigned) (YYMAXTOKEN + 1) ? yyfastcols[yychar + 1] : YYFASTNONE;
}

/* The packed tables' entry for a symbol in a row, or -1. */
static int yyfastentry(const YYINT *yyindex, int yyrow, int yysym)
{
    int yyn = yyindex[yyrow];
    if (yyn != 0 && (yyn += yysym) >= 0 && yyn <= YYTABLESIZE && yycheck[yyn] == (YYINT) yysym) return yyn;
    return -1;
}

/* YYFASTSKIP for a unit rule without an action whose nonterminal is not the
   start symbol, else 0. */
static int yyfastskip(int yyr)
{
    return yyr > 0 && yylen[yyr] == 1 && yylhs[yyr] > 0 && !(yyr < (int) sizeof yyruleacts && yyruleacts[yyr])
               ? YYFASTSKIP
               : 0;
}

static int yyfastfill(void)
{
    static_assert(sizeof yydefred / sizeof yydefred[0] < 32767, "states fit a short");
    static_assert(sizeof yylhs / sizeof yylhs[0] < YYFASTSKIP, "rules fit below the skip mark");
    static_assert(YYFASTNONE < 128, "columns fit a byte");
    int yys, yyc, yyv;
    for (yyc = -1; yyc <= YYMAXTOKEN; ++yyc)
        yyfastcols[yyc + 1] = (unsigned char) (yyc == 0 ? 0 : yyc >= 256 ? yyc - 255 : YYFASTNONE);
    for (yys = 0; yys < YYFASTSTATES; ++yys)
        for (yyc = 0; yyc <= YYFASTNONE; ++yyc)
        {
            int yytok = yyc == 0 ? 0 : yyc + 255;
            int yyn, yyr = 0;
            if (yyc == YYFASTNONE || yyfastentry(yycindex, yys, yytok) >= 0)
                ;
            else if ((yyn = yyfastentry(yysindex, yys, yytok)) >= 0)
                yyfastact[yys][yyc] = (short) (yytable[yyn] + 1);
            else if ((yyn = yyfastentry(yyrindex, yys, yytok)) >= 0)
            {
                yyr = yytable[yyn];
                yyfastact[yys][yyc] = (short) (-(yyr | yyfastskip(yyr)) - 1);
            }
            if (yydefred[yys] != 0) yyr = yydefred[yys];
            if (yyr != 0 && (yylen[yyr] != 1 || (yyr < (int) sizeof yyruleacts && yyruleacts[yyr]))) yyr = 0;
            yyfastunit[yys][yyc] = (short) yyr;
        }
    for (yys = 0; yys < YYFASTSTATES; ++yys)
        yyfastdefred[yys] = (short) (yydefred[yys] | yyfastskip(yydefred[yys]));
    for (yyv = 0; yyv < (int) (sizeof yylhs / sizeof yylhs[0]); ++yyv)
        yyfastrulekeys[yyv] = 0x80000000u | ((unsigned) yylhs[yyv] << 7);
    for (yyv = 0; yyv < YYFASTVARS; ++yyv)
        for (yys = 0; yys < YYFASTSTATES; ++yys)
        {
            int yyn = yyfastentry(yygindex, yyv, yys);
            yyfastgoto[yyv][yys] = (short) (yyn >= 0 ? yytable[yyn] : yydgoto[yyv]);
        }
    return 1;
}

/* The state the parse reaches from the goto of nonterminal yym above
   yystate by reducing unit rules without an action for the lookahead in
   column yycol (YYFASTNONE: none read yet; then only default reductions are
   taken). */
static int yyfastwalk(int yystate, int yym, int yycol)
{
    int yyr;
    int yygoto = yyfastgoto[yym][yystate];
    while ((yyr = yyfastunit[yygoto][yycol]) != 0)
        yygoto = yyfastgoto[yylhs[yyr]][yystate];
    return yygoto;
}

#if defined(__GNUC__)
#define YYFASTUNLIKELY(yycondition) __builtin_expect(!!(yycondition), 0)
#else
#define YYFASTUNLIKELY(yycondition) (yycondition)
#endif

/* yyfastwalk, remembered: a parse meets few (state, nonterminal, lookahead)
   triples. The key: bit 31 set, the state from bit 16, the nonterminal from
   bit 7, the column. */
#if defined(__GNUC__)
__attribute__((always_inline))
#endif
static inline int yyfastgotomemo(int yystate, int yym, int yycol, unsigned yykey)
{
    static struct { unsigned key; int result; } yymemo[2048];
    unsigned yyslot = (yykey * 2654435761u) >> 21;
    if (YYFASTUNLIKELY(yymemo[yyslot].key != yykey))
    {
        yymemo[yyslot].key = yykey;
        yymemo[yyslot].result = yyfastwalk(yystate, yym, yycol);
    }
    return yymemo[yyslot].result;
}

static int yyfastgotowalk(int yystate, int yym, int yychar)
{
    static_assert(sizeof yydefred / sizeof yydefred[0] <= 32768 && sizeof yydgoto / sizeof yydgoto[0] <= 512,
                  "every state and nonterminal fits the key");
    int yycol = yyfastcolumn(yychar);
    return yyfastgotomemo(yystate, yym, yycol, 0x80000000u | ((unsigned) yystate << 16) | ((unsigned) yym << 7) | (unsigned) yycol);
}
]==])
set(fill "    static const int yyfastready = yyfastfill();\n    (void) yyfastready;\n")
set(fast_action [==[
#if !defined(YYLTYPE) && !defined(YYLTYPE_IS_DECLARED)
    if (!yydebug)
    {
        int yyfast = yyfastact[yystate][yyfastcolumn(yychar)];
        if (yyfast > 0)
        {
            if (yystack.s_mark >= yystack.s_last && yygrowstack(&yystack) == YYENOMEM) goto yyoverflow;
            yystate = yyfast - 1;
            *++yystack.s_mark = (YYINT) yystate;
            *++yystack.l_mark = yylval;
            yychar = YYEMPTY;
            if (yyerrflag > 0) --yyerrflag;
            goto yyloop;
        }
        if (yyfast < 0)
        {
            yyn = (-yyfast - 1) & (YYFASTSKIP - 1);
            goto yyreduce;
        }
    }
#endif
]==])
set(fast_goto "    if (!yydebug)\n        yystate = yyfastgotowalk(yystate, yym, yychar);\n    else\n")
string(REPLACE "@FLAGS@" "${flags}" helper "${helper}")
string(REPLACE "${definition}" "${helper}${definition}${fill}" code "${code}")
string(REPLACE "${conflict_line}" "${fast_action}${conflict_line}" code "${code}")
# The original goto, indented under the trace's else.
string(REPLACE "\n" "\n    " indented "${goto_block}")
string(REGEX REPLACE "    $" "" indented "${indented}")
string(REPLACE "${goto_block}" "${fast_goto}    {\n    ${indented}    }\n" code "${code}")

# The ordinary run (no trace, no trial parse, no queued tokens) in a loop of
# its own, with the stack and the state in locals and the actions' trial
# checks gone; it hands every other step to the full loop.
set(switch_start "    switch (yyn)\n    {\n")
set(switch_end "    default:\n        break;\n    }\n")
set(loop_label "\nyyloop:\n")
string(FIND "${code}" "${switch_start}" switch_at)
string(FIND "${code}" "${switch_start}" switch_last REVERSE)
string(FIND "${code}" "${loop_label}" loop_at)
string(FIND "${code}" "${loop_label}" loop_last REVERSE)
if(switch_at EQUAL -1 OR NOT switch_at EQUAL switch_last OR loop_at EQUAL -1 OR NOT loop_at EQUAL loop_last)
  message(STATUS "ParserTables: ${FILE} has no ordinary-run loop")
  file(WRITE ${FILE} "${code}")
  return()
endif()
# The parse parameter, passed on to the loop for the actions and the scanner.
string(REGEX MATCH "\n# define YYPARSE_DECL\\(\\) yyparse\\(([^)\n]+)\\)\n" parse_decl "${code}")
if(NOT parse_decl)
  message(STATUS "ParserTables: ${FILE} has no parse parameter")
  file(WRITE ${FILE} "${code}")
  return()
endif()
set(parse_param "${CMAKE_MATCH_1}")
string(REGEX MATCH "[A-Za-z_][A-Za-z_0-9]*$" parse_name "${parse_param}")
string(SUBSTRING "${code}" ${switch_at} -1 rest)
string(FIND "${rest}" "${switch_end}" end_at)
string(LENGTH "${switch_end}" end_length)
math(EXPR switch_length "${end_at} + ${end_length}")
string(SUBSTRING "${rest}" 0 ${switch_length} actions)
set(run [==[
#define YYFASTSTEP 0
#define YYFASTERROR 1
#define YYFASTABORT 2
#define YYFASTACCEPT 3
#undef yytrial
#define yytrial 0
#undef YYVALID
#define YYVALID do { } while (0)
#undef YYVALID_NESTED
#define YYVALID_NESTED do { } while (0)
#define YYFASTDEFAULT(yylength) do { if ((yylength) > 0) yyval = yystack.l_mark[1 - (yylength)]; } while (0)
/* Only an empty rule's reduction adds to the stack: room for it, or the full
   loop takes the step. */
#define YYFASTEMPTY(yylength) \
    do { \
        if ((yylength) == 0) \
        { \
            if (yystack.l_mark.i >= yylast) goto yyfastfull; \
            yyval = yyfastzero; \
        } \
    } while (0)
/* Parses from the given state, outside error recovery, while each step is a
   plain shift or a plain reduction: returns YYFASTSTEP with the next step (a conflict, an error, a
   full stack) left to the full loop, YYFASTACCEPT at the end of input, or
   what an action's YYERROR, YYABORT or YYACCEPT asks for (the rule's length
   in *yymp). */
static int yyfastrun(YYSTACKDATA *yystackp, int *yystatep, int *yycharp, YYSTYPE *yylvalp, int *yymp,
                     @PARAM@)
{
    /* Both stacks by the top's index (yystack.l_mark.i): the states in yys,
       the values through yystack.l_mark, which the actions index as they
       index byacc's own. */
    struct yyfastvalues
    {
        YYSTYPE *base;
        long i;
        YYSTYPE &operator[](long k) const { return base[i + k]; }
    };
    struct { yyfastvalues l_mark; } yystack = {{yystackp->l_base, (long) (yystackp->s_mark - yystackp->s_base)}};
    YYINT *const yys = yystackp->s_base;
    const long yylast = (long) (yystackp->s_last - yystackp->s_base);
    /* No error to recover from: a shift has no count to run down. */
    int yystate = *yystatep, yychar = *yycharp, yyerrflag = 0;
    int yycol = yyfastcolumn(yychar), yym = 0, yyn, yyresult;
    YYSTYPE yylval = *yylvalp;
    /* All zero, as a static is: an empty rule's $$ to start with, copied
       without taking yyval's address. */
    static const YYSTYPE yyfastzero = YYSTYPE();
    for (;;)
    {
        /* Each reduction's own: nothing of it is kept from one step to the
           next. */
        YYSTYPE yyval;
        if ((yyn = yyfastdefred[yystate]) == 0)
        {
            int yyfast;
            if (yychar < 0)
            {
                yychar = YYLEX;
                if (YYFASTUNLIKELY(yychar < 0)) yychar = YYEOF;
                yycol = yyfastcolumn(yychar);
            }
            yyfast = yyfastact[yystate][yycol];
            if (yyfast > 0)
            {
                if (yystack.l_mark.i >= yylast) break;
                yystate = yyfast - 1;
                ++yystack.l_mark.i;
                yys[yystack.l_mark.i] = (YYINT) yystate;
                yystack.l_mark[0] = yylval;
                yychar = YYEMPTY;
                yycol = YYFASTNONE;
                continue;
            }
            if (yyfast == 0) break;
            yyn = -yyfast - 1;
        }
        if (yyn >= YYFASTSKIP)
        {
            /* A unit rule without an action: the top keeps its value and
               takes the state the walk from the state below it gives. */
            int yybelow = yys[yystack.l_mark.i - 1];
            yyn -= YYFASTSKIP;
            yystate = yyfastgotomemo(yybelow, yylhs[yyn], yycol,
                                     yyfastrulekeys[yyn] | ((unsigned) yybelow << 16) | (unsigned) yycol);
            yys[yystack.l_mark.i] = (YYINT) yystate;
            continue;
        }
        /* $$ starts as $1 (YYFASTDEFAULT in each action that does not set it
           first), or zero for an empty rule (YYFASTEMPTY); each case has its
           rule's length at hand. */
@ACTIONS@
        yystack.l_mark.i -= yylen[yyn];
        if (yys[yystack.l_mark.i] == 0 && yylhs[yyn] == 0)
        {
            /* The start symbol: on to the final state, where the end of
               input accepts. */
            yystate = YYFINAL;
            ++yystack.l_mark.i;
            yys[yystack.l_mark.i] = (YYINT) yystate;
            yystack.l_mark[0] = yyval;
            if (yychar < 0)
            {
                yychar = YYLEX;
                if (yychar < 0) yychar = YYEOF;
                yycol = yyfastcolumn(yychar);
            }
            if (yychar == YYEOF) goto yyaccept;
            continue;
        }
        {
            int yybelow = yys[yystack.l_mark.i];
            yystate = yyfastgotomemo(yybelow, yylhs[yyn], yycol,
                                     yyfastrulekeys[yyn] | ((unsigned) yybelow << 16) | (unsigned) yycol);
        }
        ++yystack.l_mark.i;
        yys[yystack.l_mark.i] = (YYINT) yystate;
        yystack.l_mark[0] = yyval;
    }
yyfastfull:
    yyresult = YYFASTSTEP;
    goto yyfastout;
yyerrlab:
    yyresult = YYFASTERROR;
    yym = yylen[yyn];
    goto yyfastout;
yyabort:
    yyresult = YYFASTABORT;
    yym = yylen[yyn];
    goto yyfastout;
yyaccept:
    yyresult = YYFASTACCEPT;
    yym = yylen[yyn];
yyfastout:
    yystackp->s_mark = yys + yystack.l_mark.i;
    yystackp->l_mark = yystackp->l_base + yystack.l_mark.i;
    *yystatep = yystate;
    *yycharp = yychar;
    *yylvalp = yylval;
    (void) yyerrflag;
    *yymp = yym;
    return yyresult;
}
#undef yytrial
#define yytrial (yyps->save)
#undef YYVALID
#define YYVALID        do { if (yyps->save)            goto yyvalid; } while(0)
#undef YYVALID_NESTED
#define YYVALID_NESTED do { if (yyps->save && \
                                yyps->save->save == 0) goto yyvalid; } while(0)
]==])
set(run_call [==[
    if (!yydebug && !yyps->save && yylvp >= yylve && yyerrflag == 0)
    {
        switch (yyfastrun(&yystack, &yystate, &yychar, &yylval, &yym, @NAME@))
        {
        case YYFASTERROR: goto yyerrlab;
        case YYFASTABORT: goto yyabort;
        case YYFASTACCEPT: goto yyaccept;
        default: break;
        }
    }
]==])
# $$ is $1 until an action sets it: only the actions that do not set it first
# (and the rules without one) take $1.
foreach(n ${acted})
  string(FIND "${actions}" "\ncase ${n}:\n" case_at)
  if(NOT case_at EQUAL -1)
    set(start "    YYFASTEMPTY(yylen[${n}]);\n")
    string(SUBSTRING "${actions}" ${case_at} 400 head)
    if(NOT head MATCHES "^\ncase ${n}:\n  if \\(!yytrial\\)\n#line [^\n]*\n\t{ (if \\(!\\()?yyval\\.[A-Za-z_]+ = ")
      string(APPEND start "    YYFASTDEFAULT(yylen[${n}]);\n")
    endif()
    string(REPLACE "\ncase ${n}:\n" "\ncase ${n}:\n${start}" actions "${actions}")
  endif()
endforeach()
string(REPLACE "${switch_end}"
       "    default:\n    YYFASTEMPTY(yylen[yyn]);\n    YYFASTDEFAULT(yylen[yyn]);\n        break;\n    }\n" actions
       "${actions}")
string(REPLACE "@ACTIONS@" "${actions}" run "${run}")
string(REPLACE "@PARAM@" "${parse_param}" run "${run}")
string(REPLACE "@NAME@" "${parse_name}" run_call "${run_call}")
string(REPLACE "${definition}" "${run}${definition}" code "${code}")
string(REPLACE "${loop_label}" "${loop_label}${run_call}" code "${code}")
file(WRITE ${FILE} "${code}")
