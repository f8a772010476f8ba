// The host of the scene graph until the game module and the viewer exist: the
// game's set-up and frame order as named steps, in their order. Steps whose
// subsystems are not built yet do nothing; the others run the scene graph as
// the game will.
#pragma once

#include <memory>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "game/LightGroupDef.h"
#include "lib/Lumo/Array.h"
#include "lib/Lumo/LightGroup.h"
#include "lib/Lumo/Text2D.h"
#include "lib/input/PSXPad.h"
#include "lib/math/Vector3.h"
#include "lib/scene/LensGlare.h"
#include "lib/scene/Lightning.h"
#include "lib/sound/Source.h"
#include "tools/sceneview/LineFlight.h"
#include "tools/sceneview/SceneParticles.h"

class Camera;
class FastMatcher;
class ImageTexture;
class Line;
class DynamicReflectLitPainter;
class Texture;
class Viewer;
namespace Lumo {
class RenderState;
}
namespace Sceno {
class Movable;
class World;
}

namespace sceneview {

class SceneHost {
 public:
  struct Settings {
    float gridCellTopHeight = -1.0f;
    bool forceGridCellTopCalc = false;
    // The physics mode snaps the lines onto the road and registers them in
    // the grid cells, as the game object's set-up does.
    bool physicsMode = true;
    // Checkpoint triggers are "<base><n>@<k>", n in lap order, when the game
    // object's script lists none.
    std::string checkpointBase = "cp";
    // The player whose rain the script may define ("Rain_<player>").
    std::string player = "player1";
    // The viewer's visibilityListsPath and hiResVisList; an empty path gives
    // empty lists.
    std::string visibilityListsPath;
    bool hiResVisList = false;
    // The "LightGroupDef" objects whose triggers switch bodies into their
    // groups, before those the game key triggerLightGroupNames names; when
    // neither names one, every "LightGroupDef" object of the scripts.
    std::vector<std::string> triggerLightGroupNames;
    // The viewer's number of views (the lens glare keeps a read per view).
    int views = 1;
    // The game's storm keys: a lightning made at set-up, whose start plays
    // the sound when one is named.
    bool enableLightning = false;
    std::string lightningSoundFilename;
    int lightningSoundPriority = 0;
  };

  explicit SceneHost(Settings s) : settings_(std::move(s)) {}
  // The boxes go back to the software transform.
  ~SceneHost();
  SceneHost(const SceneHost&) = delete;
  SceneHost& operator=(const SceneHost&) = delete;

  // Set-up, in the game's order. The files are loaded by the caller between
  // beginSetUp and finishSetUp.
  void beginSetUp();
  void finishSetUp();

  // One frame, in the game's order: input, the physics step (whose queries
  // fire the triggers), particles, the cameras (the last frame's time on);
  // the pre-render passes and the views are drawn by the caller.
  void frame();
  // The game's update hook of the viewer's frame: the frame without the
  // particles, which the viewer's loop advances after the hook.
  void update();
  // The frame's physics step: the frame that the lighting stamps of the
  // bodies' trigger touches compare with. A race world stepped before
  // update begins its physics frame with it (update repeats it harmlessly).
  void physicsStep();
  // The viewer that the dynamic reflections register their pairs with.
  void setViewer(Viewer* viewer) { viewer_ = viewer; }
  // The viewer's set-up: setViewer, then Viewer::init with one controller
  // (made now, so after the controls scripts) and Viewer::initMenu with the
  // debug menu or, with pauseMenu, the game's style. The first world's lists,
  // budget and distance stay the host's unless `scriptSets` says the
  // viewer's script set their keys. With trigger light groups, the render
  // state is lit by the environment.
  void attachViewer(Viewer& viewer, FastMatcher* geometries = nullptr, bool pauseMenu = false,
                    bool (*scriptSets)(const char* key) = nullptr);
  // Every loaded geometry (the groups' too) by name, for the viewer's
  // constructor.
  std::unique_ptr<FastMatcher> geometryIndex();
  void releaseViewerParts() { viewer_ = nullptr; }
  // The car's dynamic reflection: a 256 x 256 "<name>_dynaRef" texture in
  // pass slot 0 of every painter of the movable's tree that is exactly a
  // DynamicReflectLitPainter, the pair registered with the host's viewer
  // (Viewer::addPreRenderMovable). Null, and nothing registered, when no
  // such painter is there. The texture lives for the
  // run; the painters get their own slot back when the host goes.
  ImageTexture* addDynamicReflection(Sceno::Movable* car, const char* name);
  // The per-view pre-draw hook: unless the game is paused, the lightning of
  // an active view, then the lens glare.
  void updateView(Lumo::RenderState& rs, int view, bool active = true);
  // Texture i of the game key skidTextureNames; null when there is none.
  Texture* getSkidTexture(int i) const;
  // The game object's keys, as set-up read them.
  const DRAV& gameKeys() const;
  // The world's lens glare, made with enableLensGlare.
  Sceno::LensGlare* lensGlare() const { return glare_.get(); }
  Sceno::Lightning* lightning() const { return lightning_.get(); }
  int lightningStarts() const { return lightningStarts_; }

