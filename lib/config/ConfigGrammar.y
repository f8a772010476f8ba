/* The grammar of the configuration language. Built with byacc in backtracking
   mode: the four places where the grammar is not LALR(1) are explored by trial
   parses, and the actions in braces run only on the parse that is kept. The
   actions emit the code of each statement into the file's program and declare
   what the statement defines as parsing goes on. */

%{
#include <cstddef>
#include <cstring>

#include "lib/config/ConfigFile.h"
#include "lib/config/ConfigGrammarSupport.h"
%}

%pure-parser
%parse-param { ConfigFile* cf }
%lex-param { ConfigFile* cf }

%union {
  int32_t integer;
  float number;
  char* text;
  Instruction* cell;
  Symbol* symbol;
  Instruction::Handler opcode;
}

%token ExclamationEqual PercentEqual AmpEqual StarEqual PlusEqual MinusEqual SlashEqual
%token LessLessEqual LessEqual EqualEqual GreaterGreaterEqual GreaterEqual CaretEqual BarEqual
%token AmpAmp PlusPlus MinusMinus LessLess GreaterGreater BarBar Exclamation Percent Amp
%token LParen RParen Star Plus Comma Minus Dot Slash ColonColon Colon Semicolon Less Equal
%token Greater Query LBracket RBracket Caret LBrace Bar RBrace Tilde Break Class Do Else False
%token For Function If Include Lambda New Null Return This True Variable While With
%token <text> Identifier
%token <integer> IntegerLiteral
%token <number> FloatLiteral
%token <text> StringLiteral
%token <number> TimeLiteral

%type <text> IdentifierOrString Pattern_opt
%type <integer> ArgumentList_opt ArgumentList FormalParameterList_opt FormalParameterList
%type <integer> ArrayExpressionList_opt ArrayExpressionList
%type <cell> NumericLiteral LambdaExpression PostfixExpression UnaryExpression
%type <cell> MultiplicativeExpression AdditiveExpression ShiftExpression RelationalExpression
%type <cell> EqualityExpression AndExpression ExclusiveOrExpression InclusiveOrExpression
%type <cell> ConditionalAndExpression ConditionalOrExpression ConditionalExpression LValue
%type <cell> AssignmentExpression ArrayConstructor Expression TopLevelVariableDefinition
%type <cell> StatementList Statement EmptyStatement ExpressionStatement ReturnStatement
%type <cell> IfStatement DoStatement ForStatement ForInit ExpressionList ForExpression ForUpdate
%type <cell> WhileStatement IncludeStatement DeclarationStatement NewExpression Pattern2_opt
%type <integer> ConstructorArgs_opt
%type <cell> WithStatement Block EOS COND DUP_EVAL HALT LOCATION LOOP
%type <symbol> Definition ClassDefinition Superclass_opt ClassBody VariableDefinition
%type <symbol> FunctionDefinition DefinitionList
%type <opcode> IncrementOpcode AssignOpcode

%start ConfigFile

%%

ConfigFile
  : /* empty */ { }
  | ConfigFile Definition { }
  | ConfigFile Statement { cf->runTopLevel(yydebug); }
  ;

NumericLiteral
  : IntegerLiteral { $$ = cf->emitPush(cf->literals().integer($1)); }
  | FloatLiteral { $$ = cf->emitPush(cf->literals().number($1)); }
  | TimeLiteral { $$ = cf->emitPush(cf->literals().time($1)); }
  | True { $$ = cf->emitPush(cf->literals().integer(1)); }
  | False { $$ = cf->emitPush(cf->literals().integer(0)); }
  | Null { $$ = cf->emitPush(nullLiteral()); }
  ;

IdentifierOrString
  : Identifier
  | StringLiteral
  ;

LambdaExpression
  : Lambda { $<symbol>$ = cf->beginFunction(nullptr); }
    LParen FormalParameterList_opt RParen Block
      { $$ = cf->endLambda($<symbol>2, $4); }
  ;

PostfixExpression
  : Identifier { if (!($$ = cf->compileName($1))) YYERROR; }
  | NumericLiteral
  | This { $$ = cf->emitOp(Program::Op::pushthis); }
  | LParen Expression RParen { $$ = $2; }
  | PostfixExpression Dot IdentifierOrString { cf->compileMember($3, false); }
  | PostfixExpression ColonColon IdentifierOrString { cf->compileMember($3, true); }
  | StringLiteral Dot IdentifierOrString { if (!($$ = cf->compilePatternMember($1, $3, false))) YYERROR; }
  | StringLiteral ColonColon IdentifierOrString { if (!($$ = cf->compilePatternMember($1, $3, true))) YYERROR; }
  | PostfixExpression { cf->emitOp(Program::Op::eval); } LBracket Expression RBracket
      { cf->emitOp(Program::Op::aref); }
  | PostfixExpression { cf->emitOp(Program::Op::eval); } LParen ArgumentList_opt RParen
      { cf->emitInvoke($4); }
  | NewExpression
  | ArrayConstructor
  | PostfixExpression IncrementOpcode { cf->compilePostIncrement($2); }
  | LambdaExpression
  ;

