/*
 * Compiles and runs a script one top-level statement at a time. The scanner draws text through
 * lexerInput, the parser's actions write instructions into the inherited code area, and
 * runTopLevel executes and clears them before the next statement. Names are resolved against the
 * scope stack during compilation, so each begin call needs its matching end call to bring that
 * stack back. Includes and with expressions are evaluated while compiling, because they change
 * what the following tokens and names mean.
 */
#include "lib/config/ConfigFile.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "lib/config/Class.h"
#include "lib/config/ConfigPool.h"
#include "lib/config/ConfigScanner.h"
#include "lib/config/ExternalFunction.h"
#include "lib/config/Function.h"
#include "lib/config/Value.h"
#include "lib/config/Variable.h"
#include "lib/platform/IO.h"
#include "lib/util/ErrorStream.h"

namespace {

// set("strict"), set("nostrict"): the compiler setting of the calling file.
Value* setHandler(Scope* scope, int32_t n, Value** arguments) {
  // When the calling scope does not belong to a ConfigFile, known settings are accepted but change
  // nothing.
  Program* program = scope ? scope->getProgram() : nullptr;
  auto* file = dynamic_cast<ConfigFile*>(program);
  for (int32_t i = 0; i < n; ++i) {
    const char* text = arguments[i]->ToString();
    if (strcasecmp(text, "strict") == 0) {
      if (file) file->scopes().setStrict(true);
    } else if (strcasecmp(text, "nostrict") == 0) {
      if (file) file->scopes().setStrict(false);
    } else {
      // Arguments are handled in order, so the settings before the unknown one stay applied.
      return new ErrorValue("Unknown setting: '%s'", text);
    }
  }
  return nullValue();
}

void addSetFunction(Scope* global) { global->add(new ExternalFunction(SymbolName("set"), setHandler)); }

// The comma expression runs the registration during static initialisation and then gives the
// constant its value.
const bool setFunctionRegistered = (addGlobalScopeBuilder(addSetFunction), true);

}  // namespace

ConfigFile::ConfigFile(const char* name) {
  (void)setFunctionRegistered;
  initScanner(0, 1);
  // The file name is still null here; open writes the position again once it has one.
  emitPosition();
  if (name) open(name);
}

ConfigFile::~ConfigFile() {
  close();
  destroyGlobalScope();
  // Records are left here when the parse stopped inside an include. Their buffers have to go
  // before the scanner that they are deleted through.
  while (!includes_.empty()) {
    IncludeRecord* record = includes_.back();
    includes_.pop_back();
    if (record->buffer) configScannerDeleteBuffer(scanner_, record->buffer);
    delete record;
  }
  configScannerDestroy(scanner_);
  scanner_ = nullptr;
  // The srcfile instructions hold pointers to the name copies, so the code is cleared before the
  // names are freed.
  reset();
  for (char* text : names_) ConfigPool::free(text);
}

const char* ConfigFile::keepName(const char* name) {
  char* copy = configPoolCopy(name);
  names_.push_back(copy);
  return copy;
}

int ConfigFile::open(const char* name) {
  if (!name) {
    currentFile_ = keepName("stdin");
    currentLine_ = 1;
    return 0;
  }
  input_ = Psx2::open(name, Psx2::kRead);
  if (input_ < 0) return 0;
  currentFile_ = keepName(name);
  currentLine_ = 1;
  // Drops the position the constructor wrote, so that the code begins with this file's name.
  reset();
  emitPosition();
  return 1;
}

int ConfigFile::run() {
  parse();
  getGlobalScope()->storeStatics(true);
  return 1;
}

int ConfigFile::close() {
  if (input_ == -1) return 1;
  return Psx2::close(input_) < 0 ? 0 : 1;
}

void ConfigFile::initScanner(int32_t input, int32_t output) {
  input_ = input;
  output_ = output;
  configScannerDestroy(scanner_);
  scanner_ = configScannerCreate(this);
  debugLevel_ = 0;
  syntaxErrors_ = 0;
}

int ConfigFile::include(const char* name) {
  int32_t descriptor = Psx2::open(name, Psx2::kRead);
  // Nothing has changed yet, so after a failed open the current file is simply read on.
  if (descriptor < 0) return 0;
  // The record has to be filled before input_, the name and the line are overwritten below.
  auto* record = new IncludeRecord{configScannerCurrentBuffer(scanner_), input_, currentFile_, currentLine_};
  includes_.push_back(record);
  input_ = descriptor;
  // The including file needs its own buffer kept, as it may hold text already read ahead but not
  // yet scanned.
  configScannerSwitchTo(scanner_, configScannerNewBuffer(scanner_, kBufferSize));
  currentFile_ = keepName(name);
  // Code compiled from here on carries the included file's name and line.
  putHandler(Op::srcfile);
  putPointer(currentFile_);
  currentLine_ = 1;
  putHandler(Op::srcline);
  putWord(1);
  return 1;
}

