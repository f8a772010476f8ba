/*
 * Scales a transparent mesh's alpha by distance and viewing angle, either as the transparent lists
 * replay it or later from a shared fade list. Deferred meshes gather their parts and model record
 * in drawTransparent, and drawAll replays them through the same drawFaded as the immediate path.
 * drawAll leaves the list filled, so resetAll has to run before the next round of deferrals or old
 * parts are drawn again.
 */
#include "lib/Lumo/FadeTriMesh.h"

#include <cmath>

#include "lib/Lumo/DrawList.h"
#include "lib/Lumo/Geometry.h"
#include "lib/Lumo/RenderState.h"
#include "lib/Lumo/TransformStack.h"
#include "lib/scene/Movable.h"
#include "lib/util/ErrorStream.h"

FadeTriMesh::~FadeTriMesh() {
  if (inFadeList) {
    // The list is rebuilt without this mesh, in the same order, so drawAll never meets a dangling
    // pointer.
    Array<FadeTriMesh*> kept;
    for (FadeTriMesh* m : fadeList_)
      if (m != this) kept.append(m);
    fadeList_.clear();
    for (FadeTriMesh* m : kept) fadeList_.append(m);
    kept.release();
  }
  indexList.release();
}

void FadeTriMesh::init() { fadeList_.reserve(kFadeListReserve); }

DrawTriMesh* FadeTriMesh::clone() {
  auto* c = new FadeTriMesh();
  copyInto(c);
  c->minDist = minDist;
  c->maxDist = maxDist;
  c->minFade = minFade;
  c->maxFade = maxFade;
  c->dotRange = dotRange;
  c->fadeScale = fadeScale;
  c->postDraw = postDraw;
  c->modelRecord = modelRecord;
  // inFadeList is not copied: the list holds the source, and the clone joins at its own first
  // deferral.
  for (int i : indexList) c->indexList.append(i);
  return c;
}

void FadeTriMesh::drawSolid(Lumo::RenderState&) {
  if (solidReported_) return;
  solidReported_ = true;
  LOG_MESSAGE(LOG_WARNING, "FadeTriMesh does not support solids: '" << getName()
                                                                    << "' has an opaque painter and is not drawn");
}

float FadeTriMesh::computeFade(Lumo::RenderState& rs, float d) const {
  float t;
  if (d < minDist)
    t = 0.0f;
  else if (d > maxDist)
    t = 1.0f;
  else if (maxDist == minDist)
    t = 0.0f;
  else
    t = (d - minDist) / (maxDist - minDist);
  float a = 1.0f;
  // Classes derived from Movable get no angle term. With dotRange 0.5, a dot product of 0.75
  // between camera direction and the owner's negative x axis gives k = 0.25 and a = 0.5.
  if (dotRange >= 0.0f && owner && owner->isExactly(Base<Sceno::Movable>::descriptor.classId)) {
    Math::Vector3 v(-1.0f, 0.0f, 0.0f);
    v.transformVector(static_cast<Sceno::Movable*>(owner)->worldMatrix);
    Math::Vector3 camera(rs.cameraDirection.x, rs.cameraDirection.y, rs.cameraDirection.z);
    float k = camera.dot(v) - (1.0f - dotRange);
    a = k > 0.0f ? (dotRange > 0.0f ? k / dotRange : 1.0f) : 0.0f;
  }
  float c = fadeScale * a * (minFade + t * (maxFade - minFade));
  if (!(c > 0.0f)) return 0.0f;
  return c < 1.0f ? c : 1.0f;
}

void FadeTriMesh::drawFaded(Lumo::RenderState& rs, const Array<int>& parts) {
  float squared = owner ? owner->getLodDistance() : 0.0f;
  // getLodDistance is a squared distance, hence the root. With the default ramp, 15.5 lies halfway
  // between 1 and 30, so c is 0.5 and the fade alpha 64.
  float c = computeFade(rs, std::sqrt(squared > 0.0f ? squared : 0.0f));
  if (c < 1.0f) {
    rs.setFade(1);
    rs.setFadeAlpha(static_cast<uint8_t>(static_cast<int>(c * 128.0f)));
  }
  DrawTriMesh::drawTransparent(rs, parts);
  rs.setFade(0);
}

void FadeTriMesh::drawTransparent(Lumo::RenderState& rs, const Array<int>& parts) {
  if (!postDraw) {
    drawFaded(rs, parts);
    return;
  }
  modelRecord = rs.transformStack->getModelRecord();
  // The flag keeps a mesh deferred several times from being listed, and so drawn, more than once.
  if (!inFadeList) {
    fadeList_.append(this);
    inFadeList = 1;
  }
  for (int i : parts) indexList.append(i);
}

void FadeTriMesh::drawAll(Lumo::RenderState& rs) {
  rs.setDepthTest(0);
  rs.setDepthWrite(0);
  // The stack has moved since the records were taken: the first mesh
  // restores its own even when it is still current.
  rs.transformStack->setModelRecord(nullptr);
  for (FadeTriMesh* mesh : fadeList_) {
    DrawList::restoreRecord(rs, mesh->modelRecord);
    mesh->drawFaded(rs, mesh->indexList);
  }
  rs.setDepthTest(1);
  rs.setDepthWrite(1);
}

void FadeTriMesh::resetAll() {
  for (FadeTriMesh* mesh : fadeList_) {
    mesh->inFadeList = 0;
    mesh->indexList.clear();
  }
  fadeList_.clear();
}