ArgumentList_opt
  : /* empty */ { $$ = 0; }
  | ArgumentList
  ;

ArgumentList
  : Expression { $$ = 1; }
  | ArgumentList Comma Expression { $$ = $1 + 1; }
  ;

UnaryExpression
  : PostfixExpression
  | StringLiteral { $$ = cf->emitPush(cf->takeString($1)); }
  | IncrementOpcode UnaryExpression { $$ = $2; cf->compilePreIncrement($1); }
  | Plus UnaryExpression { $$ = $2; }
  | Minus UnaryExpression { $$ = $2; cf->emitOp(Program::Op::eval); cf->emitOp(Program::Op::neg); }
  | Tilde UnaryExpression { $$ = $2; cf->emitOp(Program::Op::eval); cf->emitOp(Program::Op::not_); }
  | Exclamation UnaryExpression { $$ = $2; cf->emitOp(Program::Op::eval); cf->emitOp(Program::Op::lognot); }
  ;

IncrementOpcode
  : PlusPlus { $$ = Program::Op::add; }
  | MinusMinus { $$ = Program::Op::sub; }
  ;

MultiplicativeExpression
  : UnaryExpression { cf->emitOp(Program::Op::eval); }
  | MultiplicativeExpression Star UnaryExpression { cf->emitEvaluated(Program::Op::mul); }
  | MultiplicativeExpression Slash UnaryExpression { cf->emitEvaluated(Program::Op::div); }
  | MultiplicativeExpression Percent UnaryExpression { cf->emitEvaluated(Program::Op::rem); }
  ;

AdditiveExpression
  : MultiplicativeExpression
  | AdditiveExpression Plus MultiplicativeExpression { cf->emitOp(Program::Op::add); }
  | AdditiveExpression Minus MultiplicativeExpression { cf->emitOp(Program::Op::sub); }
  ;

ShiftExpression
  : AdditiveExpression
  | ShiftExpression LessLess AdditiveExpression { cf->emitOp(Program::Op::shl); }
  | ShiftExpression GreaterGreater AdditiveExpression { cf->emitOp(Program::Op::shr); }
  ;

RelationalExpression
  : ShiftExpression
  | RelationalExpression Less ShiftExpression { cf->emitOp(Program::Op::lt); }
  | RelationalExpression Greater ShiftExpression { cf->emitOp(Program::Op::gt); }
  | RelationalExpression LessEqual ShiftExpression { cf->emitOp(Program::Op::lte); }
  | RelationalExpression GreaterEqual ShiftExpression { cf->emitOp(Program::Op::gte); }
  ;

EqualityExpression
  : RelationalExpression
  | EqualityExpression EqualEqual RelationalExpression { cf->emitOp(Program::Op::eq); }
  | EqualityExpression ExclamationEqual RelationalExpression { cf->emitOp(Program::Op::ne); }
  ;

AndExpression
  : EqualityExpression
  | AndExpression Amp EqualityExpression { cf->emitOp(Program::Op::and_); }
  ;

ExclusiveOrExpression
  : AndExpression
  | ExclusiveOrExpression Caret AndExpression { cf->emitOp(Program::Op::xor_); }
  ;

InclusiveOrExpression
  : ExclusiveOrExpression
  | InclusiveOrExpression Bar ExclusiveOrExpression { cf->emitOp(Program::Op::or_); }
  ;

ConditionalAndExpression
  : InclusiveOrExpression
  | ConditionalAndExpression AmpAmp InclusiveOrExpression { cf->emitOp(Program::Op::logand); }
  ;

ConditionalOrExpression
  : ConditionalAndExpression
  | ConditionalOrExpression BarBar ConditionalAndExpression { cf->emitOp(Program::Op::logor); }
  ;

ConditionalExpression
  : ConditionalOrExpression
  | ConditionalOrExpression COND Query Expression HALT Colon ConditionalExpression
      { cf->emitOp(Program::Op::halt); cf->patchCond($2, $7); }
  ;

LValue
  : PostfixExpression
  | StringLiteral { if (!($$ = cf->compilePatternTarget($1))) YYERROR; }
  ;