int ConfigFile::endInclude() {
  if (includes_.empty()) return 1;
  // Descriptor 0, which the scanner is given at construction, is left open.
  if (input_ != 0) Psx2::close(input_);
  IncludeRecord* record = includes_.back();
  includes_.pop_back();
  input_ = record->descriptor;
  currentFile_ = record->fileName;
  putHandler(Op::srcfile);
  putPointer(currentFile_);
  currentLine_ = record->line;
  putHandler(Op::srcline);
  putWord(currentLine_);
  // The scanner has to leave the included buffer before that buffer is deleted, so it is
  // remembered across the switch.
  void* included = configScannerCurrentBuffer(scanner_);
  configScannerSwitchTo(scanner_, record->buffer);
  configScannerDeleteBuffer(scanner_, included);
  delete record;
  return 0;
}

int ConfigFile::wrap() {
  if (includes_.empty()) return 1;
  endInclude();
  return 0;
}

int ConfigFile::lexerInput(char* buffer, int maximum) {
  if (Psx2::eof(input_) != 0) return 0;
  int32_t count = Psx2::read(input_, buffer, maximum);
  // A descriptor that cannot be read ends the input.
  return count < 0 ? 0 : count;
}

int ConfigFile::lexerOutput(const char* text, int length) {
  // Output to descriptors below 3 is dropped, which includes the 1 set by the constructor.
  if (output_ < 3) return 0;
  return Psx2::write(output_, text, length);
}

void ConfigFile::lexerError(const char* message) {
  Psx2::write(2, message, static_cast<int32_t>(std::strlen(message)));
  Psx2::write(2, "\n", 1);
  // Descriptor 2 shows nothing: the host's standard error names the file too.
  std::fprintf(::stderr, "%s(%d): %s\n", currentFile_ ? currentFile_ : "?", currentLine_, message);
  std::exit(2);
}

void ConfigFile::reportError(const char* format, ...) {
  va_list args;
  va_start(args, format);
  errorHook(currentFile_, currentLine_, format, args);
  va_end(args);
}

void ConfigFile::reportWarning(const char* format, ...) {
  va_list args;
  va_start(args, format);
  warningHook(currentFile_, currentLine_, format, args);
  va_end(args);
}

void ConfigFile::warningHook(const char* file, int32_t line, const char* format, va_list args) {
  char text[ErrorStream::kMessageLimit];
  std::vsnprintf(text, sizeof text, format, args);
  LOG_MESSAGE(LOG_WARNING, (file ? file : "?") << "(" << line << "): " << text);
}

namespace {
// The text is passed as an argument and not as the format, since it may contain percent signs from
// the script.
void hookText(ConfigFile& file, const char* text) { file.reportError("%s", text); }
}  // namespace

void ConfigFile::syntaxError(const char* message, int token, const TokenValue& value) {
  ++syntaxErrors_;
  char text[kSyntaxMessageSize];
  int used = std::snprintf(text, sizeof text, "%s at token %s", message, tokenName(token));
  // snprintf returns the length it wanted to write, which can exceed the array. With 1000
  // characters used, 24 bytes remain for the value and its terminator; once the text is full, the
  // value is left out.
  auto room = [&]() -> std::size_t {
    return used < 0 || used >= kSyntaxMessageSize ? 0 : std::size_t(kSyntaxMessageSize - used);
  };
  if (room() > 0) {
    int more = 0;
    switch (token) {
      case 320:  // Identifier
      case 323:  // StringLiteral
        more = std::snprintf(text + used, room(), " (%s)", value.text ? value.text : "");
        break;
      case 321:  // IntegerLiteral
        more = std::snprintf(text + used, room(), " (%d)", value.integer);
        break;
      case 322:  // FloatLiteral
        more = std::snprintf(text + used, room(), " (%g)", double(value.number));
        break;
      default:
        break;
    }
    if (more > 0) used += more;
  }
  hookText(*this, text);
}

rt::string ConfigFile::nextFunctionName() { return formatString("$function%d", functionCounter_++); }

rt::string ConfigFile::nextConstructorName() { return formatString("$ctor%d", constructorCounter_++); }

