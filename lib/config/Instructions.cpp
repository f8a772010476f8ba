// The instruction set of the stack machine.
#include <cstring>
#include <typeinfo>

#include "lib/config/Class.h"
#include "lib/config/ExternalFunction.h"
#include "lib/config/Function.h"
#include "lib/config/Program.h"
#include "lib/config/Value.h"
#include "lib/config/ValueOps.h"
#include "lib/config/Variable.h"

const OpcodeRow opcodeTable[kOpcodeCount + 1] = {
    {&Program::Op::add, "add"},
    {&Program::Op::and_, "and"},
    {&Program::Op::aref, "aref"},
    {&Program::Op::assign, "assign"},
    {&Program::Op::cond, "cond"},
    {&Program::Op::createobject, "createobject"},
    {&Program::Op::cref, "cref"},
    {&Program::Op::div, "div"},
    {&Program::Op::dup, "dup"},
    {&Program::Op::dup_x1, "dup_x1"},
    {&Program::Op::eq, "eq"},
    {&Program::Op::eval, "eval"},
    {&Program::Op::gt, "gt"},
    {&Program::Op::gte, "gte"},
    {&Program::Op::halt, "halt"},
    {&Program::Op::invoke, "invoke"},
    {&Program::Op::iref, "iref"},
    {&Program::Op::logand, "logand"},
    {&Program::Op::lognot, "lognot"},
    {&Program::Op::logor, "logor"},
    {&Program::Op::loop, "loop"},
    {&Program::Op::lt, "lt"},
    {&Program::Op::lte, "lte"},
    {&Program::Op::makearray, "makearray"},
    {&Program::Op::makeinstance, "makeinstance"},
    {&Program::Op::mul, "mul"},
    {&Program::Op::ne, "ne"},
    {&Program::Op::neg, "neg"},
    {&Program::Op::noop, "noop"},
    {&Program::Op::not_, "not"},
    {&Program::Op::or_, "or"},
    {&Program::Op::pop, "pop"},
    {&Program::Op::push, "push"},
    {&Program::Op::pushthis, "pushthis"},
    {&Program::Op::rem, "rem"},
    {&Program::Op::ret, "ret"},
    {&Program::Op::shl, "shl"},
    {&Program::Op::shr, "shr"},
    {&Program::Op::srcfile, "srcfile"},
    {&Program::Op::srcline, "srcline"},
    {&Program::Op::sub, "sub"},
    {&Program::Op::swap, "swap"},
    {&Program::Op::xor_, "xor"},
    {nullptr, nullptr},
};

namespace {

// The name's hash (SymbolName::hash), or false when the name is a pattern.
bool plainNameHash(const char* name, uint32_t& hash) {
  uint32_t h = SymbolName::kHashBasis;
  for (const unsigned char* c = reinterpret_cast<const unsigned char*>(name); *c; ++c) {
    if (*c == '*' || *c == '?' || *c == '[') return false;
    h = (h ^ *c) * SymbolName::kHashPrime;
  }
  hash = h;
  return true;
}

// The result of left op right when both are plain integers or floats (the
// kinds compared exactly), computed as their operators compute it; null for
// every other case, a division by zero too. The caller holds one reference on
// each operand: an operand of the result's kind that it alone holds takes the
// result and is returned, else a new value is.
template <valueops::Arith op>
Value* plainArithmetic(Value* left, Value* right) {
  const std::type_info* l = &typeid(*left);
  const std::type_info* r = &typeid(*right);
  bool leftInt = l == &typeid(IntValue);
  bool rightInt = r == &typeid(IntValue);
  if (leftInt && rightInt) {
    int32_t b = static_cast<IntValue*>(right)->value();
    if (valueops::isDivision(op) && b == 0) return nullptr;
    int32_t result = valueops::intArith(op, static_cast<IntValue*>(left)->value(), b);
    for (Value* operand : {left, right}) {
      if (operand->heldAlone()) {
        static_cast<IntValue*>(operand)->reuse(result);
        return operand;
      }
    }
    return new IntValue(result);
  }
  if ((!leftInt && l != &typeid(FloatValue)) || (!rightInt && r != &typeid(FloatValue))) return nullptr;
  float a = leftInt ? float(static_cast<IntValue*>(left)->value()) : static_cast<FloatValue*>(left)->value();
  float b = rightInt ? float(static_cast<IntValue*>(right)->value()) : static_cast<FloatValue*>(right)->value();
  if (valueops::isDivision(op) && b == 0.0f) return nullptr;
  float result = valueops::floatArith(op, a, b);
  if (!leftInt && left->heldAlone()) {
    static_cast<FloatValue*>(left)->reuse(result);
    return left;
  }
  if (!rightInt && right->heldAlone()) {
    static_cast<FloatValue*>(right)->reuse(result);
    return right;
  }
  return new FloatValue(result);
}

// The one symbol of a value, or null when it holds none (a non-symbol, a
// symbol list, or a symbol value without a symbol).
Symbol* singleSymbol(Value* value) {
  if (!value->IsSymbol() || value->IsMultiSymbol()) return nullptr;
  return static_cast<SymbolValue*>(value)->GetSymbol();
}

}  // namespace

