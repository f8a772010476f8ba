/*
 * Fills scopes with symbols of each kind and checks what look-up, replacement, copying, printing
 * and deletion make of them. Most tests enter new symbols with add, which hands them to the scope
 * and returns the scope for chaining, then read them back through find, findMatching or members.
 * Reference counts and pool counts show who holds a symbol and that everything goes with its
 * scope. Some state outlives a single scope: the list findMatching returns, the pools that entries
 * come from, and the global scope, which registered builders fill again after it is destroyed.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ValueTestSupport.h"
#include "console/ee/Console.h"
#include "lib/config/Class.h"
#include "lib/config/Constant.h"
#include "lib/config/ObjectMember.h"
#include "lib/config/ValueConversion.h"

using namespace configtest;

namespace {

// Copies the names out, so the result stays good when the list it came from is filled again.
std::vector<std::string> names(const rt::vector<Symbol*>& symbols) {
  std::vector<std::string> out;
  for (Symbol* s : symbols) out.push_back(s->getName());
  return out;
}

Variable* variable(const char* name, Value* value = nullValue()) { return new Variable(SymbolName(name), value); }

class Scopes : public testing::Test {
 protected:
  Scopes() : scope_(SymbolName("S"), true) {
    // Entered out of name order, with pairs that tell the rules apart: Speed and speed for case,
    // $ctor10 and $ctor2 for ordering by text and not by number.
    for (const char* n : {"$ctor10", "$ctor2", "$ctor0", "$ctor1", "speed", "spin", "alpha", "Speed", "s"})
      scope_.add(variable(n));
  }
  Scope scope_;
};

TEST_F(Scopes, ExactLookUp) {
  EXPECT_STREQ(scope_.find("speed")->getName(), "speed");
  EXPECT_STREQ(scope_.find("Speed")->getName(), "Speed");  // case-sensitive
  EXPECT_EQ(scope_.find("spee"), nullptr);
  EXPECT_EQ(scope_.find("speed")->getScope(), &scope_);
  // find hands out a borrowed pointer: the one reference counted is the scope's own.
  EXPECT_EQ(scope_.find("speed")->refCount(), 1);
}

TEST_F(Scopes, PatternLookUpInNameOrder) {
  struct Case {
    const char* pattern;
    std::vector<std::string> found;
  };
  // Names sort by character code: the dollar sign first, then capitals, then small letters.
  // $ctor10 comes before $ctor2 because 1 is less than 2 at the first differing character. The
  // question mark stands for exactly one character, so $ctor? leaves out $ctor10, and s[^p]* finds
  // nothing because s has no second character while speed and spin have a p there.
  const Case cases[] = {
      {"$ctor*", {"$ctor0", "$ctor1", "$ctor10", "$ctor2"}},
      {"speed", {"speed"}},
      {"nothing", {}},
      {"*", {"$ctor0", "$ctor1", "$ctor10", "$ctor2", "Speed", "alpha", "s", "speed", "spin"}},
      {"sp?*", {"speed", "spin"}},
      {"s*", {"s", "speed", "spin"}},
      {"[sS]peed", {"Speed", "speed"}},
      {"*e*", {"Speed", "speed"}},
      {"$ctor?", {"$ctor0", "$ctor1", "$ctor2"}},
      {"s[^p]*", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(names(scope_.findMatching(c.pattern)), c.found) << c.pattern;
  // A caller must finish with a result, or copy it, before the next pattern look-up: after the
  // second call, first reads alpha as well.
  rt::vector<Symbol*>& first = scope_.findMatching("$ctor*");
  rt::vector<Symbol*>& second = scope_.findMatching("alpha");
  EXPECT_EQ(&first, &second);  // one shared list, emptied by each call
  EXPECT_EQ(names(first), std::vector<std::string>{"alpha"});
}

TEST_F(Scopes, FindOrCreate) {
  EXPECT_EQ(scope_.findOrCreate("speed", true), scope_.find("speed"));
  EXPECT_EQ(scope_.findOrCreate("fresh", false), nullptr);
  // A name that is missing is entered as a plain variable holding the null value, but only when
  // the flag asks for it.
  Symbol* made = scope_.findOrCreate("fresh", true);
  ASSERT_NE(made, nullptr);
  EXPECT_TRUE(made->isVariable());
  EXPECT_EQ(static_cast<Variable*>(made)->getValue(), nullValue());
  EXPECT_EQ(scope_.find("fresh"), made);
  // A class refuses to create members this way even with the flag set: the call gives null and
  // nothing is entered.
  Class cls(SymbolName("C"));
  EXPECT_EQ(cls.findOrCreate("fresh", true), nullptr);
  EXPECT_EQ(cls.find("fresh"), nullptr);
}

TEST_F(Scopes, SecondSymbolOfANameReplacesTheFirst) {
  Variable* first = variable("dup");
  Variable* second = variable("dup");
  scope_.add(first)->add(second);
  EXPECT_EQ(scope_.find("dup"), second);
  EXPECT_EQ(first->refCount(), 1);  // displaced, not released: the scope keeps it until it goes
  EXPECT_EQ(second->refCount(), 1);
  // Unlike add, define returns the symbol it was given, not the scope.
  EXPECT_EQ(scope_.define(variable("defined"))->getName(), std::string("defined"));
}

// Names entered in order inside the range already held (generated names among
// earlier ones), and again, each next to the member entered before it: the
// members stay in name order and a name met again replaces its symbol.
TEST(ScopeOrder, RunsEnteredInsideTheRangeKeepNameOrder) {
  struct Case {
    std::vector<std::string> entered;
    std::vector<std::string> held;
  };
  // In the second row c3 and c1 are entered twice, so seven entries leave five members; in the
  // third row six entries leave three.
  const Case cases[] = {
      {{"a", "z", "c1", "c2", "c3"}, {"a", "c1", "c2", "c3", "z"}},
      {{"a", "z", "c1", "c3", "c2", "c3", "c1"}, {"a", "c1", "c2", "c3", "z"}},
      {{"m", "z", "m", "z", "b", "b"}, {"b", "m", "z"}},
      {{"a", "z", "c", "d", "b", "e", "y"}, {"a", "b", "c", "d", "e", "y", "z"}},
  };
  for (int size : {0, 20}) {
    for (const Case& c : cases) {
      Scope scope(SymbolName("S"), true);
      std::vector<std::string> held = c.held;
      // Enough members in front to have the names hashed.
      for (int i = 0; i < size; ++i) {
        // The names 0100 to 0119 have equal length and start with a digit, so they sort in order
        // before all the letters, and inserting each at index i keeps the expected list sorted.
        std::string name = "0" + std::to_string(100 + i);
        scope.add(variable(name.c_str()));
        held.insert(held.begin() + i, name);
      }
      std::vector<Variable*> last;
      // Keeps every symbol, displaced ones too, at the same index as its name in entered.
      for (const std::string& name : c.entered) {
        last.push_back(variable(name.c_str()));
        scope.add(last.back());
      }
      EXPECT_EQ(names(scope.findMatching("*")), held) << c.entered.size() << " at " << size;
      // Only the last symbol entered under a name may be found. In the second row c3 stands at
      // indexes 3 and 5, so index 3 is passed over and index 5 is checked.
      for (std::size_t i = 0; i < last.size(); ++i) {
        bool latest = true;
        for (std::size_t j = i + 1; j < last.size(); ++j) latest = latest && c.entered[j] != c.entered[i];
        if (latest) {
          EXPECT_EQ(scope.find(c.entered[i].c_str()), last[i]) << c.entered[i];
        }
      }
      // Displaced symbols stay alive, held by the scope until it goes.
      for (std::size_t i = 0; i < last.size(); ++i) EXPECT_EQ(last[i]->refCount(), 1) << c.entered[i];
    }
  }
}

// Names are found by hashing: every size on the way,
// through the index's growth, must find what the ordered map holds.
TEST(LargeScopes, LookUpsAgreeWithTheMembersAtEverySize) {
  Scope scope(SymbolName("Large"), true);
  std::vector<Variable*> added;
  // After each addition all the names so far are looked up again, so a member lost while the index
  // grows fails at the very size where it happened. The next name, not entered yet, must still be
  // missed.
  for (int i = 0; i < 300; ++i) {
    added.push_back(variable(("m" + std::to_string(i)).c_str()));
    scope.add(added.back());
    for (int j = 0; j <= i; ++j) ASSERT_EQ(scope.find(added[j]->getName()), added[j]) << "size " << i + 1;
    ASSERT_EQ(scope.find(("m" + std::to_string(i + 1)).c_str()), nullptr) << "size " << i + 1;
  }
  // Near misses of held names: a bare prefix, a number spelled with a leading zero, a different
  // case and a trailing space.
  for (const char* absent : {"", "m", "m01", "M1", "m1 "}) EXPECT_EQ(scope.find(absent), nullptr) << absent;
  Variable* replacement = variable("m7");
  scope.add(replacement);
  EXPECT_EQ(scope.find("m7"), replacement);
  // Replacing m7 leaves the count at 300: the displaced symbol is no longer a member, although the
  // scope still holds it.
  EXPECT_EQ(scope.members().size(), 300u);
  EXPECT_EQ(names(scope.findMatching("m42")), std::vector<std::string>{"m42"});
  EXPECT_EQ(names(scope.findMatching("m29[0-4]")),
            (std::vector<std::string>{"m290", "m291", "m292", "m293", "m294"}));
  // The flag allows creation but does not force it; a name already held gives back its own symbol.
  EXPECT_EQ(scope.findOrCreate("m299", true), added.back());
  Symbol* made = scope.findOrCreate("fresh", true);
  EXPECT_EQ(scope.find("fresh"), made);
}

// Member entries of a deleted scope serve the next scope: repeated rounds of
// instances take no further memory.
TEST(LargeScopes, EntriesOfADeletedScopeAreReused) {
  int chunks = 0;
  for (int round = 0; round < 4; ++round) {
    auto* scope = new Scope(SymbolName("Round"), true);
    for (int i = 0; i < 3000; ++i) scope->add(variable(("v" + std::to_string(i)).c_str()));
    scope->release(1);
    // The count is taken after the first round has been through its peak of 3000 entries, so the
    // later rounds are compared with that and not with a fixed number, which entries made
    // elsewhere could upset.
    if (round == 0) chunks = MemberCells::chunkCount();
    EXPECT_EQ(MemberCells::chunkCount(), chunks) << round;
  }
}

TEST(ScopeNames, NameAndPatternMatchTheText) {
  struct Case {
    const char* name;
    const char* pattern;  // null: none
    const char* text;
    bool matches;
  };
  // Without a pattern the name itself is matched as one, so car* takes car1. With a pattern set,
  // the pattern is matched and the plain name still counts: x with car? takes both car1 and x, but
  // not x2. An empty pattern adds no match beyond the name.
  const Case cases[] = {
      {"car*", nullptr, "car1", true},   {"car*", nullptr, "car", true},    {"car*", nullptr, "bus", false},
      {"x", "car?", "car1", true},        {"x", "car?", "car2", true},       {"x", "car?", "car12", false},
      {"x", "car?", "x2", false},         {"x", "car?", "x", true},          {"x", "", "y", false},
      {"car1", "", "car1", true},         {"c[0-9]", nullptr, "c5", true},  {"c[^0-9]", nullptr, "c5", false},
  };
  for (const Case& c : cases) {
    Scope s(SymbolName(c.name), true);
    // A null pattern means setPattern is not called at all, which is a different case from calling
    // it with an empty text.
    if (c.pattern) s.setPattern(c.pattern);
    EXPECT_EQ(s.nameMatches(c.text), c.matches) << c.name << " " << (c.pattern ? c.pattern : "-") << " " << c.text;
  }
  Scope s(SymbolName("p"), true);
  EXPECT_STREQ(s.getPattern(), "");
  s.setPattern("a*");
  s.setPattern("b*");
  EXPECT_STREQ(s.getPattern(), "b*");
}

TEST(SymbolPrint, IndentStopsAt45) {
  Variable* v = variable("speed", new IntValue(3));
  // No scope holds this variable, so the test takes a reference of its own and gives it back at
  // the end.
  v->addRef(1);
  struct Case {
    int depth;
    std::size_t spaces;
  };
  // A negative depth does not mean no indentation: -1 gives the full 45 spaces, just as 50 does.
  for (Case c : {Case{0, 0}, Case{4, 4}, Case{45, 45}, Case{50, 45}, Case{-1, 45}}) {
    ee::ConsoleCapture capture;
    v->indent(c.depth);
    EXPECT_EQ(capture.out(), std::string(c.spaces, ' ')) << c.depth;
  }
  {
    ee::ConsoleCapture capture;
    // printValue returns true when it wrote the name and value, and it ends without a line break;
    // constants and static variables write nothing and return false, as the next test shows.
    EXPECT_TRUE(v->printValue(2));
    EXPECT_EQ(capture.out(), "  speed = 3");
  }
  {
    ee::ConsoleCapture capture;
    v->print(1);
    // Eleven characters are one space of indentation and the ten up to the opening parenthesis.
    // What stands between the parentheses is not compared.
    EXPECT_EQ(capture.out().substr(0, 11), " Variable (");
    EXPECT_NE(capture.out().find("): name=speed, value=3\n"), std::string::npos);
  }
  v->release(1);
}

TEST(SymbolPrint, ConstantsAndVariableKinds) {
  Scope scope(SymbolName("S"), true);
  Constant* c = new Constant(SymbolName("K"), makeIntValue(3));
  int native = 0;
  StaticVariable* sv =
      new StaticVariable(SymbolName("st"), &native, ValueConverter<int>::instance(), makeIntValue(native));
  // Holds the null value, which prints as 0 in the expected line below.
  InstanceVariable* iv = new InstanceVariable(SymbolName("iv"), 12, ValueConverter<int>::instance(), nullValue());
  FormalParameter* fp = new FormalParameter(SymbolName("fp"), 2, makeIntValue(5), -3);
  scope.add(c)->add(sv)->add(iv)->add(fp);
  struct Case {
    Symbol* symbol;
    int depth;
    std::string start;
    std::string end;
  };
  const Case cases[] = {
      {c, 0, "Constant (", "): name=K, value=3\n"},
      {c, 4, "    Constant (", "): name=K, value=3\n"},
      {c, 100, std::string(45, ' ') + "Constant (", ", value=3\n"},
      {sv, 0, "StaticVariable (", "): name=st, value=0, address=" + [&] {
         // The text of an address depends on the platform and the run, so the expected text is
         // made by writing the same pointer to a stream.
         std::ostringstream o;
         o << static_cast<const void*>(&native);
         return o.str();
       }() + "\n"},
      {iv, 0, "InstanceVariable (", "): name=iv, value=0, offset=12\n"},
      {fp, 0, "FormalParameter (", "): name=fp, index=2, value=5, stackOffset=-3\n"},
  };
  for (const Case& k : cases) {
    ee::ConsoleCapture capture;
    k.symbol->print(k.depth);
    std::string out = capture.out();
    EXPECT_EQ(out.substr(0, k.start.size()), k.start) << out;
    // Must stop the test on failure: with a shorter output the unsigned subtraction below would
    // wrap round and substr would throw.
    ASSERT_GE(out.size(), k.end.size());
    EXPECT_EQ(out.substr(out.size() - k.end.size()), k.end) << out;
  }
  ee::ConsoleCapture capture;
  EXPECT_FALSE(c->printValue(0));
  EXPECT_FALSE(sv->printValue(0));
  EXPECT_EQ(capture.out(), "");
  EXPECT_EQ(fp->getIndex(), 2);
  fp->setStackOffset(7);
  EXPECT_EQ(fp->getStackOffset(), 7);
}

TEST(SymbolKinds, Queries) {
  // Declared before the scope and so destroyed after it, because the two object members the scope
  // holds are made with this class's address.
  Class memberClass(SymbolName("M"));
  int native = 0;
  struct Case {
    Symbol* s;
    // The words for every query that must answer true, in the order of the add calls below; a
    // missing word demands false. A static variable answers variable, native and static.
    const char* trueQueries;
  };
  Scope scope(SymbolName("S"), true);
  const Case cases[] = {
      {new Constant(SymbolName("k"), nullValue()), "constant"},
      {new Variable(SymbolName("v"), nullValue()), "variable"},
      {new StaticVariable(SymbolName("s"), &native, ValueConverter<int>::instance(), nullValue()),
       "variable native static"},
      {new InstanceVariable(SymbolName("i"), 0, ValueConverter<int>::instance(), nullValue()),
       "variable native instance"},
      {new FormalParameter(SymbolName("f"), 0, nullValue(), 0), "variable parameter"},
      {new Scope(SymbolName("sc"), false), "scope"},
      {new Class(SymbolName("c")), "scope class"},
      {new EmbeddedObjectMember(SymbolName("e"), 0, &memberClass), "scope member embedded"},
      {new ObjectPointerMember(SymbolName("p"), 0, &memberClass), "scope member pointer"},
  };
  for (const Case& c : cases) {
    // Gives the symbol an owner, so that it is released with the scope.
    scope.add(c.s);
    std::string got;
    auto add = [&](bool q, const char* word) {
      if (q) got += got.empty() ? word : std::string(" ") + word;
    };
    add(c.s->isConstant(), "constant");
    add(c.s->isVariable(), "variable");
    add(c.s->isNativeVariable(), "native");
    add(c.s->isStaticVariable(), "static");
    add(c.s->isInstanceVariable(), "instance");
    add(c.s->isFormalParameter(), "parameter");
    add(c.s->isScope(), "scope");
    add(c.s->isClass(), "class");
    add(c.s->isObjectMember(), "member");
    add(c.s->isEmbeddedObjectMember(), "embedded");
    add(c.s->isObjectPointerMember(), "pointer");
    add(c.s->isFunction(), "function");
    add(c.s->isExternalFunction(), "external");
    EXPECT_EQ(got, c.trueQueries) << c.s->getName();
  }
}

// Static variables and constants are shared with the copy; plain variables, instance variables,
// parameters and nested scopes are made anew; declared instances are left out.
TEST(ScopeCopies, WhatEachKindLeavesInTheCopy) {
  int native = 0;
  Scope source(SymbolName("src"), true);
  StaticVariable* sv = new StaticVariable(SymbolName("st"), &native, ValueConverter<int>::instance(), nullValue());
  Constant* k = new Constant(SymbolName("k"), makeIntValue(1));
  Variable* v = new Variable(SymbolName("v"), makeIntValue(2));
  InstanceVariable* iv = new InstanceVariable(SymbolName("iv"), 8, ValueConverter<int>::instance(), makeIntValue(3));
  FormalParameter* fp = new FormalParameter(SymbolName("fp"), 1, makeIntValue(4), 5);
  Scope* declared = new Scope(SymbolName("inst"), true);
  // Calling setPattern, even with an empty text, sets this scope apart from nested below, which
  // has no pattern set and is copied.
  declared->setPattern("");
  Scope* nested = new Scope(SymbolName("nested"), true);
  nested->add(new Variable(SymbolName("deep"), makeIntValue(6)));
  source.add(sv)->add(k)->add(v)->add(iv)->add(fp)->add(declared)->add(nested);

  Scope target(SymbolName("dst"), true);
  EXPECT_TRUE(source.copyMembersTo(&target));
  EXPECT_EQ(target.find("st"), sv);  // shared
  EXPECT_EQ(sv->refCount(), 2);
  EXPECT_EQ(target.find("k"), k);
  EXPECT_EQ(k->refCount(), 2);
  Symbol* vc = target.find("v");
  ASSERT_NE(vc, nullptr);
  EXPECT_NE(vc, v);
  // A copied variable keeps its name but not its value: the source holds 2, the copy starts at
  // null.
  EXPECT_EQ(static_cast<Variable*>(vc)->getValue(), nullValue());
  auto* ivc = static_cast<InstanceVariable*>(target.find("iv"));
  ASSERT_NE(ivc, nullptr);
  EXPECT_NE(ivc, iv);
  // Offset and converter come along, while the value 3 does not.
  EXPECT_EQ(ivc->getOffset(), 8);
  EXPECT_EQ(ivc->getConverter(), iv->getConverter());
  EXPECT_EQ(ivc->getValue(), nullValue());
  auto* fpc = static_cast<FormalParameter*>(target.find("fp"));
  ASSERT_NE(fpc, nullptr);
  EXPECT_NE(fpc, fp);
  EXPECT_EQ(fpc->getIndex(), 1);
  EXPECT_EQ(fpc->getStackOffset(), 5);
  // A parameter is the exception among the variables: its copy refers to the very same value
  // object.
  EXPECT_EQ(fpc->getValue(), fp->getValue());
  EXPECT_EQ(target.find("inst"), nullptr);  // declared instances are not copied
  auto* nc = static_cast<Scope*>(target.find("nested"));
  ASSERT_NE(nc, nullptr);
  // The source was made with this flag on; its copy has it off.
  EXPECT_FALSE(nc->autoDeclare());
  ASSERT_NE(nc->find("deep"), nullptr);
  // The rules hold further down too: deep is a new variable whose value 6 was not taken over.
  EXPECT_EQ(static_cast<Variable*>(nc->find("deep"))->getValue(), nullValue());
}

TEST(ScopeCopies, EmptyAndFilledTargetsHoldEveryCopyByName) {
  // Made inside the first round instead, it would raise the block count and look like a leak.
  nullValue();  // made once, on first use
  for (int size : {1, 15, 16, 40}) {
    // The inner block destroys all three scopes before the count is compared, so any block still
    // in use then was left behind by a copy or a replacement.
    uint64_t used = usedPoolBlocks();
    {
      Scope source(SymbolName("src"), true);
      for (int i = 0; i < size; ++i) source.add(variable(("m" + std::to_string(i)).c_str()));
      Scope empty(SymbolName("empty"), true), filled(SymbolName("filled"), true);
      // Symbols displaced by add (the copy's m0, then the replacement's) stay
      // alive with their scope and go with it.
      filled.add(variable("m0"))->add(variable("zz"));
      // The order matters: empty comes first, while a source name still has just its four holders.
      // Copying into filled as well adds more.
      for (Scope* target : {&empty, &filled}) {
        ASSERT_TRUE(source.copyMembersTo(target)) << size;
        std::vector<std::string> expected;
        for (auto& [key, member] : source.members()) expected.push_back(key);
        // The source's keys all start with m, so appending zz keeps the expected list in name
        // order.
        if (target == &filled) expected.push_back("zz");
        std::vector<std::string> got;
        for (auto& [key, member] : target->members()) {
          got.push_back(key);
          if (target == &empty) {
            EXPECT_EQ(key, member->getName()) << size;  // the key is the member's name block
            EXPECT_EQ(member->symbolName().refCount(), 4) << key;  // both members and both keys
          }
          EXPECT_EQ(target->find(key), member) << size << " " << key;
          // These are plain variables, so the copy must hold objects of its own.
          EXPECT_NE(member, source.find(key));
          EXPECT_EQ(member->getScope(), target);
        }
        EXPECT_EQ(got, expected) << size;
        // A copied scope must take changes like one filled through add: replace a member, accept a
        // new name, and still miss a mere prefix.
        Variable* replacement = variable("m0");
        target->add(replacement);
        EXPECT_EQ(target->find("m0"), replacement) << size;
        target->add(variable("m00"));
        EXPECT_NE(target->find("m00"), nullptr) << size;
        EXPECT_EQ(target->find("m"), nullptr) << size;
      }
    }
    EXPECT_EQ(usedPoolBlocks(), used) << size;
  }
}

TEST(ScopeStatics, StoreWritesStaticsOneClassDeep) {
  static int top = 1, inClass = 2, deeper = 3;
  Scope global(SymbolName("G"), true);
  Class* outer = new Class(SymbolName("Outer"));
  Class* inner = new Class(SymbolName("Inner"));
  // The value given differs from the native variable's, so a store shows: top is 1 natively and 10
  // in the scope.
  auto make = [](const char* n, int* address, int v) {
    return new StaticVariable(SymbolName(n), address, ValueConverter<int>::instance(), makeIntValue(v));
  };
  inner->add(make("deeper", &deeper, 30));
  outer->add(make("inClass", &inClass, 20))->add(inner);
  global.add(make("top", &top, 10))->add(outer);
  // With false only the scope's own statics are written. With true the classes directly inside it
  // are written too, but not classes nested in those, so deeper stays 3.
  global.storeStatics(false);
  EXPECT_EQ(top, 10);
  EXPECT_EQ(inClass, 2);
  global.storeStatics(true);
  EXPECT_EQ(inClass, 20);
  EXPECT_EQ(deeper, 3);
}

// The global scope can be thrown away and made again; the built-ins that
// builders enter come back with it.
void enterBuiltIns(Scope* global) {
  global->add(new Constant(SymbolName("BUILT_IN"), makeIntValue(42)));
}

TEST(GlobalScope, DestroyGivesAFreshScopeWithItsBuiltIns) {
  // The builder stays registered for the life of the process, so running this test again must not
  // register it a second time.
  static bool registered = false;
  if (!registered) addGlobalScopeBuilder(enterBuiltIns);
  registered = true;
  // An earlier test may have made the global scope before this builder was registered; destroying
  // it makes the next call build it with the constant.
  destroyGlobalScope();
  Scope* g = getGlobalScope();
  EXPECT_STREQ(g->getName(), "GLOBAL");
  EXPECT_TRUE(g->autoDeclare());
  EXPECT_EQ(getGlobalScope(), g);
  ASSERT_NE(g->find("BUILT_IN"), nullptr);
  // Other units' builders may enter built-ins of their own.
  std::size_t builtIns = g->members().size();
  // Entered after the built-ins were counted, so the fresh scope must match the count without this
  // variable.
  g->findOrCreate("scriptVariable", true);
  // One destroy and remake raises the generation by one, which lets code that keeps a pointer into
  // the global scope notice that it is out of date. The pointer g is not used after the destroy.
  int32_t generation = globalScopeGeneration();
  destroyGlobalScope();
  Scope* fresh = getGlobalScope();
  EXPECT_STREQ(fresh->getName(), "GLOBAL");
  EXPECT_EQ(globalScopeGeneration(), generation + 1);
  EXPECT_EQ(fresh->find("scriptVariable"), nullptr);
  Symbol* builtIn = fresh->find("BUILT_IN");
  ASSERT_NE(builtIn, nullptr);
  EXPECT_EQ(static_cast<Constant*>(builtIn)->getValue()->ToInt(), 42);
  EXPECT_EQ(fresh->members().size(), builtIns);
}

}  // namespace