// ---- code generation

Instruction* ConfigFile::emitCond() {
  // The two operand cells stay 0 until patchCond knows where the parts lie.
  Instruction* cell = putHandler(Op::cond);
  putWord(0);
  putWord(0);
  return cell;
}

Instruction* ConfigFile::emitLoop() {
  Instruction* cell = putHandler(Op::loop);
  // Five operands for patchLoop to fill: top, body, update, bottom and the end of the loop.
  for (int i = 0; i < 5; ++i) putWord(0);
  return cell;
}

void ConfigFile::emitEvaluated(Handler instruction) {
  putHandler(Op::eval);
  putHandler(instruction);
}

void ConfigFile::emitInvoke(int32_t count) {
  putHandlerWord(Op::invoke, count);
}

void ConfigFile::emitMakeArray(int32_t count) {
  putHandlerWord(Op::makearray, count);
}

void ConfigFile::emitMakeInstance(int32_t count) {
  putHandlerWord(Op::makeinstance, count);
}

void ConfigFile::emitPosition() {
  putHandler(Op::srcfile);
  putPointer(currentFile_);
  putHandlerWord(Op::srcline, currentLine_);
}

namespace {
// Jumps are counted in cells from the cond or loop cell itself: a part that starts 7 cells further
// on is stored as 7. No part can start on that cell, which leaves 0 free to mean that there is
// none.
int32_t distance(Instruction* from, Instruction* to) { return static_cast<int32_t>(to - from); }
}  // namespace

void ConfigFile::patchCond(Instruction* cond, Instruction* elsePart) {
  // An overflowed area hands out its spare cell: nothing to patch then.
  if (overflowed()) return;
  cond[1].setWord(elsePart ? distance(cond, elsePart) : 0);
  // The end is wherever the emit cursor stands now, so patching has to come directly after the
  // last part is written.
  cond[2].setWord(distance(cond, getEmitCursor()));
}

void ConfigFile::patchLoop(Instruction* loop, Instruction* top, Instruction* body, Instruction* update,
                           Instruction* bottom) {
  if (overflowed()) return;
  loop[1].setWord(top ? distance(loop, top) : 0);
  loop[2].setWord(body ? distance(loop, body) : 0);
  loop[3].setWord(update ? distance(loop, update) : 0);
  loop[4].setWord(bottom ? distance(loop, bottom) : 0);
  loop[5].setWord(distance(loop, getEmitCursor()));
}

Value* ConfigFile::takeString(char* text) {
  Value* value = literals_.string(text, TokenTextArea::length(text));
  tokenTexts_.release(text);
  return value;
}

Instruction* ConfigFile::compileName(char* name) {
  bool created = false;
  Symbol* symbol = scopes_.find(name, &created);
  if (!symbol) {
    reportError("Cannot find or create %s", name);
    tokenTexts_.release(name);
    return nullptr;
  }
  // Most likely a misspelt key of the instance; once, as the name now exists.
  if (created && !withInstances_.empty())
    reportWarning("%s is not a member of %s nor a known name: it is made a global variable", name,
                  withInstances_.back()->getName());
  Instruction* first;
  Scope* function = scopes_.enclosingFunction();
  // A name declared in the same scope as the enclosing function is looked up through this at run
  // time, so that a method works on the object it is called for: a member x gives pushthis, push
  // "x", iref. Any other name is bound now, by pushing the symbol found.
  if (function && symbol->getScope() == function->getScope()) {
    first = putHandler(Op::pushthis);
    emitPush(new StringValue(name));
    putHandler(Op::iref);
  } else {
    first = emitPush(symbol->asValue());
  }
  tokenTexts_.release(name);
  return first;
}

// The object expression is already compiled and its result is on the stack. It is evaluated before
// the member name is pushed on top of it.
void ConfigFile::compileMember(char* name, bool classMember) {
  putHandler(Op::eval);
  emitPush(takeString(name));
  putHandler(classMember ? Op::cref : Op::iref);
}

Instruction* ConfigFile::compilePatternMember(char* pattern, char* name, bool classMember) {
  rt::vector<Symbol*> matches = scopes_.findAll(pattern);
  if (matches.empty()) {
    reportError("Cannot find %s", pattern);
    tokenTexts_.release(pattern);
    tokenTexts_.release(name);
    return nullptr;
  }
  Instruction* first;
  if (matches.size() == 1)
    first = emitPush(matches.front()->asValue());
  else
    first = emitPush(new MultiSymbolValue(matches));
  // takeString gives back the name, so just the pattern is left to release.
  emitPush(takeString(name));
  putHandler(classMember ? Op::cref : Op::iref);
  tokenTexts_.release(pattern);
  return first;
}