// ---- operator rules

template <Program::Binary operation>
void Program::binary(const char* name) {
  if (!haveOperands(2, name)) return;
  Value* right = popValue();
  Value* left = popValue();
  pushResult((left->*operation)(right));
  left->Release(1);
  right->Release(1);
}

template <Program::Binary operation, int arith>
void Program::arithmetic(const char* name) {
  if (!haveOperands(2, name)) return;
  Value* right = popValue();
  Value* left = popValue();
  // A reused operand is pushed with a second reference; its release below
  // drops the first.
  if (Value* result = plainArithmetic<static_cast<valueops::Arith>(arith)>(left, right))
    pushValue(result);
  else
    pushResult((left->*operation)(right));
  left->Release(1);
  right->Release(1);
}

template <Program::Unary operation>
void Program::unary(const char* name) {
  if (!haveOperands(1, name)) return;
  Value* v = popValue();
  pushResult((v->*operation)());
  v->Release(1);
}

void Program::Op::add(Program& p) { p.arithmetic<&Value::Add, int(valueops::Arith::Add)>("add"); }
void Program::Op::and_(Program& p) { p.binary<&Value::And>("and"); }
void Program::Op::div(Program& p) { p.arithmetic<&Value::Div, int(valueops::Arith::Div)>("div"); }
void Program::Op::eq(Program& p) { p.binary<&Value::Eq>("eq"); }
void Program::Op::gt(Program& p) { p.binary<&Value::Gt>("gt"); }
void Program::Op::gte(Program& p) { p.binary<&Value::Gte>("gte"); }
void Program::Op::logand(Program& p) { p.binary<&Value::LogAnd>("logand"); }
void Program::Op::logor(Program& p) { p.binary<&Value::LogOr>("logor"); }
void Program::Op::lt(Program& p) { p.binary<&Value::Lt>("lt"); }
void Program::Op::lte(Program& p) { p.binary<&Value::Lte>("lte"); }
void Program::Op::mul(Program& p) { p.arithmetic<&Value::Mul, int(valueops::Arith::Mul)>("mul"); }
void Program::Op::ne(Program& p) { p.binary<&Value::Ne>("ne"); }
void Program::Op::or_(Program& p) { p.binary<&Value::Or>("or"); }
void Program::Op::rem(Program& p) { p.binary<&Value::Rem>("rem"); }
void Program::Op::shl(Program& p) { p.binary<&Value::Shl>("shl"); }
void Program::Op::shr(Program& p) { p.binary<&Value::Shr>("shr"); }
void Program::Op::sub(Program& p) { p.arithmetic<&Value::Sub, int(valueops::Arith::Sub)>("sub"); }
void Program::Op::xor_(Program& p) { p.binary<&Value::Xor>("xor"); }
void Program::Op::lognot(Program& p) { p.unary<&Value::LogNot>("lognot"); }
void Program::Op::neg(Program& p) { p.unary<&Value::Neg>("neg"); }
void Program::Op::not_(Program& p) { p.unary<&Value::Not>("not"); }

