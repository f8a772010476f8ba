// The debug menu's label functions: a positive press performs the entry's
// action, and every call answers the label for the state after it. Labels
// are constant texts or buffers of this file that the entries point into.
#include <cstdio>

#include "console/gs/Libgraph.h"
#include "lib/Lumo/CoplanarSimplePainter.h"
#include "lib/Lumo/DrawTriMesh.h"
#include "lib/Lumo/DynamicReflectLitPainter.h"
#include "lib/Lumo/Material.h"
#include "lib/Lumo/RawPainter.h"
#include "lib/Lumo/ReflectLitPainter.h"
#include "lib/Lumo/ReflectPainter.h"
#include "lib/Lumo/RenderState.h"
#include "lib/Lumo/Texture.h"
#include "lib/Lumo/Window.h"
#include "lib/scene/Billboard.h"
#include "lib/scene/DistanceSwitch.h"
#include "lib/scene/GridCell.h"
#include "lib/scene/Movable.h"
#include "lib/scene/VisibilityLists.h"
#include "lib/scene/World.h"
#include "lib/viewer/Viewer.h"

namespace {

// A two-state entry: a press flips the switch; the first text shows while
// it is set.
const char* flip(int press, int32_t& on, const char* set, const char* clear) {
  // Only a positive press changes the switch, and any non-zero value counts as on. With on at 1, a
  // press of 1 stores 0 and answers the clear text, which names what the next press will do; -1
  // answers the set text and changes nothing.
  if (press > 0) on = on ? 0 : 1;
  return on ? set : clear;
}

// A stepping pair's two labels, in buffers both entries point at.
struct StepLabels {
  char down[256];
  char up[256];
};

// A press of 1 lowers the value, any other positive press raises it, and a negative one only picks
// the label. Both buffers are rewritten on each call, so the partner entry shows the new number
// too: with K at 5, a press of 2 stores 6, writes "decreaseK(6)" and "increaseK(6)" and answers
// the second.
template <class T>
const char* step(int press, T& value, StepLabels& labels, const char* downFormat, const char* upFormat) {
  if (press > 0) value = static_cast<T>(press == 1 ? value - 1 : value + 1);
  std::snprintf(labels.down, sizeof labels.down, downFormat, static_cast<int>(value));
  std::snprintf(labels.up, sizeof labels.up, upFormat, static_cast<int>(value));
  const int which = press < 0 ? -press : press;
  return which == 1 ? labels.down : labels.up;
}

// Each stepped value needs a pair of its own, since a shared one would show the last value stepped
// in every entry.
StepLabels lodKLabels, lodLLabels, shininessLabels;

// "Hide Layer 4 Transparents": the longest label and its zero.
constexpr int kLayerLabelSize = 32;
// One buffer for each of the ten entries, as their labels have to exist side by side. The longest
// text has 25 characters, so with its zero it takes 26 of the 32 bytes.
char layerLabels[10][kLayerLabelSize];

}  // namespace

// This chooses a mode instead of flipping one, so the label names the mode itself and doesn't
// change with the state. An unknown value returns before drawMode is touched. The whole value is
// replaced, so choosing 1, 2 or 3 also clears the collision bits that 51, 83 and 115 set.
// beginPass() reads the result at the next pass.
const char* Viewer::drawModeLabel(int press) {
  const int mode = press < 0 ? -press : press;
  const char* label;
  switch (mode) {
    case 0: label = "Zero"; break;
    case NORMAL: label = "Normal"; break;
    case WIREFRAME: label = "Wireframe"; break;
    case COLOR_POLYS: label = "Polys"; break;
    case 51: label = "Drivable Geometry"; break;
    case 83: label = "Collidable Geometry"; break;
    case 115: label = "All Collision Geometry"; break;
    default: return "0????";
  }
  if (press > 0) drawMode = press;
  return label;
}

