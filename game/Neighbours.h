// The game module's names for the services of the libraries below it, where
// the landed library names them otherwise. Each line: the name the game
// module's code is described by, the landed name it uses, and the service it
// belongs to. Later parts of the module extend the table.
#pragma once

// Core services and platform layer
//   ErrorStream::showSourcePosition      ErrorStream::setLocationSwitch (lib/util/ErrorStream.h)
//   ErrorStream::verbosity (a global)    ErrorStream::setVerbosity / verbosity()
//   consoleStream                        ee::consoleOut() (console/ee/Console.h)
//   timeBase                             readTimeBase() / TimeBase::now() (lib/util/TimeBase.h)
//   IOP::setModuleSearchPaths            IOP::addModulePaths (lib/platform/Iop.h)
//   Psx2::IOPIO::initServer              Psx2::IO::resetIopFiles (request 1; lib/platform/IO.h)
//   Psx2::IOPIO::request(10), (9)        Psx2::IO::sendIopStartNotice, sendIopShutdownNotice,
//                                        over Psx2::IOPIO::serviceCall
//   Memory::poolSize (a global)          Memory::setPoolSize / poolSize() (lib/Lumo/Memory.h)
//   Memory::debugLevel                   not in lib/Lumo: MEMDEBUG's value is kept in
//                                        Launch::memoryDebugLevel until the pool reads one
//   Math::Matrix3::multiplyVector        Math::Matrix3::transformVector (lib/math/Matrix3.h)
//   Sound::Context::setEffect            Sound::Context::setFade (lib/sound/Context.h)
//   Sound::Context::update (frame, sim)  Sound::Context::update (frame time only)
//   Sound::setCrashProtection            Sound::Context::setMono: the same driver call 7 with
//                                        its flag as 0 or 1 (the driver stand-in calls it "mono")
//   Sound::masterVolume (a global)       Sound::setEffectsVolume / effectsVolume()
//   Sound::stereo (a global)             Sound::setStereo / stereo()
//   Psx2::Packet (kind, size, flag)      Psx2::Packet (qwords, channel, name)
//   the program's random generator       seedRandom / randomInt (lib/util/Random.h)
//
// Configuration language
//   Scope::lookupOrCreate (name, false)  Scope::findOrCreate (lib/config/Scope.h)
//   getopt, hasopt, setopt, unsetopt     registered with optionMap (lib/config/OptionFunctions.h)
//
// Object model and data files
//   dataTarget (a global set to 2)       none: the QZ reader reads the console target only
//
// Rendering core (the specifying library's names hold)
//   Lumo::Window::removeVsyncHandler     Lumo::Window::removeVblankHandler (lib/Lumo/Window.h)
//   LightGroup::alignSlots               LightGroup::sort
//   Line::evaluateCurve                  Line::getCurvature
//   Geometry::getLodCount                Geometry::getLastLod
//   Text2D (own stream, font, size)      Text2D (font name, size)
//
// Input and menus (the specifying library's names hold)
//   PSXPad::requestLargeMotor, requestSmallMotor   PSXPad::requestActuator1 / requestActuator2
//                                                  (with these two as inline aliases, lib/input/PSXPad.h)
//   PSXWheel::applyForces, PSXWheel::flush         the wheel slot's updateWheelForce /
//                                                  flushWheelEffects (lib/input/Wheel.h)
//
// Particle effects
//   Particle::System::allocateQuadBuffers          takes the block offered but places the
//                                                  buffers in an allocation of its own
//
// Vehicle physics (the landed names hold)
//   currentStep                          SimData::stepCounter (lib/carsim/SimData.h)
//   raceClock                            SimData::raceTime
//   simPhaseCount                        SimData::activeCarCount
//   the steps due in one physics call    SimData::stepsForCall
//   CarSim::finishInit                   CarSim::reset (lib/carsim/CarSim.h)
//   CarSim::shiftLogic                   CarSim::applyControls
//   CarSim::selectGear                   CarSim::requestGear
//
// Scene graph and race world
//   the first and second global          Sceno::Interpolator::evaluateFrameList /
//   interpolator lists                   evaluateStepList (lib/scene/Interpolator.h)
//   MovableBody::updateGridCell          MovableBody::updateBroadPhase (game/MovableBody.h)
//   Physics::reset(2)'s race-world part  PhysicsManager::fullReset: CollisionSystem::reset(2),
//                                        then the after-reset hook (AnimTriggers::resetAll)
//   Map::addCarDot                       MapDots::addCarDot (game/Physics.h), which the
//                                        mini-map implements