// ---- stack instructions

void Program::Op::dup(Program& p) {
  if (p.frameDepth() < 1) {
    p.report("Illegal dup: Stack underflow");
    return;
  }
  p.pushValue(p.sp_[-1]);
}

void Program::Op::dup_x1(Program& p) {
  if (p.frameDepth() < 2) {
    p.report("Illegal dup_x1: Stack underflow");
    return;
  }
  if (p.sp_ == p.stack_ + kStackSize) {
    p.report("Stack overflow");
    return;
  }
  Value* b = p.sp_[-1];
  Value* a = p.sp_[-2];
  b->AddRef(1);
  p.sp_[-2] = b;
  p.sp_[-1] = a;
  *p.sp_++ = b;
}

void Program::Op::swap(Program& p) {
  if (p.frameDepth() < 2) {
    p.report("Illegal swap: Stack underflow");
    return;
  }
  Value* b = p.sp_[-1];
  p.sp_[-1] = p.sp_[-2];
  p.sp_[-2] = b;
}

void Program::Op::pop(Program& p) {
  if (p.frameDepth() < 1) {
    p.report("Stack underflow");
    return;
  }
  p.popValue()->Release(1);
}

void Program::Op::push(Program& p) {
  auto pushOne = [&p] {
    Value* value = static_cast<Value*>(p.operand()->pointer());
    if (!value) value = nullValue();
    // An eval right after takes the value as it comes: it is not pushed to be
    // taken off again. A full stack goes the long way, overflow and all.
    if (p.pc_[1].handler() == &Op::eval && p.sp_ != p.stack_ + kStackSize) {
      ++p.pc_;
      if (!value->IsReference())
        p.pushValue(value);
      else
        p.pushEvaluated(value);
    } else {
      p.pushValue(value);
    }
  };
  pushOne();
  // Pushes that follow one another are taken in the same step: a push changes
  // nothing the run loop looks at between instructions. (A status left set by
  // a top-level ret lets each statement run one instruction only.)
  if (p.status_) return;
  while (p.pc_[1].handler() == &Op::push) {
    ++p.pc_;
    pushOne();
  }
}

void Program::Op::pushthis(Program& p) {
  // Top-level code has no `this`.
  p.pushValue(p.fp_ ? p.fp_[-1] : nullValue());
}

void Program::Op::noop(Program&) {}

void Program::Op::halt(Program& p) { p.report("Internal error: halt instruction executed"); }

void Program::Op::createobject(Program& p) {
  if (p.frameDepth() > 0) p.popValue()->Release(1);
  p.report("createobject not implemented");
}

void Program::Op::ret(Program& p) { p.status_ = 1; }

void Program::Op::srcfile(Program& p) {
  const char* name = static_cast<const char*>(p.operand()->pointer());
  p.fileName_ = name ? name : "?";
  // Statements begin with their position: the line marks after the file are
  // taken in the same step.
  if (p.pc_[1].handler() == &Op::srcline && !p.status_) {
    ++p.pc_;
    srcline(p);
  }
}

void Program::Op::srcline(Program& p) {
  p.line_ = p.operand()->word();
  if (p.status_) return;
  // A run of line marks (lines that compiled to nothing) ends at its last.
  while (p.pc_[1].handler() == &Op::srcline) {
    p.pc_ += 2;
    p.line_ = p.pc_->word();
  }
  // The statement's first pushes follow in the same step.
  if (p.pc_[1].handler() == &Op::push) {
    ++p.pc_;
    push(p);
  }
}

// ---- references

