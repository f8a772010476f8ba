#include <gtest/gtest.h>

#include <string>

#include "ValueTestSupport.h"
#include "console/ee/Console.h"
#include "lib/config/Class.h"
#include "lib/config/Constant.h"
#include "lib/config/ObjectMember.h"
#include "lib/config/ValueConversion.h"
#include "lib/config/VectorConverters.h"

using namespace configtest;

namespace {

// Native objects as a described class would hold them.
struct WheelConfig {
  float radius = 0.3f;
  int grip = 1;
  float pressure = 2.0f;
};

struct CarSimConfig {
  int gears = 5;
  float mass = 1000.0f;
  rt::string label = "default";
  int doors = 2;
  rt::vector<Math::Vector3> points;
  WheelConfig* fl = nullptr;
  WheelConfig* fr = nullptr;
  WheelConfig* rr = nullptr;
  WheelConfig spare;
};

template <class T, class F>
int32_t offsetIn(T& object, F& field) {
  return int32_t(reinterpret_cast<char*>(&field) - reinterpret_cast<char*>(&object));
}

template <class F>
InstanceVariable* key(const char* name, int32_t offset) {
  return new InstanceVariable(SymbolName(name), offset, ValueConverter<F>::instance(), nullValue());
}

void set(Scope* scope, const char* name, Value* value) {
  Symbol* s = scope->find(name);
  ASSERT_NE(s, nullptr) << scope->getName() << "." << name;
  ASSERT_TRUE(s->isVariable()) << name;
  static_cast<Variable*>(s)->setValue(value);
}

Scope* member(Scope* scope, const char* name) {
  Symbol* s = scope->find(name);
  EXPECT_TRUE(s && s->isScope()) << scope->getName() << "." << name;
  return static_cast<Scope*>(s);
}

// The describe functions of the two classes, then the instances a script would
// declare: carA with the pattern car*, created first, then car1, then truck.
class ClassConfiguration : public testing::Test {
 protected:
  ClassConfiguration() : global_(SymbolName("GLOBAL"), true) {
    WheelConfig w;
    wheel_ = static_cast<Class*>(global_.define(new Class(SymbolName("WheelConfig"))));
    wheel_->add(key<float>("radius", offsetIn(w, w.radius)))
        ->add(key<int>("grip", offsetIn(w, w.grip)))
        ->add(key<float>("pressure", offsetIn(w, w.pressure)));

    CarSimConfig c;
    car_ = static_cast<Class*>(global_.define(new Class(SymbolName("CarSimConfig"))));
    car_->add(key<int>("gears", offsetIn(c, c.gears)))
        ->add(key<float>("mass", offsetIn(c, c.mass)))
        ->add(key<rt::string>("label", offsetIn(c, c.label)))
        ->add(key<int>("doors", offsetIn(c, c.doors)))
        ->add(key<rt::vector<Math::Vector3>>("points", offsetIn(c, c.points)));
    EXPECT_NE(car_->addInstance(new ObjectPointerMember(SymbolName("fl"), offsetIn(c, c.fl), wheel_)), nullptr);
    car_->addInstance(new ObjectPointerMember(SymbolName("fr"), offsetIn(c, c.fr), wheel_));
    car_->addInstance(new ObjectPointerMember(SymbolName("rr"), offsetIn(c, c.rr), wheel_));
    car_->addInstance(new EmbeddedObjectMember(SymbolName("spare"), offsetIn(c, c.spare), wheel_));

    carA_ = car_->createInstance("carA", "car*", "test.drv", 1);
    car1_ = car_->createInstance("car1", "", "test.drv", 2);
    truck_ = car_->createInstance("truck", "", "test.drv", 3);
    global_.add(carA_)->add(car1_)->add(truck_);
  }

