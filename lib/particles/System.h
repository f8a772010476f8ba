// One configurable emitter: it ages and kills the particles of the array it is
// bound to, spawns new ones at its rate, runs its behaviours and draws its live
// particles as triangles or quads. Settings come from the script object of
// the configuration class "System" whose name `init` is given.
//
// A system is a scene node through the movable it embeds: a local transform
// under an optional parent, a world matrix, an explicit box (the clip box)
// that the visibility pass tests, and the enabled switch. Systems are never
// deleted; `Particle::systems` lists every one in construction order.
//
// Who advances a system (`autoUpdate`): NEVER nothing; VISIBLE its own draw,
// once per frame in frames where a view sees it; ALWAYS `updateAll` (the
// viewer's loop) every frame.
//
// Drawing: a visible system queues itself once per pass in the transparent list
// of its `layer`; when the list replays it, its live particles are written into
// the shared double-buffered quad buffers (sized from the total particle count)
// and submitted to the immediate mode in one call. `swapQuadBuffers` flips the
// buffers once per frame after the frame's packet is complete.
#pragma once

#include <cstdint>

#include "lib/Lumo/TransparentDrawList.h"
#include "lib/config/ColorRGBA8.h"
#include "lib/config/ConfigObject.h"
#include "lib/math/Matrix4.h"
#include "lib/math/Vector3.h"
#include "lib/math/Vector4.h"
#include "lib/particles/Behaviours.h"
#include "lib/particles/Particle.h"
#include "lib/scene/Movable.h"
#include "lib/util/Containers.h"

class ImageTexture;
class ParticleArray;

class Particle::System : public ConfigObject, public TransparentItem {
 public:
  enum Type : int32_t { TYPE_TRIANGLES = 0, TYPE_QUADS = 1 };
  enum AutoUpdate : int32_t { NEVER = 0, VISIBLE = 1, ALWAYS = 2 };

  // The scene node. Its draw is the system's; the parent link, local matrix,
  // enabled switch and pass stamp stand here until the movables carry them.
  class Node : public Sceno::Movable {
   public:
    explicit Node(System& owner) : owner_(owner) {}
    void draw(Lumo::RenderState& rs) override;
    // world = local x the parent's world (or local alone), then the clip box
    // follows.
    void updateWorldTransform();

    Sceno::Movable* parent = nullptr;
    Math::Matrix4 localMatrix = Math::Matrix4::identity;
    bool enabled = false;
    bool excludeFromBounds = true;
    int32_t passStamp = -1;

   private:
    System& owner_;
  };

  // Where the drawing hands its vertices: the immediate mode unless a test or
  // tool puts another back end in place.
  class DrawSink {
   public:
    virtual void triangles(Lumo::RenderState& rs, int32_t vertices, const Math::Vector4* positions,
                           const Math::Vector4* texCoords, const uint32_t* colours) = 0;
    virtual void quads(Lumo::RenderState& rs, int32_t vertices, const Math::Vector4* positions,
                       const Math::Vector4* texCoords, const uint32_t* colours) = 0;

   protected:
    ~DrawSink() = default;
  };

  System();
  // Leaves the update list.
  ~System() override;
  System(const System&) = delete;
  System& operator=(const System&) = delete;

  static Class* describe();
  Class* getClass() override { return describe(); }
  virtual void frameUpdate(float dt);

  // Binds the array (null disables the system for good), configures from the
  // script object of the name, looks the behaviours up by name and the
  // texture by pattern, zeroes the counters and places the clip box.
  void init(const char* systemName, ParticleArray* particleArray);
  void copySettings(const System& other);
  // Resets every behaviour, kills every particle of the array, zeroes the
  // counters; the lists and settings stay.
  void clear();
  void update(float dt);
  bool isFinished() const;
  int32_t getMaxParticles() const;

  void addManipulator(Particle::Manipulator* m) { manipulatorList.push_back(m); }
  void addSystemManipulator(Particle::SystemManipulator* s) { systemManipulatorList.push_back(s); }
  void addSpawner(Particle::Spawner* s) { spawnerList.push_back(s); }

