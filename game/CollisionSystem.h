// The race world's physics driver: the registries of movable bodies and one
// physics step for all of them in a fixed order. All its state is global.
#pragma once

#include "game/Contact.h"
#include "game/MovableBody.h"
#include "lib/util/Containers.h"

namespace CollisionSystem {

// The radius round a human-driven car within which disturbed props stay.
constexpr float kKeepDistance = 100.0f;
// Consecutive settled steps after which a body sleeps on any pose.
constexpr int kSettleStepsToSleep = 21;
// A box axis this close to vertical lies flat on a face.
constexpr float kFlatAxis = 0.999f;

// Mode 2 clears the broad phase, resets every body and empties the disturbed
// list and the contacts; other modes only reset the bodies.
void reset(int mode);
void addBody(MovableBody* body);
void removeBody(MovableBody* body);
bool hasBody(MovableBody* body);
bool isMoving(MovableBody* body);
void addMoving(MovableBody* body);
void removeMoving(MovableBody* body);
// A clutter body to the end of the disturbed list.
void markDisturbed(MovableBody* body);
// Disturbed props farther than kKeepDistance from every human-driven car are
// hidden and put to sleep.
void sleepDistantBodies();
void step();
void updateGeometry();

// The sleeping test of a moving body after its post-step.
void testSleep(MovableBody* body);

const rt::vector<MovableBody*>& bodies();
const rt::vector<MovableBody*>& animatedBodies();
const rt::vector<MovableBody*>& movingBodies();
const rt::vector<MovableBody*>& disturbedBodies();
ContactList& contacts();
const ContactList& frameContacts();

// The body out of every registry and list (a body being destroyed).
void forget(MovableBody* body);

// Every container emptied and the broad phase cleared: a new race world.
void clearAll();

}  // namespace CollisionSystem
