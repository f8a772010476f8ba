/*
 * Gives a computer driver its view of the race by reading the car at each call. Only the list of
 * other cars is a snapshot: gatherOthers rebuilds it, and otherCarCount and otherCar serve it
 * until the next rebuild. updateHandicap is about the whole field and hands the drivers' views to
 * Driver in standings order.
 */
#include "game/CarDriverLink.h"

#include "game/Car.h"
#include "game/CarConfig.h"
#include "lib/driving/Driver.h"

CarSim* CarDriverLink::driverSim() { return car_.carSim; }
const char* CarDriverLink::carName() const { return car_.config->getName().c_str(); }
int CarDriverLink::gridPosition() const { return car_.config->gridPosition; }
const LinePosition& CarDriverLink::racePosition() const { return car_.racePosition; }
float CarDriverLink::lateralOffset() const { return car_.lateralOffset; }
bool CarDriverLink::onShortcut() const { return car_.onShortcut; }
float CarDriverLink::raceDistance() const { return car_.raceDistance; }
// The standings count from 0; no place yet reads as last.
int CarDriverLink::place() const {
  // A stored 0 returns 1; with eight cars, a stored -1 returns 8.
  return car_.place >= 0 ? car_.place + 1 : static_cast<int>(Car::cars().size());
}
bool CarDriverLink::humanAtStart() const { return car_.humanAtStart; }
void CarDriverLink::resetCar(int mode) { car_.reset(mode); }
float CarDriverLink::lapDistance() const { return car_.lapDistance; }
float CarDriverLink::lateralSpeed() const { return car_.lateralSpeed; }
int CarDriverLink::otherCarCount() const { return static_cast<int>(others_.size()); }
// The index must be from 0 to otherCarCount() - 1.
DriverCar* CarDriverLink::otherCar(int i) const { return others_[static_cast<std::size_t>(i)]; }

void CarDriverLink::gatherOthers() {
  others_.clear();
  for (Car* c : Car::cars())
    if (c != &car_ && c->driverLink && c->isActive()) others_.push_back(c->driverLink);
}

void CarDriverLink::updateHandicap() {
  // Static so that its storage is reused from call to call.
  static rt::vector<DriverCar*> order;
  order.clear();
  for (Car* c : Car::standings())
    if (c->driverLink) order.push_back(c->driverLink);
  Driver::updateHandicap(order);
}
