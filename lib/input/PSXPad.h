// The input device of one console controller port: an analog pad with
// pressure-sensitive buttons read through the pad library, its two vibration
// actuators, and the wheel of the same port merged into its raw record.
//
// Raw record: buttons 0 to 15 are the pad's (L2, R2, L1, R1, triangle, circle,
// cross, square, select, L3, R3, start, up, right, down, left), 16 to 21 the
// wheel's buttons 0 to 5. Axes 0 to 11 are the pressures of L2, R2, L1, R1,
// triangle, circle, cross, square, up, right, down, left; 12 and 13 the left
// stick (right and up positive), 14 and 15 the right stick; 16 the wheel's
// steering and 17 its pedals.
#pragma once

#include <cstdint>

#include "lib/input/UI.h"

class PSXPad : public UI {
 public:
  static constexpr int32_t kMaxBusyPolls = 64;

  // A pad on the port that overlays mapping set k (0 to 3) on padMapping.
  PSXPad(int32_t port, int32_t mappingSet);
  ~PSXPad() override;

  int32_t connect(int32_t port) override;
  bool isConnected() override;
  bool hasForceFeedback() override;
  void update(int32_t port) override;
  // Whether the controller is set up and answering; sets it up when it has
  // just appeared.
  virtual bool isReady();

  // Requests on the port's actuators: actuator 1 the large motor, 2 the small.
  void requestActuator1(int32_t frames, float level);
  void requestActuator2(int32_t frames, float level);
  void requestLargeMotor(float level, int32_t frames) { requestActuator1(frames, level); }
  void requestSmallMotor(float level, int32_t frames) { requestActuator2(frames, level); }
  void pulse();
  void setVibration(bool enable, bool pulseNow);
  bool vibrationEnabled() const { return vibrationEnabled_ != 0; }
  // Sends six zero bytes; the requests stay as they are.
  void stopActuators();
  static void setWheelDrivesSticks(bool on) { wheelDrivesSticks_ = on; }

  int32_t getState() const { return state_; }
  int32_t getActuatorCount() const { return actuatorCount_; }
  int32_t getModeByte() const { return modeByte_; }

  // The pressure curve: (i / 64)^2 below 64, 1 from 64 on.
  static float pressure(uint8_t byte) {
    if (!curveBuilt_) buildCurve();
    return pressureCurve_[byte];
  }
  // A horizontal stick byte's reading: a dead zone of a quarter round the
  // middle, the rest stretched to -1..1.
  static float stickReading(uint8_t byte);

 private:
  PSXPad* owner() { return static_cast<PSXPad*>(portState_->owner); }
  int32_t port() const { return portState_->port; }
  // Polls the port state while the library is busy, at most kMaxBusyPolls times;
  // -1 when it stays busy.
  int32_t settledState();
  void setUp();
  static void buildCurve();
  void tickActuators();
  void mergeWheel();

  int32_t opened_ = 0;
  int32_t ready_ = 0;
  int32_t vibrationEnabled_ = 0;
  int32_t pulseOnStart_ = 0;
  int32_t actuatorCount_ = 0;
  int32_t modeByte_ = 0;
  int32_t previousModeByte_ = 0;
  int32_t slot_ = 0;
  uint8_t* allocation_ = nullptr;
  uint8_t* dmaBuffer_ = nullptr;
  int32_t state_ = 2;

  static inline PortState* portStates_ = nullptr;
  static inline bool libraryInitialised_ = false;
  static inline bool curveBuilt_ = false;
  static inline float pressureCurve_[256] = {};
  static inline uint8_t actuatorData_[6] = {};
  static inline bool wheelDrivesSticks_ = false;
};