const char* Viewer::mainTextLabel(int press) { return flip(press, drawMainText, "Hide Main Text", "Show Main Text"); }
const char* Viewer::linesLabel(int press) { return flip(press, showLines, "Lines OFF", "Lines ON"); }
const char* Viewer::shadowsLabel(int press) {
  return flip(press, Sceno::shadowsEnabled, "Disable Shadows", "Enable Shadows");
}
const char* Viewer::headlightsLabel(int press) {
  return flip(press, Sceno::headlightsEnabled, "Disable Headlights", "Enable Headlights");
}
// The flag belongs to Texture and not to this viewer, so the switch works on all texturing at
// once.
const char* Viewer::texturesLabel(int press) {
  return flip(press, Texture::texturingEnabled, "Textures OFF", "Textures ON");
}

// The two flags have opposite senses, so hideMovables takes the value showMovables has before the
// flip. With movables shown, a press copies 1 into hideMovables and then turns showMovables to 0.
// Copying after the flip would invert the result.
const char* Viewer::movablesLabel(int press) {
  if (press > 0) Sceno::GridCell::hideMovables = showMovables;
  return flip(press, showMovables, "Hide Movables", "Show Movables");
}

// Here both flags mean hidden, so the copy has to come after the flip, the reverse of
// movablesLabel(). A press with the flag at 0 makes it 1 and then hands on the 1.
const char* Viewer::staticInstancesLabel(int press) {
  const char* label = flip(press, hideStaticInstances, "Show Static Instances", "Hide Static Instances");
  if (press > 0) Sceno::GridCell::staticInstancesHidden = hideStaticInstances;
  return label;
}

// The text comes from the painter, so it is asked for after the flag has changed.
const char* Viewer::coplanarsLabel(int press) {
  if (press > 0) CoplanarSimplePainter::hidden = CoplanarSimplePainter::hidden ? 0 : 1;
  return CoplanarSimplePainter::hideMenuText();
}
const char* Viewer::solidsLabel(int press) {
  return flip(press, DrawTriMesh::hideSolids, "Show Solids", "Hide Solids");
}
const char* Viewer::transparentsLabel(int press) {
  return flip(press, DrawTriMesh::hideTransparents, "Show Transparents", "Hide Transparents");
}
const char* Viewer::billboardsLabel(int press) {
  return flip(press, Sceno::Billboard::billboardsHidden, "Show Billboards", "Hide Billboards");
}
const char* Viewer::skyLabel(int press) { return flip(press, hideSky, "Show Sky", "Hide Sky"); }
const char* Viewer::spritesLabel(int press) { return flip(press, hideSprites, "Show Sprites", "Hide Sprites"); }
const char* Viewer::clearLabel(int press) {
  return flip(press, clearFrameBuffer, "Do Not Clear Frame Buffer", "Clear Frame Buffer");
}
// drawAll set means that culling is off, which is why the set text offers to enable it.
// beginPass() copies the flag into the render state, so a press takes effect from the next pass.
const char* Viewer::cullingLabel(int press) { return flip(press, drawAll, "Enable Culling", "Draw All"); }

// An action and not a switch: the label is constant, and a negative press leaves texture memory
// alone.
const char* Viewer::resetTextureMemoryLabel(int press) {
  if (press > 0) Texture::resetTextureMemory(*renderState);
  return "Reset Texture Memory";
}

const char* Viewer::lodLabel(int press) { return flip(press, enableLOD, "Disable LOD", "Enable LOD"); }