Instruction* ConfigFile::compilePatternTarget(char* pattern) {
  rt::vector<Symbol*> matches = scopes_.findAll(pattern);
  if (matches.empty()) {
    reportError("Cannot find %s", pattern);
    tokenTexts_.release(pattern);
    return nullptr;
  }
  // Unlike in compilePatternMember, a single match is wrapped as well, so the target is a
  // MultiSymbolValue in every case.
  Instruction* first = emitPush(new MultiSymbolValue(matches));
  tokenTexts_.release(pattern);
  return first;
}

// Leaves the old value as the result. With a variable holding 5, the stack goes from (var) to
// (var, var), (var, 5), (5, var, 5), (5, var, 5, 1) and (5, var, 6); assign stores the 6, and pop
// removes its result so that the first 5 remains.
void ConfigFile::compilePostIncrement(Handler instruction) {
  putHandler(Op::dup);
  putHandler(Op::eval);
  putHandler(Op::dup_x1);
  emitPush(literals_.integer(1));
  putHandler(instruction);
  putHandler(Op::assign);
  putHandler(Op::pop);
}

// Leaves the new value: (var), (var, var), (var, 5), (var, 5, 1), (var, 6), then the result of the
// assignment. No copy of the old value is kept, so no pop is needed.
void ConfigFile::compilePreIncrement(Handler instruction) {
  putHandler(Op::dup);
  putHandler(Op::eval);
  emitPush(literals_.integer(1));
  putHandler(instruction);
  putHandler(Op::assign);
}

Symbol* ConfigFile::findClass(char* name) {
  Symbol* symbol = scopes_.find(name);
  if (!symbol || !symbol->isScope() || !symbol->isClass()) {
    reportError("%s is not a class name", name);
    tokenTexts_.release(name);
    return nullptr;
  }
  tokenTexts_.release(name);
  return symbol;
}

bool ConfigFile::compileNewClass(char* className) {
  Symbol* cls = findClass(className);
  if (!cls) return false;
  emitPush(new SymbolValue(cls));
  return true;
}

Instruction* ConfigFile::compileCreateObject(char* first, char* second) {
  // Joined into a string of its own before both texts are given back: "a" and "b" give "a.b".
  rt::string joined = rt::string(first) + "." + second;
  tokenTexts_.release(first);
  tokenTexts_.release(second);
  Instruction* cell = emitPush(new StringValue(joined));
  putHandler(Op::createobject);
  return cell;
}

Symbol* ConfigFile::beginClass(char* name, Symbol* base) {
  auto* cls = new Class(SymbolName(name));
  tokenTexts_.release(name);
  // The base's members are copied in before the body is compiled, so that names in the body can
  // already find them.
  if (base) cls->inheritFrom(static_cast<Scope*>(base));
  // Held here until its scope takes it: a syntax error may end the body.
  cls->addRef(1);
  openClasses_.push_back(cls);
  scopes_.push(cls);
  return cls;
}

void ConfigFile::endClass(Symbol* cls) {
  // The class is popped first so that current() is the enclosing scope. The reference taken in
  // beginClass is given back last; released before the add, the class could be destroyed too
  // early.
  scopes_.pop();
  scopes_.current()->add(cls);
  openClasses_.pop_back();
  cls->release(1);
}

// The scope stack is unwound to its outermost scope before the class references go, as it may
// still point at those classes.
void ConfigFile::dropOpenDefinitions() {
  while (scopes_.depth() > 1) scopes_.pop();
  withInstances_.clear();
  while (!openClasses_.empty()) {
    openClasses_.back()->release(1);
    openClasses_.pop_back();
  }
}

Symbol* ConfigFile::beginFunction(char* name) {
  rt::string functionName;
  // A function without a name gets a counted one. One named like the scope it stands in, such as
  // Foo inside class Foo, is a constructor and becomes $ctor0, which keeps it apart from the
  // class's own name.
  if (!name)
    functionName = nextFunctionName();
  else if (std::strcmp(name, scopes_.current()->getName()) == 0)
    functionName = nextConstructorName();
  else
    functionName = name;
  tokenTexts_.release(name);
  // The function starts at the current emit cursor, so its body has to be the next code written.
  // It is added to its scope before that body is compiled, which lets the body refer to it by
  // name.
  auto* function = new Function(SymbolName(functionName), getEmitCursor(), 0);
  scopes_.current()->add(function);
  scopes_.push(function);
  return function;
}