void Program::Op::aref(Program& p) {
  if (!p.haveOperands(2, "aref")) return;
  Value* index = p.popValue();
  Value* array = p.popValue();
  int32_t i = index->ToInt();
  if (i == Value::kNoInt) {
    p.report("Illegal aref: bad index: %s", index->ToString());
  } else if (!array->IsArray()) {
    p.report("Illegal aref: %s not an array", array->ToString());
  } else {
    ArrayValue* elements = static_cast<ArrayValue*>(array);
    if (i < 0 || i >= elements->Size())
      p.report("Illegal aref: index is out of bounds (%d - [0,%d))", i, elements->Size());
    p.pushValue(new ARefValue(elements, i));
  }
  index->Release(1);
  array->Release(1);
}

void Program::Op::assign(Program& p) {
  if (!p.haveOperands(2, "assign")) return;
  Value* value = p.popValue();
  Value* target = p.popValue();
  Value* result = nullptr;
  Symbol* symbol = nullptr;
  // A plain variable's symbol first (the kinds compared exactly, as in eval).
  if (&typeid(*target) == &typeid(SymbolValue) &&
      (symbol = static_cast<SymbolValue*>(target)->SymbolValue::GetSymbol()) && &typeid(*symbol) == &typeid(Variable)) {
    static_cast<Variable*>(symbol)->Variable::setValue(value);
    result = value;
  } else if (!target->IsReference()) {
    p.report("Illegal assign: %s not an lvalue", target->ToString());
  } else {
    result = target->Assign(value);
  }
  if (result && !result->IsError() && p.pc_[1].handler() == &Op::pop) {
    // An assignment statement drops its value at once: the pop after it is
    // done here, the reference it would have taken off taken and dropped.
    ++p.pc_;
    if (result == value) {
      value->Release(1);
      target->Release(1);
    } else {
      result->AddRef(1);
      value->Release(1);
      target->Release(1);
      result->Release(1);
    }
    // The next statement's position follows in the same step.
    if (p.pc_[1].handler() == &Op::srcline && !p.status_) {
      ++p.pc_;
      srcline(p);
    }
    return;
  }
  p.pushResult(result);
  value->Release(1);
  target->Release(1);
}

Value* Program::readParameter(FormalParameter* parameter) {
  // Parameter i is argument i of the current call; a parameter without an
  // argument reads as the null value.
  int32_t index = parameter->getIndex();
  if (!fp_ || index < 0 || index >= argc_) return nullValue();
  return fp_[-1 - argc_ + index];
}

bool Program::evaluate(Value* v, Value*& result) {
  if (!v->IsReference()) return false;
  Symbol* symbol = nullptr;
  if (v->IsSymbol()) {
    if (v->IsMultiSymbol()) return false;
    symbol = static_cast<SymbolValue*>(v)->GetSymbol();
  }
  if (symbol && symbol->isFormalParameter())
    result = readParameter(static_cast<FormalParameter*>(symbol));
  else
    result = v->Eval();
  return true;
}

void Program::pushEvaluated(Value* value) {
  // The usual case first: the symbol of a plain variable gives its value. The
  // kinds are compared exactly, so that kinds derived from them go the long way.
  if (&typeid(*value) == &typeid(SymbolValue)) {
    if (Symbol* symbol = static_cast<SymbolValue*>(value)->SymbolValue::GetSymbol()) {
      const std::type_info* kind = &typeid(*symbol);
      if (kind == &typeid(Variable)) return pushResult(static_cast<Variable*>(symbol)->Variable::getValue());
      if (kind == &typeid(FormalParameter)) return pushResult(readParameter(static_cast<FormalParameter*>(symbol)));
      // A scope evaluates to its own symbol.
      if (kind == &typeid(Scope) || kind == &typeid(Class) || kind == &typeid(Function)) return pushValue(value);
    }
  }
  Value* result;
  if (evaluate(value, result))
    pushResult(result);
  else
    pushValue(value);
}

void Program::Op::eval(Program& p) {
  if (p.frameDepth() < 1) return;
  Value* v = p.sp_[-1];
  Value* result;
  if (!p.evaluate(v, result)) return;
  --p.sp_;
  p.pushResult(result);
  v->Release(1);
}

