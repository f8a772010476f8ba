// Immediate-mode drawing: primitives given vertex by vertex, arrays handed to
// VU1 in batches, and debug shapes, all appended to the render state's packet.
//
//   Im::begin(rs, Im::LINE_STRIP);
//   Im::color(rs, Math::Vector4(1, 0, 0, 1));
//   for (const Math::Vector4& p : points) Im::vertex(rs, p);
//   Im::end(rs);
//
// Triangles, strips and fans (types 3 to 5) take the VU1 path: their
// untransformed vertices are collected into batches in the frame's vertex
// buffer and sent with the model-view-projection to VU1 entry 689, which
// transforms, clips and draws them. A batch is sent before its size estimate
// (3v + 4v + s + (s - 1) / 4 + 13 quadwords for s strips of v vertices in
// all) would reach 432, when its table of 30 strip lengths is full, at `end`
// while `flushAtEnd` is set, and at `flush`; a strip or fan cut by a batch
// boundary continues in the next batch from the two vertices it needs.
//
// Points, lines and line strips (types 0 to 2) take the direct path: they are
// transformed here and written as A+D register writes; a vertex outside the
// GS's range goes to XYZ3, and the primitives that use it are not kicked.
//
// Colours: with texture mapping on in the current GS context 1.0 is 128 for
// red, green and blue, else 255; alpha 1.0 is 128. Values are truncated and
// cut to 8 bits, not clamped.
//
// Positions given to `vertex` and the arrays of the array operations are
// 16-byte aligned. The two vertex buffers, one for each frame parity, lie in
// the scratch pad when it has room (batches sent by reference then name it
// with the SPR bit) and hold `imBufferSize` quadwords each; a request past
// that is a fatal error naming both.
#pragma once

#include <cstdint>

#include "lib/Lumo/Array.h"
#include "lib/math/Box.h"
#include "lib/math/Matrix4.h"
#include "lib/math/Ray.h"
#include "lib/math/Vector2.h"
#include "lib/math/Vector3.h"
#include "lib/math/Vector4.h"

class LightGroup;
class Material;
namespace Lumo {
class RenderState;
}

namespace Im {

enum PrimType : int32_t { POINTS = 0, LINES = 1, LINE_STRIP = 2, TRIANGLES = 3, TRIANGLE_STRIP = 4, TRIANGLE_FAN = 5 };

// VU1 entries of the batches.
constexpr int kBatchEntry = 689, kQuadsEntry = 755, kStripEntry = 758, kTrianglesEntry = 761;
constexpr int kLitSubEntry = 8, kEnvironmentSubEntry = 28, kUnlitSubEntry = 559;
constexpr int kBatchLimit = 432;
constexpr int kStripTable = 30;
constexpr int kDefaultBufferSize = 215;
constexpr uint32_t kTexCoordTag = 0x102, kPositionTag = 0x101;

struct State {
  Math::Matrix4 mvpMatrix = Math::Matrix4::identity;
  Math::Matrix4 screenMatrix = Math::Matrix4::identity;
  int32_t color[4] = {0, 0, 0, 0};
  float texCoord[4] = {0.0f, 0.0f, 1.0f, 0.0f};
  bool restartPending = false;
  int32_t batchVertexCount = 0;
  bool colorDirty = true, texCoordDirty = true;
  bool vu1Batch = false;
  bool flushAtEnd = true;
  bool vu1Enabled = true;
  bool useRef = false;
  int32_t bufferCount = 0;
  int32_t batchCount = 0;
  int32_t bufferSize = 0;
  uint32_t* buffers[2] = {nullptr, nullptr};
  uint32_t* buffer = nullptr;
  int32_t stripLengths[kStripTable] = {};
  int32_t stripCount = 0;
  bool perspective = false;
  int32_t skipKicks = 0;
  int32_t primVertexCount = 0;
  int32_t primType = 0;
  // Texture coordinate, colour and position quadwords of the two vertices a
  // strip or fan needs to continue.
  int32_t retained[2][3] = {};
  int32_t lastTexCoord = 0, lastColor = 0, lastPosition = 0;
  float shininessScale = 1.0f;
  bool specularEnabled = false;
};

State& state();

// Two vertex buffers of `bufferSize` quadwords, made once, in the scratch pad
// when it has room; `useRef` each time.
void init(int bufferSize, bool useRef);
// The buffer of the frame's parity, emptied; a batch left open is dropped.
void beginFrame();

void begin(Lumo::RenderState& rs, int type);
void vertex(Lumo::RenderState& rs, const Math::Vector4& position);
// A direct-path vertex whose GS depth is `depth`, used when 0 < depth <= 2^24.
void vertexDepth(Lumo::RenderState& rs, const Math::Vector4& position, int depth);
void end(Lumo::RenderState& rs);
// Sends the pending VU1 batch, if any.
void flush(Lumo::RenderState& rs);

void color(Lumo::RenderState& rs, const Math::Vector4& c);
void color3f(Lumo::RenderState& rs, float r, float g, float b);
void color4f(Lumo::RenderState& rs, float r, float g, float b, float a);
void color4ub(Lumo::RenderState& rs, uint8_t r, uint8_t g, uint8_t b, uint8_t a);
void color3ub(Lumo::RenderState& rs, uint8_t r, uint8_t g, uint8_t b);
void color4ubv(Lumo::RenderState& rs, const uint8_t rgba[4]);
void color4iv(Lumo::RenderState& rs, const int32_t rgba[4]);
void texCoord(float s, float t);
void texCoordv(const Math::Vector2& st);
void texCoordPerspective(float s, float t);
void texCoordPerspectivev(const Math::Vector2& st);

// Triangle lists from arrays, vertex count / 3 triangles in batches of 34.
// With normals the triangles are lit by the light group (the argument, else
// the render state's override, else its default) and the material (the
// argument, else a grey default), or with `environment` take texture
// coordinates from the reflected view ray, in batches of 27 so that the
// reflection's second coordinates, one qword per vertex after the vertices,
// stay in VU1's input buffer. Without any light group a lit mesh takes only
// the ambient light and an environment one counts no lights. The colours are
// used only without normals.
void drawRawMesh(Lumo::RenderState& rs, int type, int count, const Math::Vector4* positions, bool positionsByRef,
                 const Math::Vector4* texCoords, bool texCoordsByRef, const uint32_t* colours, bool coloursByRef,
                 const Math::Vector4* normals, bool normalsByRef, const Material* material, LightGroup* lightGroup,
                 const Math::Vector4* constantColour, bool useConstantColour, bool environment);
// Quads of four vertices each, in batches of 25.
void drawQuads(Lumo::RenderState& rs, int count, const Math::Vector4* positions, bool positionsByRef,
               const Math::Vector4* texCoords, bool texCoordsByRef, const uint32_t* colours, bool coloursByRef);
// Strips from a circular buffer of `bufferSize` vertices, the first starting
// at `first`; a length of 0 ends the list.
void drawStrip(Lumo::RenderState& rs, const Array<int32_t>& lengths, int first, int bufferSize,
               const Math::Vector4* positions, bool positionsByRef, const Math::Vector4* texCoords,
               bool texCoordsByRef, const uint32_t* colours, bool coloursByRef);

void drawCross(Lumo::RenderState& rs, const Math::Vector3& centre, const Math::Vector4& colour, float halfSize);
void drawBox(Lumo::RenderState& rs, const Math::Box& box, const Math::Vector4& colour);
void drawRay(Lumo::RenderState& rs, const Math::Ray& ray, const Math::Vector4& colour);

}  // namespace Im
