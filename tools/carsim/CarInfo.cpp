/*
 * Writes a plain-text data sheet for one car: masses, top speed, a table of gears, rpm limits and
 * a grid of engine torque. The figures come from the car's body, wheels, config and engine, and
 * the car is passed as const. Whole rows go through a printf-style helper that adds the newline,
 * while the torque grid streams its cells singly because its rows are built in a loop.
 */
#include "tools/carsim/CarInfo.h"

#include <cstdarg>
#include <cstdio>

#include "lib/carsim/CarSim.h"

namespace {

// 2 * pi / 60: one turn per minute in radians per second.
constexpr float kRpmToRadPerSec = 0.10471975f;
constexpr float kMetresPerSecondToKmh = 3.6f;

// The attribute lets the compiler check the arguments against the format. Text beyond 255
// characters is cut off.
void line(std::ostream& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void line(std::ostream& out, const char* format, ...) {
  char text[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  out << text << '\n';
}

}  // namespace

void printCarInfo(std::ostream& out, const CarSim& car) {
  const Engine& engine = car.engine;
  const EngineConfig& config = engine.config;
  const float radius = car.wheels[3].r;
  const float top = engine.topSpeed();
  line(out, "car '%s'", car.config.getName().c_str());
  line(out, "mass %.1f kg, inertia %.1f %.1f %.1f kg m^2", car.config.mass, car.config.Ixx, car.config.Iyy,
       car.config.Izz);
  line(out, "top gear %d", engine.topGear);
  line(out, "top speed %.3f m/s (%.2f km/h)", top, top * kMetresPerSecondToKmh);
  // The wording follows the flag alone; the speeds are not compared here.
  line(out, "speed limit %s (top speed %s %.5f m/s)", car.body->speedLimitEnabled ? "on" : "off",
       car.body->speedLimitEnabled ? "at or below" : "above", CarSim::kUncappedTopSpeed);
  line(out, "final drive %.3f, wheel radius %.3f m", config.transmissionFinal, radius);
  line(out, "gear  ratio x final  speed at %.0f rpm              inertia at the engine", engine.maxRPM);
  for (int32_t gear = -1; gear <= engine.topGear; ++gear) {
    // The table starts at reverse, so gear -1 reads index 0, neutral 1 and first gear 2.
    const float ratio = config.transmissionRatios[static_cast<std::size_t>(gear + 1)] * config.transmissionFinal;
    const char* name = gear == -1 ? "R" : gear == 0 ? "N" : nullptr;
    char label[16];
    // The buffer is declared outside this block because name still points into it when the row is
    // printed.
    if (!name) {
      std::snprintf(label, sizeof label, "%d", gear);
      name = label;
    }
    // A zero ratio, as in neutral, would divide by zero below.
    if (ratio == 0.0f) {
      line(out, "%-4s %13.3f  -", name, ratio);
      continue;
    }
    // For example, 6000 rpm through a ratio of 10 with a 0.3 m radius is 62.8 rad/s, or 18.85 m/s.
    const float speed = engine.maxRPM / ratio * kRpmToRadPerSec * radius;
    // The flywheel with the clutch in and the driven side through the gear.
    const float inertia = config.flywheelMomentOfInertia + engine.drivenInertia / (ratio * ratio);
    char speeds[48];
    std::snprintf(speeds, sizeof speeds, "%8.3f m/s (%.2f km/h)", speed, speed * kMetresPerSecondToKmh);
    line(out, "%-4s %13.3f  %-30s %8.3f kg m^2", name, ratio, speeds, inertia);
  }
  line(out, "idle rpm %.1f, min rpm %.1f, max rpm %.1f", config.idleRPM, config.minRPM, engine.maxRPM);
  line(out, "driven inertia %.3f kg m^2", engine.drivenInertia);
  const float throttles[] = {0.0f, 0.25f, 0.5f, 0.75f, 1.0f};
  out << "torque (N m)   throttle";
  for (float t : throttles) {
    char cell[16];
    std::snprintf(cell, sizeof cell, "%9.2f", t);
    out << cell;
  }
  out << '\n';
  const int32_t steps = 16;
  // Both ends are included, giving 17 rows from 0 to maxRPM.
  for (int32_t i = 0; i <= steps; ++i) {
    const float rpm = engine.maxRPM * static_cast<float>(i) / static_cast<float>(steps);
    char cell[32];
    std::snprintf(cell, sizeof cell, "%8.0f rpm          ", rpm);
    out << cell;
    for (float t : throttles) {
      std::snprintf(cell, sizeof cell, "%9.2f", engine.torque(rpm, t));
      out << cell;
    }
    out << '\n';
  }
}