void ConfigFile::endFunction(Symbol* function, int32_t paramCount) {
  // Ends the body with a return of null, for control that reaches the end without a return of its
  // own.
  emitPush(nullValue());
  putHandler(Op::ret);
  scopes_.pop();
  finishFunction(static_cast<Function*>(function), paramCount);
}

Instruction* ConfigFile::endLambda(Symbol* function, int32_t paramCount) {
  endFunction(function, paramCount);
  // The lambda's value is this push behind the body, so the cell returned is the push and not the
  // start of the body.
  return emitPush(new SymbolValue(function));
}

void ConfigFile::addParameter(char* name, int32_t index) {
  // The parameter goes into the innermost scope, so beginFunction has to come first.
  scopes_.current()->add(new FormalParameter(SymbolName(name), index, nullValue(), 0));
  tokenTexts_.release(name);
}

Variable* ConfigFile::defineVariable(char* name) {
  auto* variable = new Variable(SymbolName(name), nullValue());
  tokenTexts_.release(name);
  scopes_.current()->add(variable);
  return variable;
}

bool ConfigFile::declareInstance(char* className, char* name, char* pattern) {
  Symbol* cls = findClass(className);
  if (!cls) {
    tokenTexts_.release(name);
    tokenTexts_.release(pattern);
    return false;
  }
  // Without a pattern the instance is matched by its name. usedPattern points into one of the two
  // texts, so both are released only after its last use.
  const char* usedPattern = pattern ? pattern : name;
  Scope* instance =
      static_cast<Class*>(cls)->createInstance(name, usedPattern, currentFile_, currentLine_);
  if (!instance) {
    reportError("Cannot create instance %s", usedPattern);
    tokenTexts_.release(name);
    tokenTexts_.release(pattern);
    return false;
  }
  scopes_.current()->add(instance);
  tokenTexts_.release(name);
  tokenTexts_.release(pattern);
  return true;
}

// Runs an expression during compilation. Its cells are dropped afterwards so that they do not run
// again with the statement, and the position is written anew because it may have gone with them.
// The result is null when the expression left nothing on the stack; otherwise the caller has to
// release it.
Value* ConfigFile::evaluateAt(Instruction* first) {
  run(first);
  Value* value = stackDepth() > 0 ? pop() : nullptr;
  reset(first);
  emitPosition();
  return value;
}

Instruction* ConfigFile::compileInclude(Instruction* first) {
  Value* value = evaluateAt(first);
  if (!value) value = nullLiteral();
  bool ok = true;
  // A null literal includes nothing and is not an error.
  if (!value->IsNullLiteral()) {
    rt::string text = value->ToString();
    if (text == Value::kNoText) {
      reportError("%s is not a valid String expression", text.c_str());
      ok = false;
    } else if (!include(text.c_str())) {
      reportError("Cannot open include file: %s", text.c_str());
      ok = false;
    }
  }
  value->Release(1);
  if (!ok) return nullptr;
  // The scanner has already switched files by now, so nothing is left to do at run time; the noop
  // gives the statement a cell to return.
  return putHandler(Op::noop);
}

bool ConfigFile::beginWith(Instruction* first) {
  Value* value = evaluateAt(first);
  if (!value) value = nullValue();
  bool ok = false;
  if (!value->IsSymbol()) {
    reportError("%s is not a symbol", value->ToString());
  } else if (value->IsMultiSymbol()) {
    reportError("With only legal for single instances");
  } else {
    Symbol* symbol = static_cast<SymbolValue*>(value)->GetSymbol();
    if (!symbol || !symbol->isScope()) {
      reportError("%s is not an instance", symbol ? symbol->getName() : "null");
    } else {
      // From here until endWith, names in the block are looked up in the instance first.
      scopes_.push(static_cast<Scope*>(symbol));
      // compileName reads this list to warn about a name in the block that it had to create.
      withInstances_.push_back(symbol);
      ok = true;
    }
  }
  value->Release(1);
  return ok;
}

void ConfigFile::endWith() {
  scopes_.pop();
  if (!withInstances_.empty()) withInstances_.pop_back();
}

void ConfigFile::runTopLevel(int debug) {
  if (debug) listCode();
  Program::run(nullptr);
  // What the statement left on the stack is dropped.
  while (stackDepth() > 0) pop()->Release(1);
  // The statement has run, so its code makes room for the next. The position is written again
  // because its cells were cleared with the rest.
  reset();
  emitPosition();
}