// The size of press selects the switch and its sign says whether to flip it. A number without a
// case, such as 5, changes nothing and answers the placeholder.
const char* Viewer::reflectLitLabel(int press) {
  switch (press < 0 ? -press : press) {
    case 1:
      return flip(press, ReflectLitPainter::hidden, "Show ReflectLitPainter", "Hide ReflectLitPainter");
    case 2:
      // One entry drives two painters. Each flag is inverted from its own value and the label
      // follows ReflectLitPainter's, so the two must start out equal to stay in step. The building
      // pass below works the same way.
      if (press > 0) RawPainter::reflectionPassHidden = RawPainter::reflectionPassHidden ? 0 : 1;
      return flip(press, ReflectLitPainter::reflectionPassHidden, "Show Reflection Pass (RLP & RawP)",
                  "Hide Reflection Pass (RLP & RawP)");
    case 3:
      if (press > 0) RawPainter::buildingReflectionPassHidden = RawPainter::buildingReflectionPassHidden ? 0 : 1;
      return flip(press, ReflectLitPainter::buildingReflectionPassHidden,
                  "Show Building Reflection Pass (RLP & RawP)", "Hide Building Reflection Pass (RLP & RawP)");
    case 4:
      return flip(press, ReflectLitPainter::solidPassHidden, "Show Solid Pass (RLP)", "Hide Solid Pass (RLP)");
    case 6:
      return flip(press, RawPainter::specularPassHidden, "Show Specular Pass (RawP)", "Hide Specular Pass (RawP)");
    default:
      return "?????";
  }
}

const char* Viewer::reflectPainterLabel(int press) {
  if (press > 0) ReflectPainter::reflectPainterHidden = ReflectPainter::reflectPainterHidden ? 0 : 1;
  return ReflectPainter::hideMenuText();
}

const char* Viewer::reflectPainterPassLabel(int press) {
  if (press > 0) ReflectPainter::reflectPainterPassHidden = ReflectPainter::reflectPainterPassHidden ? 0 : 1;
  return ReflectPainter::hidePassMenuText();
}

const char* Viewer::dynamicReflectionLabel(int press) {
  switch (press < 0 ? -press : press) {
    case 1:
      // The viewer's own flag: run() tests it to decide whether the pre-render passes are made at
      // all. The other cases switch flags of the painter.
      return flip(press, dynamicReflectionDraw, "Disable Dynamic Reflection Draw", "Enable Dynamic Reflection Draw");
    case 2:
      if (press > 0)
        DynamicReflectLitPainter::dynamicReflectionPassOn = DynamicReflectLitPainter::dynamicReflectionPassOn ? 0 : 1;
      return DynamicReflectLitPainter::reflectionMenuText();
    case 3:
      return flip(press, DynamicReflectLitPainter::dynamicSolidPassOn, "Disable Solid Pass", "Enable Solid Pass");
    case 4:
      return flip(press, DynamicReflectLitPainter::dynamicDamagePassOn, "Disable Damage Pass",
                  "Enable Reflection Damage");
    default:
      return "?????";
  }
}

const char* Viewer::layerLabel(int press) {
  // Even indexes are solids and odd ones transparents, two for each layer. A press of 8 gives
  // index 7, so 7 / 2 is layer 3 and 7 % 2 picks its transparents. The range test guards both
  // ten-element arrays.
  const int i = (press < 0 ? -press : press) - 1;
  if (i < 0 || i >= 10) return "UNKNOWN LAYER ????";
  if (press > 0) layerSwitches[i] = layerSwitches[i] ? 0 : 1;
  std::snprintf(layerLabels[i], kLayerLabelSize, "%s Layer %d %s", layerSwitches[i] ? "Hide" : "Show", i / 2,
                i % 2 ? "Transparents" : "Solids");
  return layerLabels[i];
}

