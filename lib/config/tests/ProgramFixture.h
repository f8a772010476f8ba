// A machine whose reports are captured, and helpers to assemble code by hand.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "lib/config/Program.h"
#include "lib/config/Scope.h"
#include "lib/config/Value.h"

class CapturingProgram : public Program {
 public:
  void errorHook(const char* file, int32_t line, const char* format, va_list args) override {
    char text[1024];
    std::vsnprintf(text, sizeof text, format, args);
    reports.push_back(std::string(file) + "(" + std::to_string(line) + "): " + text);
  }
  // The report texts without their location.
  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    for (const std::string& r : reports) out.push_back(r.substr(r.find("): ") + 3));
    return out;
  }
  std::vector<std::string> reports;
};

using Op = Program::Op;

class ProgramTest : public ::testing::Test {
 protected:
  // Emits the instruction followed by its word operands.
  Instruction* op(Program::Handler handler, std::initializer_list<int32_t> words = {}) {
    Instruction* cell = p.emit(handler);
    for (int32_t w : words) p.emitWord(w);
    return cell;
  }
  void pushValue(Value* value) {
    p.emit(Op::push);
    p.emitValue(value);
  }
  void pushInt(int32_t v) { pushValue(new IntValue(v)); }
  void pushFloat(float v) { pushValue(new FloatValue(v)); }
  void pushString(const char* v) { pushValue(new StringValue(v)); }
  void pushSymbol(Symbol* s) { pushValue(new SymbolValue(s)); }

  // Runs the area from its first cell and resets it.
  void runAll() {
    p.run(nullptr);
    p.reset(nullptr);
  }
  // Pops the top value and returns "TypeName:text".
  std::string popText() {
    if (p.stackDepth() == 0) return "<empty>";
    Value* v = p.pop();
    std::string text = std::string(v->TypeName()) + ":" +
                       (v->IsError() ? static_cast<ErrorValue*>(v)->Message() : v->ToString());
    v->Release(1);
    return text;
  }
  void clearStack() {
    while (p.stackDepth() > 0) p.pop()->Release(1);
  }
  void TearDown() override { clearStack(); }

  CapturingProgram p;
};
