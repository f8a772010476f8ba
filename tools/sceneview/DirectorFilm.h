// sceneview --director (with --test-cars N,follow and a director script):
// the replay camera's director films car 0 through the viewer's orbit
// camera. filmWithDirector is the frame's step for any car the viewer
// drives or replays.
#pragma once

class Director;
class Line;
class MovableBody;
class OrbitCamera;
class Shot;

namespace sceneview {

struct DirectorFrame {
  // A shot placed the camera this frame.
  int placed = 0;
  // The director cut to another shot or line.
  int changed = 0;
  // The director line's line nearest the car, and the car's distance along it.
  const Line* line = nullptr;
  float distance = 0.0f;
  const Shot* shot = nullptr;
};

// One frame: the car's nearest point on the lines the director films (the
// nearest line wins), its distance along that line (a negative one as 0),
// then the director's evaluation for the car alone. Without a line the
// camera stays where it is.
DirectorFrame filmWithDirector(Director& director, OrbitCamera& camera, MovableBody& car);

}  // namespace sceneview