const char* Viewer::visibilityLabel(int press) {
  Sceno::World* world = Sceno::World::getWorld();
  switch (press < 0 ? -press : press) {
    case 1: {
      const char* label = flip(press, visListsEnabled, "Disable VisLists", "Enable VisLists");
      // Copied on label calls too, so merely building the menu already brings the current world
      // into line with the viewer's switch.
      if (world) world->useVisibilityLists = visListsEnabled;
      return label;
    }
    case 2: {
      // Without a world there is nothing to switch.
      if (!world) return "HiRes VisLists (no world)";
      // No flag is stored for this choice: it is read from the type of the lists the world has
      // now. Null lists give a null cast and count as not HiRes.
      int32_t hiRes = dynamic_cast<Sceno::VisibilityListsHiRes*>(world->visibilityLists) ? 1 : 0;
      const char* label = flip(press, hiRes, "Enable HiRes VisLists", "Disable HiRes VisLists");
      // A press flips only the local copy, and this call has the world set up lists of the chosen
      // kind. A null path is passed when buildVisibilityLists is set.
      if (press > 0) world->initVisibilityLists(buildVisibilityLists ? nullptr : visibilityListsPath, hiRes != 0);
      return label;
    }
    case 3:
      return flip(press, Sceno::GridCell::showCellTopGeos, "Hide Cell Top Geos", "Show Cell Top Geos");
    case 4:
      return flip(press, Sceno::GridCell::showCellBottomGeos, "Hide Cell Bottom Geos", "Show Cell Bottom Geos");
    case 5:
      return flip(press, Sceno::GridCell::ignoreTopDrawFlag, "Enable Top Cell Test", "Disable Top Cell Test");
    default:
      return "?????";
  }
}

// K and L wrap at their 16 bits: nothing clamps them.
const char* Viewer::lodKLabel(int press) {
  return step(press, Texture::globalLodK, lodKLabels, "decreaseK(%d)", "increaseK(%d)");
}
const char* Viewer::lodLLabel(int press) {
  return step(press, Texture::globalLodL, lodLLabels, "decreaseL(%d)", "increaseL(%d)");
}
const char* Viewer::triMeshKLabel(int press) {
  return flip(press, DrawTriMesh::useMeshLodK, "Disable TriMesh K", "Use TriMesh K");
}
const char* Viewer::privateLodLKLabel(int press) {
  return flip(press, Texture::forceGlobalLodK, "Use Private L,K", "Force Global L,K");
}

const char* Viewer::screenResolutionLabel(int press) {
  static const char* const labels[] = {"No Antialiasing", "Two Circuits", "2x2 Oversampling", "4x4 Oversampling"};
  const int arg = press < 0 ? -press : press;
  if (arg < 1 || arg > 4) return "?????";
  if (press > 0) {
    // The old mode is kept because leaving mode 1 needs the same work as entering it. Going from 0
    // to 2 only stores the number, while 0 to 1 or 1 to 3 sets up the window again.
    const int32_t old = screenMode;
    screenMode = arg - 1;
    window = &Lumo::Window::instance();
    window->setFrameMode(screenMode == 1 ? 1 : 0);
    // The display buffers move.
    if (screenMode == 1 || old == 1) {
      // Waits for drawing under way to finish before the buffers are set up again. Texture memory
      // is reset last, because the GS keeps frame buffers and textures in the same memory.
      sceGsSyncPath(0, 0);
      window->init(0);
      Texture::resetTextureMemory(*renderState);
    }
  }
  return labels[arg - 1];
}

const char* Viewer::shininessLabel(int press) {
  return step(press, Material::globalShininess, shininessLabels, "decrease Shininess(%d)", "increase Shininess(%d)");
}
const char* Viewer::globalShininessLabel(int press) {
  return flip(press, Material::useGlobalShininess, "Use Private Shininess", "Use Global Shininess");
}

const char* Viewer::viewLabel(int press) {
  Sceno::World* world = Sceno::World::getWorld();
  const char* label;
  switch (press < 0 ? -press : press) {
    case 1:
      label = flip(press, topView, "Normal View", "Top View");
      break;
    case 2: {
      // The camera holds this state, so it is copied into an int32_t for flip() and written back.
      // On a label call the same value goes back.
      int32_t centred = topCamera.isCentred();
      label = flip(press, centred, "Uncenter Top View", "Center Top View");
      topCamera.setCentred(centred);
      break;
    }
    case 3: {
      // Without a world the entry reads as off, and a press has nowhere to store its result.
      int32_t shown = world ? world->showCellStats : 0;
      label = flip(press, shown, "Hide Cell Stats", "Show Cell Stats");
      if (world) world->showCellStats = shown;
      break;
    }
    default:
      label = "????????????";
  }
  // Label calls end here. What follows runs after a press on any of the view entries, not only the
  // top view one.
  if (press <= 0) return label;
  clearFrameBuffer = 1;
  if (topView) {
    // -1 in both fields means that nothing is saved yet. The test keeps a second press in top view
    // from saving the pushed-out fog as the normal one: with fog at 50 and 400, Top View saves
    // them and sets 10000, Center Top View leaves the saved pair alone, and Normal View brings 50
    // and 400 back.
    if (savedFogNear == -1.0f && savedFogFar == -1.0f) {
      savedFogNear = fogNear;
      savedFogFar = fogFar;
    }
    // beginPass() hands both distances to the render state, so the change shows from the next
    // pass.
    fogNear = fogFar = 10000.0f;
  } else if (savedFogNear != -1.0f || savedFogFar != -1.0f) {
    fogNear = savedFogNear;
    fogFar = savedFogFar;
  }
  return label;
}

