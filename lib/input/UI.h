// Input devices. Each device reads its hardware into the raw record of its
// port once per frame and works out the 87 mapped functions from its control
// mapping; consumers ask for mapped functions by number.
#pragma once

#include <cstdint>
#include <ostream>

#include "lib/input/ControlMapping.h"
#include "lib/input/InputFunctions.h"

class UI;

// One vibration actuator of a port: its number on the controller (-1 = none),
// its data size, the level requested and last sent, and the frames left of
// the running request (-1 = idle).
struct ActuatorState {
  int32_t actuator = -1;
  int32_t dataSize = 0;
  int32_t requested = 0;
  int32_t sent = 0;
  int32_t framesLeft = -1;
};

// The raw and mapped values of one port, shared by every device on it.
struct PortState {
  static constexpr int32_t kAxes = 18;
  static constexpr int32_t kButtons = 256;

  int32_t port = 0;
  UI* owner = nullptr;  // the device that reads the hardware
  int32_t users = 0;
  float axes[kAxes] = {};
  int32_t buttons[kButtons] = {};
  ActuatorState actuator1;
  ActuatorState actuator2;
  float current[UI_MAPPED_FUNCTION_COUNT] = {};
  float previous[UI_MAPPED_FUNCTION_COUNT] = {};
  PortState* next = nullptr;
};

class UI {
 public:
  UI();
  virtual ~UI();
  UI(const UI&) = delete;
  UI& operator=(const UI&) = delete;

  // Opens the port's hardware.
  virtual int32_t connect(int32_t port) = 0;
  // Whether a controller answers on the port.
  virtual bool isConnected() = 0;
  // Previous values := current values.
  virtual void savePrevious();
  // Whether the device can vibrate or push back.
  virtual bool hasForceFeedback() { return false; }
  // Reads the hardware into the port state's axes and buttons.
  virtual void update(int32_t port) = 0;

  // Attaches the device to the port's state in the class's list (creating the
  // state when the port has none), connects it and copies `padMapping` into
  // its mapping. Only the first device of a port joins the update list.
  static void registerDevice(UI* device, PortState*& classList, int32_t port);
  // The per-frame update of every device in the update list, newest first:
  // savePrevious, then evaluateMapping.
  static void updateAll();

  // update, then the 87 current values from the mapping and the raw record.
  void evaluateMapping();

  // Queries; a function number outside 0 to 86 reads 0 and false.
  float value(int32_t function) const;
  float valueWithDeadZone(int32_t function, float deadZone) const;
  bool isDown(int32_t function) const;
  bool changed(int32_t function) const;
  bool pressed(int32_t function) const;
  // Previous := current for the function, so that pressed and changed are
  // false until the next update; returns the value.
  float acknowledge(int32_t function);
  float delta(int32_t function) const;
  // Bit i set while raw button i (0 to 31) is down.
  uint32_t buttonMask() const;

  ControlMapping& getMapping() { return *mapping_; }
  PortState* getPortState() const { return portState_; }
  // Another name for hasForceFeedback, as the game and viewer ask it.
  bool canVibrate() { return hasForceFeedback(); }

 protected:
  ControlMapping* mapping_;
  PortState* portState_ = nullptr;
  UI* nextDevice_ = nullptr;

 private:
  static bool inRange(int32_t function) { return function >= 0 && function < UI_MAPPED_FUNCTION_COUNT; }
  // Every registered device, for handing a port over when its owner goes.
  UI* nextRegistered_ = nullptr;
  PortState** classList_ = nullptr;
};

// "[ a0,a1,a2,a3]": the first four raw axes.
std::ostream& operator<<(std::ostream& out, const UI& device);
