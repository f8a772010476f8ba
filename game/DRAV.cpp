#include "game/DRAV.h"

#include "lib/util/ErrorStream.h"

namespace {
DRAV* gameObject = nullptr;
}

DRAV* DRAV::instance() {
  if (!gameObject) gameObject = new DRAV();
  return gameObject;
}

DRAV* DRAV::current() { return gameObject; }

void DRAV::destroy() {
  delete gameObject;
  gameObject = nullptr;
}

int32_t DRAV::init() {
  LOG_MESSAGE(LOG_WARNING, "The game object is not built yet: " << dataFiles.size()
                                                                 << " data file(s) named, none loaded");
  return 1;
}

void DRAV::run() {
  LOG_MESSAGE(LOG_WARNING, "The game object is not built yet: no race is run; the race result keeps the set-up's "
                           "options and no times");
}