const char* Viewer::superLODLabel(int press) {
  return flip(press, Sceno::DistanceSwitch::superLODDisabled, "enable Super LOD", "Disable Super LOD");
}

// frameStatistics() reads this flag just before a frame's packet is sent, so the bars appear or
// vanish without any further set-up.
const char* Viewer::barsLabel(int press) { return flip(press, drawPerformaceBars, "Disable Bars", "Enable Bars"); }
const char* Viewer::gfxStatsLabel(int press) {
  return flip(press, drawGfxStats, "Hide Graphics Statistics", "Show Graphics Statistics");
}
const char* Viewer::appStatsLabel(int press) {
  return flip(press, drawAppStats, "Hide Game Statistics", "Show Game Statistics");
}

const char* Viewer::particleStatsLabel(int press) {
  // Cycles through 0, 1, 2 and back to 0. The label names the step the next press takes, so state
  // 0 offers to show the statistics and state 2 to hide them.
  if (press > 0) drawParticleStats = (drawParticleStats + 1) % 3;
  switch (drawParticleStats) {
    case 0: return "Show Particle Statistics";
    case 1: return "Show All Particle Statistics";
    default: return "Hide Particle Statistics";
  }
}

const char* Viewer::tachDebugLabel(int press) {
  return flip(press, drawTachDebug, "Hide Tach Debugging", "Show Tach Debugging");
}
const char* Viewer::cameraStatsLabel(int press) {
  return flip(press, drawCameraStats, "Hide Camera Statistics", "Show Camera Statistics");
}
const char* Viewer::resetLineStatsLabel(int press) {
  return flip(press, drawResetLineStats, "Hide Reset Line Statistics", "Show Reset Line Statistics");
}
const char* Viewer::racingLineDebugLabel(int press) {
  return flip(press, drawRacingLineDebug, "Hide Racing Line Debugging", "Show Racing Line Debugging");
}
const char* Viewer::directorDebugLabel(int press) {
  return flip(press, drawDirectorDebug, "Disable Director Preview", "Enable Director Preview");
}
const char* Viewer::rankDebugLabel(int press) {
  return flip(press, drawRankDebug, "Hide Rank Debugging", "Show Rank Debugging");
}

const char* Viewer::timeVU1Label(int press) {
  // Only leaves a request: nothing is measured during the call, and pressing again while it is
  // still set changes nothing.
  if (press > 0) timeVU1Request = 1;
  return "Time VU1";
}

// Copied into the render state by beginPass(), so it also takes effect at the next pass.
const char* Viewer::normalsLabel(int press) { return flip(press, showNormals, "Hide Normals", "Show Normals"); }

const char* Viewer::exclusionsLabel(int press) {
  const char* label = flip(press, highlightExclusions, "Hide Exclusions", "Highlight Exclusions");
  // The world keeps its own copy, updated only on a press. Without a world the viewer's flag still
  // changes and the label follows it.
  if (press > 0)
    if (Sceno::World* world = Sceno::World::getWorld()) world->highlightExclusions = highlightExclusions;
  return label;
}

const char* Viewer::saveVisibilityListsLabel(int) { return "Save Visibility Lists"; }
