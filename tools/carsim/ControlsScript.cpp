/*
 * Turns the text of a controls file into the list of changes that a driver replays. load reads the
 * whole file and passes it to parse, which works line by line and stops at the first bad one.
 * Changes from the lines before it stay in the list, so the list is complete only after a true
 * return.
 */
#include "tools/carsim/ControlsScript.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

struct ControlName {
  const char* name;
  ControlsScript::Control control;
};

const ControlName kControls[] = {
    {"throttle", ControlsScript::kThrottle}, {"brake", ControlsScript::kBrake}, {"steer", ControlsScript::kSteer},
    {"handbrake", ControlsScript::kHandbrake}, {"gear", ControlsScript::kGear}, {"mode", ControlsScript::kMode},
};

// strtof must reach the end of the text, so "0.5x" fails. It also accepts "inf" and "nan", which
// the finite check turns away. value may be overwritten even when the result is false.
bool number(const std::string& text, float& value) {
  if (text.empty()) return false;
  char* end = nullptr;
  value = std::strtof(text.c_str(), &end);
  return *end == '\0' && std::isfinite(value);
}

}  // namespace

bool ControlsScript::load(const char* path, std::string& error) {
  std::ifstream in(path);
  if (!in) {
    error = std::string(path) + ": cannot be read";
    return false;
  }
  std::stringstream text;
  text << in.rdbuf();
  return parse(text.str(), path, error);
}

bool ControlsScript::parse(const std::string& text, const char* name, std::string& error) {
  changes.clear();
  std::istringstream lines(text);
  std::string line;
  int number_ = 0;
  float last = 0.0f;
  while (std::getline(lines, line)) {
    ++number_;
    std::istringstream words(line);
    std::string time, control, value, extra;
    words >> time;
    // The first word decides, so an indented '#' line is skipped too. A '#' after a value is read
    // as an extra word and rejected.
    if (time.empty() || time[0] == '#') continue;
    words >> control >> value >> extra;
    const std::string where = std::string(name) + ":" + std::to_string(number_) + ": ";
    Change change{};
    if (!number(time, change.time) || change.time < 0.0f) {
      error = where + "the time '" + time + "' is not a number of seconds, 0 or more";
      return false;
    }
    // Equal times pass and keep their file order. The driver relies on times that do not fall.
    if (change.time < last) {
      error = where + "the time " + time + " is before the line above";
      return false;
    }
    last = change.time;
    const ControlName* found = nullptr;
    for (const ControlName& c : kControls)
      if (control == c.name) found = &c;
    if (!found) {
      error = where + (control.empty() ? std::string("no control") : "unknown control '" + control + "'") +
              " (throttle, brake, steer, handbrake, gear, mode)";
      return false;
    }
    change.control = found->control;
    if (!extra.empty()) {
      error = where + "more than one value after '" + control + "'";
      return false;
    }
    bool good;
    const char* expected;
    switch (change.control) {
      case kMode:
        good = value == "auto" || value == "manual";
        change.value = value == "auto" ? 1.0f : 0.0f;
        expected = "auto or manual";
        break;
      case kGear:
        // A whole number equals its floor: 2 passes, 2.5 has floor 2 and fails. The bounds also
        // keep the driver's later cast to an integer in range.
        good = number(value, change.value) && change.value == std::floor(change.value) && change.value >= -1.0f &&
               change.value <= 99.0f;
        expected = "a whole gear from -1";
        break;
      case kSteer:
        good = number(value, change.value) && change.value >= -1.0f && change.value <= 1.0f;
        expected = "a number from -1 to 1";
        break;
      default:
        // Throttle, brake and handbrake share this range.
        good = number(value, change.value) && change.value >= 0.0f && change.value <= 1.0f;
        expected = "a number from 0 to 1";
        break;
    }
    if (!good) {
      error = where + "the " + control + " value '" + value + "' is not " + expected;
      return false;
    }
    changes.push_back(change);
  }
  return true;
}