void Program::memberReference(bool classes) {
  const char* kind = classes ? "cref" : "iref";
  if (!haveOperands(2, kind)) return;
  Value* member = popValue();
  Value* target = popValue();
  // The usual kinds, compared exactly, take no virtual kind tests.
  bool plainString = &typeid(*member) == &typeid(StringValue);
  bool plainSymbol = &typeid(*target) == &typeid(SymbolValue);
  if (!plainString && !member->IsString()) {
    report("Illegal %s: %s not a string", kind, member->ToString());
  } else if (!plainSymbol && !target->IsSymbol()) {
    report("Illegal %s: %s not a symbol", kind, target->ToString());
  } else {
    // The target stays held until the end: its symbol list does too.
    Symbol* single = nullptr;
    Symbol* const* symbols = &single;
    std::size_t count = 1;
    if (plainSymbol) {
      single = static_cast<SymbolValue*>(target)->SymbolValue::GetSymbol();
    } else if (target->IsMultiSymbol()) {
      const rt::vector<Symbol*>& list = static_cast<MultiSymbolValue*>(target)->GetSymbols();
      symbols = list.data();
      count = list.size();
    } else {
      single = static_cast<SymbolValue*>(target)->GetSymbol();
    }
    if (count == 0 || !symbols[0]) {
      report("Illegal %s: %s references <Null>", kind, target->ToString());
    } else {
      const char* name = plainString ? static_cast<StringValue*>(member)->StringValue::ToString() : member->ToString();
      uint32_t hash;
      Symbol* s = symbols[0];
      const std::type_info* sKind = &typeid(*s);
      bool oneScope = count == 1 && (classes ? sKind == &typeid(Class) || s->isClass()
                                           : sKind == &typeid(Scope) || (s->isScope() && !s->isClass()));
      if (oneScope && (plainString ? static_cast<StringValue*>(member)->plainName(hash) : plainNameHash(name, hash))) {
        // One target and a plain name: the member itself, found by its hash.
        Symbol* found = static_cast<Scope*>(s)->findHashed(name, hash);
        if (!found) {
          report("Illegal %s: %s not a member of %s", kind, name, s->getName());
          pushValue(new MultiSymbolValue({}));
        } else if (pc_[1].handler() == &Op::eval && sp_ != stack_ + kStackSize) {
          ++pc_;
          pushEvaluated(found->asValue());
        } else {
          pushValue(found->asValue());
        }
        member->Release(1);
        target->Release(1);
        return;
      }
      // One target's matches are used where findMatching left them; several
      // targets' are gathered, as each look-up reuses that list.
      rt::vector<Symbol*> gathered;
      const rt::vector<Symbol*>* found = &gathered;
      for (std::size_t i = 0; i < count; ++i) {
        Symbol* s = symbols[i];
        if (!s) continue;
        if (classes && !s->isClass()) {
          report("Illegal cref: %s not a class", s->getName());
          continue;
        }
        if (!classes && (!s->isScope() || s->isClass())) {
          report("Illegal iref: %s not an instance", s->getName());
          continue;
        }
        rt::vector<Symbol*>& matches = static_cast<Scope*>(s)->findMatching(name);
        if (matches.empty())
          report("Illegal %s: %s not a member of %s", kind, name, s->getName());
        else if (count == 1)
          found = &matches;
        else
          gathered.insert(gathered.end(), matches.begin(), matches.end());
      }
      if (found->size() == 1 && pc_[1].handler() == &Op::eval && sp_ != stack_ + kStackSize) {
        ++pc_;
        pushEvaluated(found->front()->asValue());
      } else if (found->size() == 1)
        pushValue(found->front()->asValue());
      else
        pushValue(new MultiSymbolValue(*found));
    }
  }
  member->Release(1);
  target->Release(1);
}

void Program::Op::cref(Program& p) { p.memberReference(true); }
void Program::Op::iref(Program& p) { p.memberReference(false); }

// ---- control flow

