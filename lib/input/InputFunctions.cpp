/*
 * Ties the input functions' numbers to their script names, in both directions, and publishes them
 * to scripts. One name table serves the two look-ups and the registration, so a name means the
 * same number in code and in scripts. Registration is hooked up during static initialisation; the
 * symbols themselves are added when the builder is called with a scope.
 */
#include "lib/input/InputFunctions.h"

#include <cstring>

#include "lib/config/Constant.h"
#include "lib/config/ExternalFunction.h"
#include "lib/config/Scope.h"
#include "lib/config/SymbolName.h"
#include "lib/config/ValueConversion.h"
#include "lib/input/MapControl.h"

namespace {

// The position is the function number: "UI_MAIN_START" is 0 and "UI_MAIN_UP" is 3. Keep the order
// in step with the UI_ constants. A surplus name fails to compile, but a forgotten one leaves a
// null at the end, which the strcmp in inputFunctionNumber cannot take.
constexpr const char* kFunctionNames[UI_MAPPED_FUNCTION_COUNT] = {
    "UI_MAIN_START",
    "UI_MAIN_SELECT",
    "UI_MAIN_CANCEL",
    "UI_MAIN_UP",
    "UI_MAIN_DOWN",
    "UI_MAIN_RIGHT",
    "UI_MAIN_LEFT",
    "UI_MAIN_ANALOG_RIGHT",
    "UI_MAIN_ANALOG_LEFT",
    "UI_MAIN_ANALOG_RIGHT_DA",
    "UI_MAIN_ANALOG_LEFT_DA",
    "UI_MAIN_ANALOG_UP",
    "UI_MAIN_ANALOG_DOWN",
    "UI_SEC_ANALOG_LEFT",
    "UI_SEC_ANALOG_RIGHT",
    "UI_SEC_ANALOG_LEFT_DA",
    "UI_SEC_ANALOG_RIGHT_DA",
    "UI_SEC_ANALOG_UP",
    "UI_SEC_ANALOG_DOWN",
    "UI_SOFT_RESET",
    "UI_GAME_MENU_UP",
    "UI_GAME_MENU_DOWN",
    "UI_GAME_MENU_SELECT",
    "UI_GAME_MENU_RETURN",
    "UI_CAR_SHIFT_UP",
    "UI_CAR_SHIFT_DOWN",
    "UI_CAR_BIG_RESET",
    "UI_CAR_REVERSE_RESET",
    "UI_CAR_NEXT_BOOKMARK_RESET",
    "UI_CAR_PREV_BOOKMARK_RESET",
    "UI_CAR_RESET",
    "UI_CAR_HANDBRAKE",
    "UI_CAR_THROTTLE",
    "UI_CAR_BRAKES",
    "UI_CAR_STEERING_STICK_LEFT",
    "UI_CAR_STEERING_STICK_RIGHT",
    "UI_CAR_STEERING_WHEEL_LEFT",
    "UI_CAR_STEERING_WHEEL_RIGHT",
    "UI_CAR_STEERING_BUTTON_LEFT",
    "UI_CAR_STEERING_BUTTON_RIGHT",
    "UI_CAR_WHEEL_THROTTLE",
    "UI_CAR_WHEEL_BRAKES",
    "UI_CAMERA_YAW",
    "UI_CAMERA_PAN",
    "UI_CAMERA_ZOOM",
    "UI_CAMERA_FOV",
    "UI_TOP_CAMERA_ZOOM",
    "UI_TOP_CAMERA_PAN",
    "UI_TOP_CAMERA_ROTATE",
    "UI_VIEWER_SCREENSHOT",
    "UI_VIEWER_RESETSCREEN",
    "UI_DRAV_EXIT",
    "UI_PLAYER_SELECT_HUD",
    "UI_PLAYER_LOOKBACK",
    "UI_KVL_BUTTON_START",
    "UI_KVL_BUTTON_SELECT",
    "UI_KVL_BUTTON_CANCEL",
    "UI_KVL_BUTTON_CHOOSE",
    "UI_KVL_BUTTON_UP",
    "UI_KVL_BUTTON_LEFT",
    "UI_KVL_BUTTON_DOWN",
    "UI_KVL_BUTTON_RIGHT",
    "UI_KVL_BUTTON_UP_DA",
    "UI_KVL_BUTTON_LEFT_DA",
    "UI_KVL_BUTTON_DOWN_DA",
    "UI_KVL_BUTTON_RIGHT_DA",
    "UI_KVL_BUTTON_L1",
    "UI_KVL_BUTTON_R1",
    "UI_KVL_BUTTON_END_CREDITS",
    "UI_KVL_BUTTON_ALT_CREDITS",
    "UI_SOUNDEDIT_UP",
    "UI_SOUNDEDIT_DOWN",
    "UI_SOUNDEDIT_FREQSCALE",
    "UI_SOUNDEDIT_PREVSOUND",
    "UI_SOUNDEDIT_NEXTSOUND",
    "UI_SOUNDEDIT_XSPEED",
    "UI_SOUNDEDIT_YSPEED",
    "UI_SOUNDEDIT_PLAY",
    "UI_SOUNDEDIT_UNDO",
    "UI_DP_PREV_SHOT",
    "UI_DP_NEXT_SHOT",
    "UI_REPLAY_NEXT_CAR",
    "UI_REPLAY_PREV_CAR",
    "UI_CHANGE_CAMERA",
    "UI_DEBUG_PICKCAMERA",
    "UI_DEBUG_PAUSE",
    "UI_DEBUG_QEV",
};

struct NamedValue {
  const char* name;
  int32_t value;
};

// Constants that are not function numbers, so inputFunctionNumber returns -1 for them, even for
// "UI_MAPPED_FUNCTION_COUNT".
constexpr NamedValue kOtherConstants[] = {
    {"UI_MAP_AND", UI_MAP_AND},         {"UI_MAP_OR", UI_MAP_OR},
    {"UI_MAP_COMBO", UI_MAP_COMBO},     {"UI_ANALOGMAP", UI_ANALOGMAP},
    {"UI_BUTTONMAP", UI_BUTTONMAP},     {"UI_JOYSTICKMAP", UI_JOYSTICKMAP},
    {"UI_KEYMAP", UI_KEYMAP},           {"UI_PSXPADMAP", UI_PSXPADMAP},
    {"UI_MOUSEMAP", UI_MOUSEMAP},       {"UI_PSX0MAP", UI_PSX0MAP},
    {"UI_PSX1MAP", UI_PSX1MAP},         {"UI_PSX2MAP", UI_PSX2MAP},
    {"UI_PSX3MAP", UI_PSX3MAP},         {"UI_MAPPED_FUNCTION_COUNT", UI_MAPPED_FUNCTION_COUNT},
};

void addConstant(Scope* scope, const char* name, int32_t value) {
  scope->add(new Constant(SymbolName(name), makeIntValue(value)));
}

// The variable exists only for its initialiser, which hands the builder over at program start; the
// comma expression supplies the value to store.
[[maybe_unused]] const bool kRegistered = (addGlobalScopeBuilder(registerInputScriptSymbols), true);

}  // namespace

const char* inputFunctionName(int32_t f) {
  // The count itself is already out of range; callers must expect null for such numbers.
  if (f < 0 || f >= UI_MAPPED_FUNCTION_COUNT) return nullptr;
  return kFunctionNames[f];
}

int32_t inputFunctionNumber(const char* name) {
  // A linear search for the exact, case-sensitive name, which must not be null.
  for (int32_t f = 0; f < UI_MAPPED_FUNCTION_COUNT; ++f)
    if (std::strcmp(kFunctionNames[f], name) == 0) return f;
  return -1;
}

void registerInputScriptSymbols(Scope* scope) {
  for (const NamedValue& c : kOtherConstants) addConstant(scope, c.name, c.value);
  // The table index becomes the constant's value, so scripts and inputFunctionNumber agree on each
  // name.
  for (int32_t f = 0; f < UI_MAPPED_FUNCTION_COUNT; ++f) addConstant(scope, kFunctionNames[f], f);
  scope->add(new ExternalFunction(SymbolName("mapControl"), mapControl));
}
