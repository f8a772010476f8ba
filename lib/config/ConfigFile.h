// One configuration script being read: a Program that owns the scanner, the
// parser with its code generation, the scope stack and the include stack.
// Running a file compiles and runs its top-level statements one at a time.
#pragma once

#include <cstdarg>
#include <cstdint>

#include "lib/config/LiteralCache.h"
#include "lib/config/Program.h"
#include "lib/config/ScopeStack.h"
#include "lib/config/TokenTextArea.h"
#include "lib/util/Containers.h"

class Class;
class Function;
class Symbol;
class Value;
class Variable;

class ConfigFile : public Program {
 public:
  // Size of a scanner input buffer.
  static constexpr int32_t kBufferSize = 16384;
  static constexpr int32_t kSyntaxMessageSize = 1024;

  // The value a token carries (which member depends on the token), all
  // zero for a token without one; the parser takes its bytes as they are.
  union TokenValue {
    int32_t integer;
    float number;
    // An identifier's or string literal's text in the file's token texts; the
    // parser's actions give it back.
    char* text;
    TokenValue() : text(nullptr) {}
  };

  // One open include: what to go back to when the included file ends.
  struct IncludeRecord {
    void* buffer;
    int32_t descriptor;
    const char* fileName;
    int32_t line;
  };

  // Opens name when it is not null.
  explicit ConfigFile(const char* name = nullptr);
  ~ConfigFile() override;

  // 1 when the file opened. A null name reads as an empty input named "stdin".
  int open(const char* name);
  // Parses and runs the whole input, then writes the scripts' statics back to
  // their native storage.
  int run();
  // The machine's run of compiled code; no default start, so that run() above is
  // the only call without arguments.
  void run(Instruction* start) override { Program::run(start); }
  int close();

  // 0 when the input was accepted, 1 when an error stopped the parse.
  virtual int parse();
  virtual void setDebug(int level) { debugLevel_ = level; }
  int debugLevel() const { return debugLevel_; }
  // 1 when the file opened and the scanner now reads it.
  virtual int include(const char* name);
  // Back to the including file; non-zero when no include is open.
  virtual int endInclude();
  virtual void initScanner(int32_t input, int32_t output);
  // The next token (0 at the end of all input); its value is tokenValue().
  // The parser calls it directly, without a virtual call.
  int yylex();
  const TokenValue& tokenValue() const { return tokenValue_; }
  virtual void syntaxError(const char* message, int token, const TokenValue& value);
  virtual int lexerOutput(const char* text, int length);
  virtual int lexerInput(char* buffer, int maximum);
  [[noreturn]] virtual void lexerError(const char* message);
  // At the end of an input: 0 to go on in the including file, 1 at the end.
  virtual int wrap();

  // A compile error at the current file and line, through the error hook.
  void reportError(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // A warning at the current file and line: the script goes on as written.
  void reportWarning(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // The sink of the warnings; by default a warning on the log stream,
  // "file(line): text", as the errors. Not an error.
  virtual void warningHook(const char* file, int32_t line, const char* format, va_list args);
  // Faults of the code area name the statement being compiled.
  void compileError(const char* text) override { reportError("%s", text); }

  ScopeStack& scopes() { return scopes_; }
  const char* currentFile() const { return currentFile_; }
  int32_t currentLine() const { return currentLine_; }
  int32_t syntaxErrorCount() const { return syntaxErrors_; }
  int32_t includeDepth() const { return static_cast<int32_t>(includes_.size()); }
  // "$function%d" and "$ctor%d" with the file's counters.
  rt::string nextFunctionName();
  rt::string nextConstructorName();
  // The printed name of a token ("end-of-file" for 0).
  static const char* tokenName(int token);

  // ---- used by the scanner
  // A newline: the next line, and its srcline in the code area.
  void newline() {
    ++currentLine_;
    putHandlerWord(Op::srcline, currentLine_);
  }
  rt::string& stringText() { return stringText_; }
  TokenTextArea& tokenTexts() { return tokenTexts_; }
  TokenValue& mutableTokenValue() { return tokenValue_; }
  int32_t inputDescriptor() const { return input_; }

  // ---- used by the grammar's actions
  // The values of number and string literals, shared by every statement of
  // the file.
  LiteralCache& literals() { return literals_; }
  Instruction* emitPush(Value* value) { return putPush(value); }
  // An instruction as emit writes it, without the virtual call.
  Instruction* emitOp(Handler instruction) { return putHandler(instruction); }
  Instruction* emitCond();
  Instruction* emitLoop();
  // eval, then the instruction.
  void emitEvaluated(Handler instruction);
  void emitInvoke(int32_t count);
  void emitMakeArray(int32_t count);
  void emitMakeInstance(int32_t count);
  // srcfile and srcline of the current position.
  void emitPosition();
  // Fills a cond's jumps; a null else part has no false target.
  void patchCond(Instruction* cond, Instruction* elsePart);
  void patchLoop(Instruction* loop, Instruction* top, Instruction* body, Instruction* update,
                 Instruction* bottom);
  // A string value of a token text, which is given back.
  Value* takeString(char* text);

  // Each returns false or null after reporting an error; texts are given back.
  // The code's first cell.
  Instruction* compileName(char* name);
  void compileMember(char* name, bool classMember);
  Instruction* compilePatternMember(char* pattern, char* name, bool classMember);
  Instruction* compilePatternTarget(char* pattern);
  void compilePostIncrement(Handler instruction);
  void compilePreIncrement(Handler instruction);
  bool compileNewClass(char* className);
  Instruction* compileCreateObject(char* first, char* second);
  Symbol* findClass(char* name);
  Symbol* beginClass(char* name, Symbol* base);
  void endClass(Symbol* cls);
  Symbol* beginFunction(char* name);
  void endFunction(Symbol* function, int32_t paramCount);
  Instruction* endLambda(Symbol* function, int32_t paramCount);
  void addParameter(char* name, int32_t index);
  Variable* defineVariable(char* name);
  bool declareInstance(char* className, char* name, char* pattern);
  // The statement's cell.
  Instruction* compileInclude(Instruction* first);
  bool beginWith(Instruction* first);
  void endWith();
  // Runs the statement just compiled and clears the code area.
  void runTopLevel(int debug);

 private:
  // After a parse: closes the scopes it left open (a syntax error inside a
  // class, function or with block) and drops the classes never ended.
  void dropOpenDefinitions();
  // Runs the code from first, takes the result and clears the code from first.
  Value* evaluateAt(Instruction* first);
  const char* keepName(const char* name);

  ScopeStack scopes_;
  // The instances of the open with blocks, innermost last.
  rt::vector<Symbol*> withInstances_;
  // The classes begun and not yet ended, innermost last.
  rt::vector<Symbol*> openClasses_;
  rt::vector<IncludeRecord*> includes_;
  const char* currentFile_ = nullptr;
  int32_t currentLine_ = 1;
  // Every file name copy, kept while code may point at it.
  rt::vector<char*> names_;
  int32_t functionCounter_ = 0;
  int32_t constructorCounter_ = 0;
  int32_t debugLevel_ = 0;
  int32_t syntaxErrors_ = 0;
  int32_t input_ = -1;
  int32_t output_ = 1;
  void* scanner_ = nullptr;
  TokenValue tokenValue_;
  rt::string stringText_;
  TokenTextArea tokenTexts_;
  LiteralCache literals_;
};
