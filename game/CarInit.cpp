#include "game/Car.h"

Car* Car::carsByController[kControllers] = {};
rt::vector<Line*> Car::resetLines;
Driving::RacingLineData* Car::raceLine = nullptr;
float Car::lapLength = 0.0f;
rt::vector<Bookmark> Car::bookmarks;
rt::vector<rt::string> Car::bookmarkNames;
int32_t Car::numCheckpoints = -1;
bool Car::reverseTrack = false;