  Scope global_;
  Class* wheel_;
  Class* car_;
  Scope* carA_;
  Scope* car1_;
  Scope* truck_;
};

TEST_F(ClassConfiguration, DescribedStructure) {
  // The class holds a local copy of the wheel class listing the class's members.
  Symbol* local = car_->find("WheelConfig");
  ASSERT_TRUE(local && local->isClass());
  Class* localWheel = static_cast<Class*>(local);
  EXPECT_NE(localWheel, wheel_);
  EXPECT_EQ(localWheel->getGlobalTemplate(), wheel_);
  ASSERT_EQ(localWheel->getInstances().size(), 4u);
  EXPECT_EQ(member(car_, "fl")->getLocalTemplate(), localWheel);
  EXPECT_EQ(member(car_, "fl")->getGlobalTemplate(), wheel_);
  EXPECT_NE(member(car_, "fl")->find("radius"), nullptr);

  // Each instance has its own copies, registered with its own wheel class copy.
  EXPECT_EQ(car_->getInstances().size(), 3u);
  EXPECT_EQ(carA_->getLocalTemplate(), car_);
  EXPECT_EQ(carA_->getGlobalTemplate(), nullptr);
  EXPECT_STREQ(carA_->getPattern(), "car*");
  EXPECT_TRUE(carA_->autoDeclare());
  Class* instanceWheel = static_cast<Class*>(carA_->find("WheelConfig"));
  ASSERT_NE(instanceWheel, nullptr);
  EXPECT_NE(instanceWheel, localWheel);
  EXPECT_EQ(instanceWheel->getGlobalTemplate(), wheel_);
  EXPECT_EQ(instanceWheel->getInstances().size(), 4u);
  EXPECT_EQ(member(carA_, "fl")->getLocalTemplate(), instanceWheel);
  EXPECT_NE(member(carA_, "fl"), member(car_, "fl"));
  EXPECT_EQ(static_cast<Variable*>(carA_->find("gears"))->getValue(), nullValue());
  EXPECT_EQ(static_cast<ObjectMember*>(member(carA_, "spare"))->getOffset(),
            static_cast<ObjectMember*>(member(car_, "spare"))->getOffset());
}

// Which source wins for each field: the class first, then the matching
// instances in the order they were made; for a sub-object, per source its
// class copy and then its member, and the global member class last.
TEST_F(ClassConfiguration, FirstSourceWithAValueWins) {
  set(car_, "gears", makeIntValue(6));  // the class beats every instance
  set(carA_, "gears", makeIntValue(7));
  set(car1_, "gears", makeIntValue(8));
  set(carA_, "mass", makeFloatValue(1200.0f));  // carA is older than car1
  set(car1_, "mass", makeFloatValue(1300.0f));
  set(car1_, "label", makeStringValue("one"));  // only car1: exact name
  set(truck_, "doors", makeIntValue(4));        // truck does not match car1

  Scope* localWheel = member(car_, "WheelConfig");
  set(localWheel, "pressure", makeFloatValue(2.2f));  // the class copy covers every wheel
  set(member(car1_, "fl"), "pressure", makeFloatValue(3.0f));
  set(member(car_, "fr"), "grip", makeIntValue(9));  // one member of the class
  set(member(carA_, "WheelConfig"), "grip", makeIntValue(3));
  set(member(carA_, "fl"), "radius", makeFloatValue(0.35f));
  set(member(car1_, "WheelConfig"), "radius", makeFloatValue(0.45f));
  set(member(car1_, "fl"), "radius", makeFloatValue(0.4f));
  set(wheel_, "grip", makeIntValue(4));  // the global class comes last

  WheelConfig fl, fr;
  CarSimConfig car;
  car.fl = &fl;
  car.fr = &fr;  // rr stays null: skipped
  EXPECT_EQ(car_->configureObject(&car, "car1"), 1);

  EXPECT_EQ(car.gears, 6);
  EXPECT_EQ(car.mass, 1200.0f);
  EXPECT_EQ(car.label, "one");
  EXPECT_EQ(car.doors, 2);  // nobody set it: the constructor's value
  EXPECT_FLOAT_EQ(fl.pressure, 2.2f);
  EXPECT_FLOAT_EQ(fr.pressure, 2.2f);
  EXPECT_FLOAT_EQ(car.spare.pressure, 2.2f);
  EXPECT_EQ(fl.grip, 3);  // carA's class copy, before the global class
  EXPECT_EQ(fr.grip, 9);  // the class's own fr, before carA's copy
  EXPECT_EQ(car.spare.grip, 3);
  EXPECT_FLOAT_EQ(fl.radius, 0.35f);  // carA's fl, before everything of car1
  EXPECT_FLOAT_EQ(fr.radius, 0.45f);  // car1's class copy
  EXPECT_FLOAT_EQ(car.spare.radius, 0.45f);

  // An object only the pattern reaches, and one no instance matches.
  CarSimConfig car2;
  WheelConfig fl2;
  car2.fl = &fl2;
  car_->configureObject(&car2, "car2");
  EXPECT_EQ(car2.mass, 1200.0f);
  EXPECT_EQ(car2.label, "default");
  EXPECT_FLOAT_EQ(fl2.radius, 0.35f);
  CarSimConfig bus;
  WheelConfig busFl;
  bus.fl = &busFl;
  car_->configureObject(&bus, "bus");
  EXPECT_EQ(bus.gears, 6);
  EXPECT_EQ(bus.mass, 1000.0f);
  EXPECT_EQ(busFl.grip, 4);
  EXPECT_FLOAT_EQ(busFl.radius, 0.3f);
  CarSimConfig truck;
  car_->configureObject(&truck, "truck");
  EXPECT_EQ(truck.doors, 4);
}

TEST_F(ClassConfiguration, PatternOfAQuestionMark) {
  Scope* x = car_->createInstance("x", "car?", "test.drv", 4);
  global_.add(x);
  set(x, "doors", makeIntValue(3));
  struct Case {
    const char* name;
    int doors;
  };
  for (Case c : {Case{"car1", 3}, Case{"car2", 3}, Case{"car12", 2}, Case{"x2", 2}, Case{"x", 3}}) {
    CarSimConfig car;
    car_->configureObject(&car, c.name);
    EXPECT_EQ(car.doors, c.doors) << c.name;
  }
}

TEST_F(ClassConfiguration, ConfiguringTwice) {
  ArrayValue* points = arrayOf({arrayOf({new IntValue(1), new IntValue(2), new IntValue(3)})});
  set(car1_, "points", points);
  set(car1_, "gears", makeIntValue(8));
  CarSimConfig car;
  car_->configureObject(&car, "car1");
  car.gears = 1;
  car.doors = 7;  // no script value: kept
  car_->configureObject(&car, "car1");
  EXPECT_EQ(car.gears, 8);
  EXPECT_EQ(car.doors, 7);
  ASSERT_EQ(car.points.size(), 2u);  // a list of vectors is appended to each time
  EXPECT_EQ(car.points[1].z, 3.0f);
}

TEST_F(ClassConfiguration, NullLiteralIsAValueNullValueIsNot) {
  set(car_, "label", nullValue());
  set(car1_, "label", nullLiteral());
  CarSimConfig car;
  car_->configureObject(&car, "car1");
  EXPECT_EQ(car.label, "0");
}

TEST_F(ClassConfiguration, CopiesReportTheirTemplates) {
  Class* localWheel = static_cast<Class*>(car_->find("WheelConfig"));
  WheelConfig w;
  ee::ConsoleCapture capture;
  EXPECT_EQ(localWheel->configureObject(&w, "fl"), 1);
  EXPECT_EQ(capture.out().rfind("EEK! WheelConfig has a global template: ", 0), 0u) << capture.out();
  capture.clear();
  EXPECT_EQ(car_->configureObject(nullptr, "car1"), 1);
  EXPECT_EQ(capture.out(), "");
}

TEST_F(ClassConfiguration, InheritFromCopiesTheBase) {
  Class* derived = static_cast<Class*>(global_.define(new Class(SymbolName("RaceCarSimConfig"))));
  EXPECT_EQ(derived->inheritFrom(car_), derived);
  ASSERT_NE(derived->find("gears"), nullptr);
  ASSERT_NE(derived->find("WheelConfig"), nullptr);
  EXPECT_EQ(member(derived, "fl")->getLocalTemplate(), derived->find("WheelConfig"));
  Scope notAClass(SymbolName("plain"), true);
  Scope* orphan = new ObjectPointerMember(SymbolName("wheel"), 0, wheel_);
  orphan->setLocalTemplate(static_cast<Class*>(car_->find("WheelConfig")));
  notAClass.add(orphan);
  Class* broken = static_cast<Class*>(global_.define(new Class(SymbolName("Broken"))));
  EXPECT_EQ(broken->inheritFrom(&notAClass), nullptr);  // no WheelConfig in the target
  Scope taken(SymbolName("T"), true);
  taken.add(new Variable(SymbolName("WheelConfig"), nullValue()));
  EXPECT_EQ(taken.addInstance(new ObjectPointerMember(SymbolName("w"), 0, wheel_)), nullptr);
}

TEST_F(ClassConfiguration, MissingLocalTemplateStopsTheProgram) {
  EXPECT_EXIT(
      {
        Scope bare(SymbolName("bare"), true);
        Class::Sources sources{&bare};
        CarSimConfig car;
        car_->applyValues(&car, "car1", sources);
      },
      testing::ExitedWithCode(ee::kHaltStatus), "WheelConfig");
}

TEST(ClassStatics, StaticSharedByClassAndInstance) {
  static int laps = 3;
  Scope global(SymbolName("GLOBAL"), true);
  Class* race = static_cast<Class*>(global.define(new Class(SymbolName("Race"))));
  StaticVariable* sv =
      new StaticVariable(SymbolName("laps"), &laps, ValueConverter<int>::instance(), makeIntValue(laps));
  race->add(sv);
  Scope* instance = race->createInstance("r", "", "f", 1);
  global.add(instance);
  EXPECT_EQ(instance->find("laps"), sv);
  static_cast<Variable*>(instance->find("laps"))->setValue(makeIntValue(5));
  EXPECT_EQ(static_cast<Variable*>(race->find("laps"))->getValue()->ToInt(), 5);
  int untouched = 0;
  race->configureObject(&untouched, "r");  // statics are not written here
  EXPECT_EQ(laps, 3);
  global.storeStatics(true);
  EXPECT_EQ(laps, 5);
}

}  // namespace