AssignmentExpression
  : ConditionalExpression
  | LValue Equal AssignmentExpression { cf->emitOp(Program::Op::assign); }
  | LValue DUP_EVAL AssignOpcode AssignmentExpression
      { cf->emitOp($3); cf->emitOp(Program::Op::assign); }
  ;

AssignOpcode
  : AmpEqual { $$ = Program::Op::and_; }
  | BarEqual { $$ = Program::Op::or_; }
  | CaretEqual { $$ = Program::Op::xor_; }
  | GreaterGreaterEqual { $$ = Program::Op::shr; }
  | LessLessEqual { $$ = Program::Op::shl; }
  | MinusEqual { $$ = Program::Op::sub; }
  | PercentEqual { $$ = Program::Op::rem; }
  | PlusEqual { $$ = Program::Op::add; }
  | SlashEqual { $$ = Program::Op::div; }
  | StarEqual { $$ = Program::Op::mul; }
  ;

ArrayConstructor
  : LBrace LOCATION ArrayExpressionList_opt RBrace { $$ = $2; cf->emitMakeArray($3); }
  ;

ArrayExpressionList_opt
  : /* empty */ { $$ = 0; }
  | ArrayExpressionList Comma_opt { $$ = $1; }
  ;

ArrayExpressionList
  : Expression { $$ = 1; }
  | ArrayExpressionList Comma Expression { $$ = $1 + 1; }
  ;

Comma_opt
  : /* empty */
  | Comma
  ;

Expression
  : AssignmentExpression
  ;

DefinitionList
  : Definition
  | DefinitionList Definition
  ;

Definition
  : ClassDefinition
  | VariableDefinition
  | FunctionDefinition
  ;

ClassDefinition
  : Class Identifier Superclass_opt { $<symbol>$ = cf->beginClass($2, $3); } ClassBody
      { $$ = $<symbol>4; cf->endClass($$); }
  ;

Superclass_opt
  : /* empty */ { $$ = nullptr; }
  | Colon Identifier { if (!($$ = cf->findClass($2))) YYERROR; }
  ;

ClassBody
  : LBrace DefinitionList RBrace { $$ = $2; }
  ;

VariableDefinition
  : Variable Identifier EOS { $$ = cf->defineVariable($2); }
  ;

TopLevelVariableDefinition
  : Variable Identifier { $<cell>$ = cf->emitPush(new SymbolValue(cf->defineVariable($2))); }
    Equal Expression EOS
      { $$ = $<cell>3; cf->emitOp(Program::Op::assign); cf->emitOp(Program::Op::pop); }
  ;

FunctionDefinition
  : Function Identifier { $<symbol>$ = cf->beginFunction($2); }
    LParen FormalParameterList_opt RParen Block
      { $$ = $<symbol>3; cf->endFunction($$, $5); }
  ;

FormalParameterList_opt
  : /* empty */ { $$ = 0; }
  | FormalParameterList
  ;

FormalParameterList
  : Identifier { cf->addParameter($1, 0); $$ = 1; }
  | FormalParameterList Comma Identifier { cf->addParameter($3, $1); $$ = $1 + 1; }
  ;

StatementList
  : Statement
  | StatementList Statement
  ;

Statement
  : EmptyStatement
  | VariableDefinition { $$ = cf->getEmitCursor(); }
  | TopLevelVariableDefinition
  | ExpressionStatement
  | ReturnStatement
  | IfStatement
  | DoStatement
  | ForStatement
  | WhileStatement
  | IncludeStatement
  | DeclarationStatement
  | WithStatement
  | Block
  ;

EmptyStatement
  : EOS { $$ = cf->getEmitCursor(); }
  ;

ExpressionStatement
  : Expression EOS { cf->emitOp(Program::Op::pop); }
  ;

ReturnStatement
  : Return Expression EOS { $$ = $2; cf->emitOp(Program::Op::ret); }
  ;

IfStatement
  : If LParen Expression COND RParen Statement HALT
      { $$ = $3; cf->patchCond($4, nullptr); }
  | If LParen Expression COND RParen Statement HALT Else Statement
      [ YYVALID; ]
      { $$ = $3; cf->emitOp(Program::Op::halt); cf->patchCond($4, $9); }
  ;

DoStatement
  : Do LOOP Statement HALT While LParen Expression HALT RParen EOS
      { $$ = $2; cf->patchLoop($2, nullptr, $3, nullptr, $7); }
  ;

