/*
 * Keeps one shared record of raw and mapped values per port and answers queries from it. updateAll
 * walks the update list, which holds the owner of each port; for each it saves the last mapped
 * values, reads the hardware and works out the new ones from the owner's mapping. Other devices on
 * the port therefore read values made by the owner's mapping, and one of them takes over its place
 * in the list when it is destroyed.
 */
#include "lib/input/UI.h"

#include "lib/util/ErrorStream.h"

namespace {

UI* updateList = nullptr;
UI* registeredList = nullptr;
bool comboReported = false;

void unlink(UI*& head, UI* device, UI* UI::*next) {
  for (UI** link = &head; *link; link = &((*link)->*next))
    if (*link == device) {
      *link = device->*next;
      return;
    }
}

// The raw value of one entry: a button, or one half of an axis.
float entryValue(const ControlEntry& e, const PortState& s) {
  if (e.button != 255) return s.buttons[e.button] ? 1.0f : 0.0f;
  if (e.axis >= PortState::kAxes) return 0.0f;
  float v = s.axes[e.axis];
  // For an even axis the flag picks the half by its sign; for an odd one the sense is reversed:
  // flag 1 on axis 12 reads positive values, on axis 13 negative ones.
  if (e.positive == int32_t(e.axis & 1)) return v < 0.0f ? -v : 0.0f;
  return v > 0.0f ? v : 0.0f;
}

}  // namespace

UI::UI() : mapping_(new ControlMapping) {}

UI::~UI() {
  delete mapping_;
  if (!portState_) return;
  // A device that goes leaves no dangling pointer behind: the port passes to
  // another device on it, and the last one releases the state.
  unlink(registeredList, this, &UI::nextRegistered_);
  PortState* state = portState_;
  --state->users;
  if (state->owner == this) {
    UI* heir = nullptr;
    for (UI* d = registeredList; d && !heir; d = d->nextRegistered_)
      if (d->portState_ == state) heir = d;
    // The heir is not in the update list yet, so it can take over this device's link and its place
    // in the order.
    for (UI** link = &updateList; *link; link = &(*link)->nextDevice_)
      if (*link == this) {
        *link = heir ? heir : nextDevice_;
        if (heir) heir->nextDevice_ = nextDevice_;
        break;
      }
    state->owner = heir;
  }
  if (state->users <= 0) {
    for (PortState** link = classList_; link && *link; link = &(*link)->next)
      if (*link == state) {
        *link = state->next;
        break;
      }
    delete state;
  }
}

void UI::registerDevice(UI* device, PortState*& classList, int32_t port) {
  PortState* state = classList;
  while (state && state->port != port) state = state->next;
  device->classList_ = &classList;
  device->nextRegistered_ = registeredList;
  registeredList = device;
  if (state) {
    // The port state comes before connect, since the pad's connect reads its port number from
    // there.
    device->portState_ = state;
    ++state->users;
    device->connect(port);
  } else {
    state = new PortState;
    state->port = port;
    state->owner = device;
    device->portState_ = state;
    device->nextDevice_ = updateList;
    updateList = device;
    device->connect(port);
    state->next = classList;
    classList = state;
    state->users = 1;
  }
  copyMapping(*device->mapping_, padMapping);
}

void UI::updateAll() {
  for (UI* d = updateList; d; d = d->nextDevice_) {
    d->savePrevious();
    d->evaluateMapping();
  }
}

void UI::savePrevious() {
  for (int32_t f = 0; f < UI_MAPPED_FUNCTION_COUNT; ++f) portState_->previous[f] = portState_->current[f];
}

void UI::evaluateMapping() {
  PortState& s = *portState_;
  update(s.port);
  for (float& v : s.current) v = 0.0f;
  for (const auto& [function, m] : mapping_->functions()) {
    if (!inRange(function)) continue;
    if (m.mode == UI_MAP_COMBO && m.count > 0 && !comboReported) {
      comboReported = true;
      LOG_MESSAGE(LOG_WARNING, "UI_MAP_COMBO has no combination rule: function " << inputFunctionName(function)
                                   << " and every other function in that mode read 0");
    }
    // AND takes the smallest entry and so starts from 1, OR the largest and starts from 0: entries
    // 1.0 and 0.4 give 0.4 or 1.0. AND without entries stays 0 rather than reading as held.
    float result = (m.mode == UI_MAP_AND && m.count != 0) ? 1.0f : 0.0f;
    for (int32_t i = 0; i < m.count; ++i) {
      float e = entryValue(m.entries[i], s);
      if (m.mode == UI_MAP_AND)
        result = e < result ? e : result;
      else if (m.mode == UI_MAP_OR)
        result = e > result ? e : result;
    }
    s.current[function] = result;
  }
}

float UI::value(int32_t function) const { return inRange(function) ? portState_->current[function] : 0.0f; }

// The rest is stretched so the result starts from 0 at the edge: 0.6 with a dead zone of 0.2 gives
// 0.5.
float UI::valueWithDeadZone(int32_t function, float d) const {
  float v = value(function);
  if (v > d) return (v - d) / (1.0f - d);
  if (v < -d) return (v + d) / (1.0f - d);
  return 0.0f;
}

bool UI::isDown(int32_t function) const { return value(function) > 0.5f; }

// Looks for a crossing of the 0.5 threshold in either direction; going from 0.6 to 0.9 is no
// change.
bool UI::changed(int32_t function) const {
  if (!inRange(function)) return false;
  float before = portState_->previous[function], now = portState_->current[function];
  return (before <= 0.5f && now > 0.5f) || (before > 0.5f && now <= 0.5f);
}

bool UI::pressed(int32_t function) const { return isDown(function) && changed(function); }

float UI::acknowledge(int32_t function) {
  if (!inRange(function)) return 0.0f;
  // The record belongs to the port, so the press is used up for every device on it.
  portState_->previous[function] = portState_->current[function];
  return portState_->current[function];
}

float UI::delta(int32_t function) const {
  if (!inRange(function)) return 0.0f;
  return portState_->current[function] - portState_->previous[function];
}

uint32_t UI::buttonMask() const {
  uint32_t mask = 0;
  for (int32_t i = 0; i < 32; ++i)
    if (portState_->buttons[i]) mask |= uint32_t(1) << i;
  return mask;
}

std::ostream& operator<<(std::ostream& out, const UI& device) {
  const PortState* s = device.getPortState();
  out << "[ ";
  for (int32_t i = 0; i < 4; ++i) out << (i ? "," : "") << (s ? s->axes[i] : 0.0f);
  return out << "]";
}
