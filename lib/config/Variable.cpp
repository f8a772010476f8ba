/*
 * Named symbols each hold one counted reference on a script value, and the native kinds can also
 * write that value into native memory. The value enters through the constructor or setValue, and
 * store passes it to the shared converter with the destination address. The print methods write
 * diagnostic text to the console stream.
 */
#include "lib/config/Variable.h"

#include "console/ee/Console.h"
#include "lib/config/Value.h"

// Gives back the reference taken by the constructor or by the last setValue.
Variable::~Variable() { value_->Release(1); }

// The copy starts at null and does not take over the current value.
Symbol* Variable::clone() { return new Variable(symbolName(), nullValue()); }

// Writes no line end, so the caller has to add one. The true result says that something was
// printed; StaticVariable prints nothing and returns false.
bool Variable::printValue(int depth) {
  indent(depth);
  ee::consoleOut() << getName() << " = " << value_->ToString();
  return true;
}

void Variable::printLine(int depth, const char* kind, const char* extra) {
  indent(depth);
  std::ostream& out = ee::consoleOut();
  out << kind << " (" << static_cast<const void*>(this) << "): name=" << getName()
      << ", value=" << value_->ToString() << extra << '\n';
}

void Variable::print(int depth) { printLine(depth, "Variable", ""); }

NativeVariable::NativeVariable(const SymbolName& name, ValueConverter<>* converter, Value* defaultValue)
    : Variable(name, defaultValue), converter_(converter) {}

int NativeVariable::store(void* address) {
  // Without a converter the native field stays untouched and the result is 0.
  if (!converter_) return 0;
  return converter_->convertValue(getValue(), address);
}

StaticVariable::StaticVariable(const SymbolName& name, void* address, ValueConverter<>* converter,
                               Value* defaultValue)
    : NativeVariable(name, converter, defaultValue), address_(address) {}

void StaticVariable::print(int depth) {
  rt::ostringstream extra;
  extra << ", address=" << address_;
  // The temporary string from str() lives until this call ends, so the pointer stays valid while
  // printLine uses it.
  printLine(depth, "StaticVariable", extra.str().c_str());
}

// The destination is the argument; address_ is not consulted, so the caller passes getAddress() to
// reach the bound static.
int StaticVariable::store(void* address) { return NativeVariable::store(address); }

InstanceVariable::InstanceVariable(const SymbolName& name, int32_t offset, ValueConverter<>* converter,
                                   Value* defaultValue)
    : NativeVariable(name, converter, defaultValue), offset_(offset) {}

Symbol* InstanceVariable::clone() {
  // Offset and converter carry over, but the value restarts at null.
  return new InstanceVariable(symbolName(), offset_, getConverter(), nullValue());
}

void InstanceVariable::print(int depth) {
  rt::ostringstream extra;
  extra << ", offset=" << offset_;
  printLine(depth, "InstanceVariable", extra.str().c_str());
}

// offset_ is not added here: the caller passes the object's base plus getOffset().
int InstanceVariable::store(void* address) { return NativeVariable::store(address); }

FormalParameter::FormalParameter(const SymbolName& name, int32_t index, Value* value, int32_t stackOffset)
    : Variable(name, value), index_(index), stackOffset_(stackOffset) {}

// Unlike the other clones, this one keeps the current value, and the new parameter takes its own
// reference on it.
Symbol* FormalParameter::clone() { return new FormalParameter(symbolName(), index_, getValue(), stackOffset_); }

void FormalParameter::print(int depth) {
  indent(depth);
  ee::consoleOut() << "FormalParameter (" << static_cast<const void*>(this) << "): name=" << getName()
                   << ", index=" << index_ << ", value=" << getValue()->ToString()
                   << ", stackOffset=" << stackOffset_ << '\n';
}
