/*
 * Searches the director's lines for the one closest to the car, then passes that line and the
 * distance along it to the director, which places the camera.
 */
#include "tools/sceneview/DirectorFilm.h"

#include "game/Director.h"
#include "game/DirectorLine.h"
#include "game/MovableBody.h"
#include "lib/Lumo/Line.h"

namespace sceneview {

DirectorFrame filmWithDirector(Director& director, OrbitCamera& camera, MovableBody& car) {
  DirectorFrame frame;
  const Math::Vector3 at = car.getPosition();
  // With this start and a strict comparison, a search that gives kNotFound never wins, and of
  // equally near lines the first is kept.
  float nearest = Line::kNotFound;
  for (const DirectorLine* l : director.lines) {
    if (!l->line) continue;
    LinePosition pos;
    const float away = l->line->getNearestPoint(at, pos, 1);
    if (away < nearest) {
      nearest = away;
      frame.line = l->line;
      frame.distance = pos.distance > 0.0f ? pos.distance : 0.0f;
    }
  }
  if (!frame.line) return frame;
  frame.placed = director.evaluate(frame.line, camera, &car, nullptr, &frame.changed, frame.distance);
  frame.shot = director.currentShot();
  return frame;
}

}  // namespace sceneview