void Program::Op::cond(Program& p) {
  Instruction* c = p.pc_;
  int32_t falseOffset = c[1].word();
  int32_t next = c[2].word();
  if (p.frameDepth() < 1) {
    // The condition failed: neither branch runs.
    p.report("Illegal cond: Stack underflow");
  } else {
    Value* v = p.popValue();
    if (v->IsTrue())
      p.run(c + 3);
    else if (falseOffset != 0)
      p.run(c + falseOffset);
    v->Release(1);
  }
  p.pc_ = next != 0 ? c + next - 1 : c + 2;
}

void Program::Op::loop(Program& p) {
  Instruction* c = p.pc_;
  int32_t top = c[1].word(), body = c[2].word(), update = c[3].word(), bottom = c[4].word();
  int32_t next = c[5].word();
  // Runs the condition block; false when the loop ends.
  auto test = [&p, c](int32_t offset) {
    p.run(c + offset);
    if (p.status_) return false;
    if (p.frameDepth() < 1) {
      p.report("Illegal loop: Stack underflow");
      return false;
    }
    Value* v = p.popValue();
    bool go = v->IsTrue();
    v->Release(1);
    return go;
  };
  // Runs the body and the update; false when a ret ends the loop.
  auto step = [&p, c, body, update]() {
    if (body) {
      p.run(c + body);
      if (p.status_) return false;
    }
    if (update) {
      p.run(c + update);
      if (p.status_) return false;
    }
    return true;
  };
  if (top) {
    while (test(top) && step()) {
    }
  } else if (bottom) {
    while (step() && test(bottom)) {
    }
  } else if (body || update) {
    while (step()) {
    }
  }
  p.pc_ = next != 0 ? c + next - 1 : c + 5;
}

// ---- construction and calls

void Program::Op::makearray(Program& p) {
  int32_t n = p.operand()->word();
  if (n < 0 || n > kStackSize) {
    p.report("Illegal makearray: bad element count %d", n);
    return;
  }
  if (!p.haveOperands(n, "makearray")) return;
  Value** first = p.sp_ - n;
  ArrayValue* array = new ArrayValue(first, n);
  p.sp_ = first;
  if (p.sp_ == p.stack_ + kStackSize) return p.pushValue(array);
  p.pushValue(array);
  p.passEval(array);
}

// Runs a script function's body with `self` as its `this` above the argc
// arguments on top of the stack. Returns the value the body left on top (with
// its stack reference), or null.
Value* Program::callFunction(Function* function, Value* self, int32_t argc) {
  if (sp_ == stack_ + kStackSize) {
    report("Stack overflow");
    self->AddRef(1);
    self->Release(1);
    return nullptr;
  }
  Value** savedFp = fp_;
  Instruction* savedPc = pc_;
  int32_t savedArgc = argc_;
  pushValue(self);
  fp_ = sp_;
  argc_ = argc;
  if (Instruction* code = function->getCode()) run(code);
  status_ = 0;
  Value* result = nullptr;
  if (sp_ > fp_) result = popValue();
  while (sp_ > fp_) popValue()->Release(1);
  popValue()->Release(1);  // this
  pc_ = savedPc;
  fp_ = savedFp;
  argc_ = savedArgc;
  return result;
}