ForStatement
  : For LParen ForInit LOOP ForExpression HALT ForUpdate HALT RParen Statement
      { $$ = $3; cf->emitOp(Program::Op::halt); cf->patchLoop($4, $5, $10, $7, nullptr); }
  | For LParen ForInit LOOP ForExpression HALT RParen Statement
      { $$ = $3; cf->emitOp(Program::Op::halt); cf->patchLoop($4, $5, $8, nullptr, nullptr); }
  ;

ForInit
  : EOS { $$ = cf->getEmitCursor(); }
  | ExpressionList EOS { $$ = $1; }
  ;

ExpressionList
  : Expression { cf->emitOp(Program::Op::pop); }
  | ExpressionList Comma Expression { cf->emitOp(Program::Op::pop); }
  ;

ForExpression
  : EOS { $$ = cf->getEmitCursor(); }
  | Expression EOS { $$ = $1; }
  ;

ForUpdate
  : ExpressionList
  ;

WhileStatement
  : While LOOP LParen Expression HALT RParen Statement
      { $$ = $2; cf->emitOp(Program::Op::halt); cf->patchLoop($2, $4, $7, nullptr, nullptr); }
  ;

IncludeStatement
  : Include Expression EOS { if (!($$ = cf->compileInclude($2))) YYERROR; }
  ;

DeclarationStatement
  : Identifier Identifier Pattern_opt EOS
      { $$ = cf->getEmitCursor(); if (!cf->declareInstance($1, $2, $3)) YYERROR; }
  ;

Pattern_opt
  : /* empty */ { $$ = nullptr; }
  | Equal StringLiteral { $$ = $2; }
  ;

NewExpression
  : New Identifier LParen Expression Pattern2_opt RParen
      { if (!cf->compileNewClass($2)) YYERROR; }
    ConstructorArgs_opt
      { $$ = $4; cf->emitMakeInstance($8); }
  | New Identifier Dot Identifier { $$ = cf->compileCreateObject($2, $4); }
  ;

Pattern2_opt
  : /* empty */ { $$ = cf->emitPush(nullValue()); }
  | Comma Expression { $$ = $2; }
  ;

ConstructorArgs_opt
  : /* empty */ { $$ = -1; }
  | LParen ArgumentList_opt RParen { $$ = $2; }
  ;

WithStatement
  : With Expression { if (!cf->beginWith($2)) YYERROR; } Block
      { $$ = $4; cf->endWith(); }
  ;

Block
  : LBrace StatementList RBrace { $$ = $2; }
  | LBrace RBrace { $$ = cf->getEmitCursor(); }
  ;

EOS
  : Semicolon [ YYVALID; ] { $$ = cf->getEmitCursor(); }
  ;

COND
  : /* empty */ { $$ = cf->emitCond(); }
  ;

DUP_EVAL
  : /* empty */ { $$ = cf->emitOp(Program::Op::dup); cf->emitOp(Program::Op::eval); }
  ;

HALT
  : /* empty */ { $$ = cf->emitOp(Program::Op::halt); }
  ;

LOCATION
  : /* empty */ { $$ = cf->getEmitCursor(); }
  ;

LOOP
  : /* empty */ { $$ = cf->emitLoop(); }
  ;

%%

// The token hand-off, in line in the parse loop.
#if defined(__GNUC__)
__attribute__((always_inline))
#endif
static inline int yylex(YYSTYPE* value, ConfigFile* cf) {
  static_assert(sizeof(YYSTYPE) == sizeof(ConfigFile::TokenValue) && offsetof(YYSTYPE, integer) == 0 &&
                    offsetof(YYSTYPE, number) == 0 && offsetof(YYSTYPE, text) == 0 && offsetof(YYSTYPE, cell) == 0,
                "a token's value is the parser's value byte for byte");
  // A negative token is the end of input to the parser as well.
  int token = cf->yylex();
  std::memcpy(static_cast<void*>(value), &cf->tokenValue(), sizeof *value);
  return token;
}

void configSyntaxError(ConfigFile* cf, const char* message, int token, const YYSTYPE* value) {
  ConfigFile::TokenValue v;
  if (token == Identifier || token == StringLiteral) v.text = value->text;
  if (token == IntegerLiteral) v.integer = value->integer;
  if (token == FloatLiteral || token == TimeLiteral) v.number = value->number;
  cf->syntaxError(message, token < 0 ? 0 : token, v);
}

const char* ConfigFile::tokenName(int token) {
  if (token == 0) return "end-of-file";
  if (token < 0 || token > YYMAXTOKEN) return "illegal-symbol";
  const char* name = yyname[token];
  return name ? name : "illegal-symbol";
}

int ConfigFile::parse() {
  yydebug = debugLevel_;
  int result = yyparse(this);
  dropOpenDefinitions();
  debugLevel_ = yydebug;
  return result;
}