  void setClipCenter(const Math::Vector3& v) {
    clipCenter = v;
    updateClipBox();
  }
  void setClipRadius(float r) {
    clipRadius = r;
    updateClipBox();
  }
  void updateClipBox();

  // The movable's draw: updates a VISIBLE system once per frame and queues it
  // once per pass in its layer's transparent list.
  void draw(Lumo::RenderState& rs);
  void drawTransparent(Lumo::RenderState& rs, const Array<int>& parts) override;
  void drawTriangles(Lumo::RenderState& rs);
  void drawQuads(Lumo::RenderState& rs);
  void beginDraw(Lumo::RenderState& rs, Math::Matrix4& m, bool scaled);
  void endDraw(Lumo::RenderState& rs);

  // Every system's frameUpdate, from the last constructed to the first.
  static void updateAll(float dt);
  // Sizes the shared buffers from the total particle count. The buffers are
  // always our own allocation in guest memory: the block offered is ignored, so
  // the configuration pool is never carved up under the language.
  static void allocateQuadBuffers(void* ram, int32_t size);
  static void swapQuadBuffers();

  // The shared quad buffers.
  struct QuadBuffers {
    Math::Vector4* positions[2] = {nullptr, nullptr};
    Math::Vector4* coords[2] = {nullptr, nullptr};
    uint32_t* colors[2] = {nullptr, nullptr};
    int32_t index = 0;
    int32_t count = 0;
    int32_t capacity = 0;
  };
  static QuadBuffers quadBuffers;
  static inline DrawSink* drawSink = nullptr;
  static rt::vector<System*>& systems();

  // Keys, in the order the class declares them.
  int32_t type = TYPE_TRIANGLES;
  int32_t maxParticles = 100;
  int32_t spawnLimit = -1;
  float spawnRate = 10.0f;
  int32_t initialSpawn = 0;
  float lifetime = -1.0f;
  rt::vector<rt::string> manipulators;
  rt::vector<rt::string> systemManipulators;
  rt::vector<rt::string> spawners;
  rt::string textureName;
  Math::Vector3 clipCenter{0.0f, 0.0f, 0.0f};
  float clipRadius = 10.0f;
  Math::Vector3 freeAxisP{0.0f, 0.0f, 0.0f};
  Math::Vector3 freeAxisS{0.0f, 0.0f, 0.0f};
  int32_t textureSubX = 1;
  int32_t textureSubY = 1;
  Math::Vector3 defaultPosition{0.0f, 0.0f, 0.0f};
  int32_t defaultAxis = AXIS_XY;
  float defaultSizeP = 1.0f;
  float defaultSizeS = 1.0f;
  float defaultLifetime = 100.0f;
  ColorRGBA8 defaultColor{255, 255, 255, 255};
  ColorRGBA8 defaultEffectColor{255, 255, 255, 255};
  int32_t defaultEffectMode = EFFECT_NONE;
  float defaultRotation = 0.0f;
  Math::Vector3 defaultVelocity{0.0f, 0.0f, 0.0f};
  int32_t defaultSubtexture = 0;
  int32_t layer = 4;
  bool enableSpawning = true;
  bool enableTexture = true;
  bool enableDepthTest = true;
  bool enableDepthWrites = true;
  bool enableBillboarding = true;
  int32_t autoUpdate = NEVER;
  bool debugWarnOnSpawnFail = false;

  // Run-time state.
  float age = 0.0f;
  int32_t liveCount = 0;
  int32_t spawnedCount = 0;
  ParticleArray* array = nullptr;
  rt::vector<Particle::Manipulator*> manipulatorList;
  rt::vector<Particle::SystemManipulator*> systemManipulatorList;
  rt::vector<Particle::Spawner*> spawnerList;
  ImageTexture* texture = nullptr;
  float spawnAccumulator = 0.0f;
  int32_t lastUpdateFrame = -1;
  Node movable;

 private:
  // Keeps textureSubX and textureSubY at 1 or more, and the layer's list known.
  void checkSettings();
  bool layerReported_ = false;
};