void Program::Op::invoke(Program& p) {
  int32_t n = p.operand()->word();
  if (n < 0 || n > kStackSize) {
    p.report("Illegal invoke: bad argument count %d", n);
    return;
  }
  if (!p.haveOperands(n + 1, "invoke")) return;
  Value** args = p.sp_ - n;
  Value* f = args[-1];
  // A script function named by a plain symbol value, the usual call, takes no
  // virtual kind tests (the kinds compared exactly).
  Symbol* symbol = &typeid(*f) == &typeid(SymbolValue) ? static_cast<SymbolValue*>(f)->SymbolValue::GetSymbol()
                                                       : singleSymbol(f);
  bool plainFunction = symbol && &typeid(*symbol) == &typeid(Function);
  // The result is held with one reference until it moves onto the stack: a
  // native may hand back one of its arguments, which the pops below release.
  Value* result = nullptr;
  if (plainFunction || (symbol && symbol->isFunction())) {
    Function* function = static_cast<Function*>(symbol);
    int32_t params = plainFunction ? function->Function::getParamCount() : function->getParamCount();
    if (n != params) p.report("%s: Incorrect number of arguments (%d not %d)", function->getName(), n, params);
    Scope* owner = plainFunction ? function->Symbol::getScope() : function->getScope();
    result = p.callFunction(function, owner ? owner->asValue() : new SymbolValue(nullptr), n);
  } else if (symbol && symbol->isExternalFunction()) {
    ExternalFunction* native = static_cast<ExternalFunction*>(symbol);
    Instruction* savedPc = p.pc_;
    if (Scope* owner = native->getScope()) owner->setProgram(&p);
    result = native->call(n, args);
    p.pc_ = savedPc;
    // A native's error value is the call's value, not a report: the script
    // meets it where it uses the value.
    if (result) result->AddRef(1);
  } else {
    p.report("%s: Not a function", f->ToString());
  }
  // The arguments and the function value; the stack still holds them where the
  // call found them.
  for (int32_t i = 0; i <= n; ++i) p.popValue()->Release(1);
  if (!result) {
    result = nullValue();
    result->AddRef(1);
  }
  *p.sp_++ = result;
  p.passEval(result);
}

void Program::Op::makeinstance(Program& p) {
  int32_t n = p.operand()->word();
  if (n < -1 || n > kStackSize) {
    p.report("Illegal makeinstance: bad argument count %d", n);
    return;
  }
  bool hasArgs = n != -1;
  int32_t count = hasArgs ? n : 0;
  if (!p.haveOperands(count + 3, "makeinstance")) return;
  Value** args = p.sp_ - count;
  Value* classValue = args[-1];
  Value* patternValue = args[-2];
  Value* nameValue = args[-3];
  Scope* instance = nullptr;
  Symbol* classSymbol = nullptr;
  if (!classValue->IsSymbol() || classValue->IsMultiSymbol()) {
    p.report("Illegal makeinstance: %s not a symbol", classValue->ToString());
  } else if (!(classSymbol = static_cast<SymbolValue*>(classValue)->GetSymbol())) {
    p.report("Illegal makeinstance: null symbol");
  } else if (!classSymbol->isScope() || !classSymbol->isClass()) {
    p.report("Illegal makeinstance: %s not a class", classSymbol->getName());
  } else {
    Class* cls = static_cast<Class*>(classSymbol);
    // Texts of one kind share a buffer: copy the name before taking the pattern.
    rt::string name = nameValue->ToString();
    rt::string pattern = patternValue->IsNull() ? name : rt::string(patternValue->ToString());
    instance = cls->createInstance(name.c_str(), pattern.c_str(), p.fileName_, p.line_);
    if (!instance) {
      p.report("Cannot create instance %s", pattern.c_str());
    } else {
      // Choose first: running a constructor reuses the shared match list.
      Symbol* constructor = nullptr;
      for (Symbol* s : instance->findMatching("$ctor*")) {
        if ((s->isFunction() && static_cast<Function*>(s)->getParamCount() == count) ||
            (s->isExternalFunction() && hasArgs)) {
          constructor = s;
          break;
        }
      }
      if (constructor && constructor->isFunction()) {
        if (Value* result = p.callFunction(static_cast<Function*>(constructor), instance->asValue(), count))
          result->Release(1);
      } else if (constructor) {
        ExternalFunction* native = static_cast<ExternalFunction*>(constructor);
        Instruction* savedPc = p.pc_;
        if (Scope* owner = native->getScope()) owner->setProgram(&p);
        Value* result = native->call(count, p.sp_ - count);
        p.pc_ = savedPc;
        // Its result, an error value too, is dropped.
        if (result) {
          result->AddRef(1);
          result->Release(1);
        }
      } else if (hasArgs) {
        p.report("%s has no constructor with %d argument%s", cls->getName(), count, count == 1 ? "" : "s");
      }
    }
  }
  for (int32_t i = 0; i < count + 3; ++i) p.popValue()->Release(1);
  if (instance) p.pushValue(instance->asValue());
}