  // From the next frame on the camera flies along the line as set-up left it.
  void fly(Camera* camera, const Line& line, LineFlight::Settings settings = {});
  const LineFlight* flight() const { return flight_.get(); }

  // Downward hits under every vertex of the racing line: the markers a
  // picture shows.
  std::vector<Math::Vector3> racingLineHits() const;
  Line* racingLine() const;
  // The checkpoint triggers the game object armed.
  int boundCheckpoints() const;
  SceneParticles& particles() { return particles_; }
  // The trigger light groups' definitions, in their order; their triggers
  // bound, their lamps lighting through the groups only.
  const std::vector<std::unique_ptr<LightGroupDef>>& lightGroupDefs() const { return lightGroupDefs_; }
  LightGroup* lightGroup(std::size_t i) const {
    return i < lightGroupDefs_.size() ? lightGroupDefs_[i]->group() : nullptr;
  }
  int boundLightGroupTriggers() const { return boundLightGroupTriggers_; }
  // With trigger light groups, the scene's directional lights outside them
  // become the render state's default group (until the game's default light
  // group exists); attachViewer does it for the viewer's.
  void lightTheEnvironment(Lumo::RenderState& rs);

 private:
  // Set-up steps.
  void registerClasses();
  void runConfiguration() {}
  void createParticleEffects() { particles_.createEffects(); }
  void combineWorlds();
  void snapLines();
  void bindTriggers();
  void loadLightGroups();
  void readGameKeys();
  void createLightningAndGlare();
  void createLensGlare();
  // The ribbons grouped by texture once the cars exist.
  void sortRibbons();
  // The glare leaves the world it was kept in.
  void releaseLensGlare();
  void setUpFamilies();
  void makeParticleSystems();
  void loadVu0AndPads();
  // The lists of a host without a viewer; Viewer::init makes them again from
  // the viewer's keys.
  void makeVisibilityLists();
  // Frame steps.
  void updateInput() {}
  void updateCameras();
  void advanceParticles();
  void releaseDynamicReflections();

  static void lightningStarted(void* host);

  Settings settings_;
  std::unique_ptr<LineFlight> flight_;
  Camera* flyer_ = nullptr;
  bool flown_ = false;
  SceneParticles particles_;
  std::vector<std::unique_ptr<LightGroupDef>> lightGroupDefs_;
  LightGroup environment_;
  int boundLightGroupTriggers_ = 0;
  std::unique_ptr<Sceno::LensGlare> glare_;
  std::unique_ptr<Sceno::Lightning> lightning_;
  std::unique_ptr<Sound::Source> lightningSound_;
  int lightningStarts_ = 0;
  struct ReflectionSlot {
    DynamicReflectLitPainter* painter;
    Texture* previous;
  };
  std::vector<ReflectionSlot> reflectionSlots_;
  Viewer* viewer_ = nullptr;
};

}  // namespace sceneview
