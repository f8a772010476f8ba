/*
 * Freezes the matrices of a frame's drawing into pooled records, so that an item drawn later gets
 * the ones it was queued with. Push, pop, load and reset raise both change bits of a stack; asking
 * for a record copies the tops into the next pool slot and clears the matching bit, or hands back
 * the current record if nothing changed. In the other direction, making a record current copies
 * its matrices over the tops and clears the bits, so the next request finds that same record.
 * Products wait until they are asked for, guarded by valid flags.
 */
#include "lib/Lumo/TransformStack.h"

#include "lib/util/ErrorStream.h"

MatrixStack::MatrixStack(int32_t capacity_, const char* name)
    : capacity(capacity_), topIndex(0), changed(kChangedAll), matrices(new Math::Matrix4[capacity_]), name_(name) {
  for (int32_t i = 0; i < capacity; ++i) matrices[i] = Math::Matrix4::identity;
}

MatrixStack::~MatrixStack() { delete[] matrices; }

void MatrixStack::reset() {
  topIndex = 0;
  matrices[0] = Math::Matrix4::identity;
  changed = kChangedAll;
}

void MatrixStack::push() { push(matrices[topIndex]); }

void MatrixStack::push(const Math::Matrix4& m) {
  // The bottom matrix counts towards the capacity: a stack of 16 takes 15 pushes, and the next
  // one, with topIndex 15, stops here and reports matrix 17.
  if (topIndex + 1 >= capacity)
    FATAL_ERROR("MatrixStack::push - the %s stack holds %d matrices: push of matrix %d", name_, capacity,
                topIndex + 2);
  Math::Matrix4 copy = m;  // m may be the current top
  matrices[++topIndex] = copy;
  changed = kChangedAll;
}

void MatrixStack::pop() {
  if (topIndex == 0) FATAL_ERROR("MatrixStack::pop - the %s stack has only its bottom matrix", name_);
  --topIndex;
  // Matrices are not compared, so returning to an earlier one still counts as a change: a push and
  // pop around nothing makes the next getModelRecord use up another record.
  changed = kChangedAll;
}

void MatrixStack::load(const Math::Matrix4& m) {
  matrices[topIndex] = m;
  changed = kChangedAll;
}

TransformStack::TransformStack()
    : cameraRecords(new CameraRecord[kCameraRecords]), modelRecords(new ModelRecord[kModelRecords]) {
  reset();
}

TransformStack::~TransformStack() {
  delete[] cameraRecords;
  delete[] modelRecords;
}

void TransformStack::reset() {
  projectionStack.reset();
  viewStack.reset();
  modelStack.reset();
  // The records keep their old contents and are overwritten as the pools fill again, so a record
  // pointer must not be kept across a reset.
  cameraIndex = -1;
  modelIndex = -1;
  currentCameraRecord = nullptr;
  currentModelRecord = nullptr;
}

void TransformStack::clearChangeBits() {
  projectionStack.changed = 0;
  viewStack.changed = 0;
  modelStack.changed = 0;
}

CameraRecord* TransformStack::getCameraRecord() {
  if ((projectionStack.changed | viewStack.changed) & MatrixStack::kChangedSinceCamera) {
    if (cameraIndex + 1 >= kCameraRecords)
      FATAL_ERROR("TransformStack::getCameraRecord - a frame holds %d camera records: record %d asked for",
                  kCameraRecords, cameraIndex + 2);
    // Only the camera bit goes. After a view load the bits are 3; they become 2 here, which still
    // tells getModelRecord that its record is out of date, and 0 once that has finished.
    projectionStack.changed &= ~MatrixStack::kChangedSinceCamera;
    viewStack.changed &= ~MatrixStack::kChangedSinceCamera;
    CameraRecord* c = &cameraRecords[++cameraIndex];
    c->projection = projectionStack.top();
    c->view = viewStack.top();
    c->viewProjectionValid = 0;
    currentCameraRecord = c;
  }
  return currentCameraRecord;
}

ModelRecord* TransformStack::getModelRecord() {
  uint32_t changed = projectionStack.changed | viewStack.changed | modelStack.changed;
  // Without a current record a new one is taken even if no bit is set, as after setModelRecord
  // with null.
  if (currentModelRecord && !(changed & MatrixStack::kChangedSinceModel)) return currentModelRecord;
  getCameraRecord();
  if (modelIndex + 1 >= kModelRecords)
    FATAL_ERROR("TransformStack::getModelRecord - a frame holds %d model records: record %d asked for",
                kModelRecords, modelIndex + 2);
  projectionStack.changed &= ~MatrixStack::kChangedSinceModel;
  viewStack.changed &= ~MatrixStack::kChangedSinceModel;
  modelStack.changed &= ~MatrixStack::kChangedSinceModel;
  ModelRecord* r = &modelRecords[++modelIndex];
  r->model = modelStack.top();
  r->cameraIndex = cameraIndex;
  r->mvpValid = 0;
  r->spare = 0;
  currentModelRecord = r;
  return r;
}

// The loads raise the change bits although the tops now match a record, so callers run
// clearChangeBits afterwards; otherwise the next getCameraRecord would spend a slot on a
// duplicate.
void TransformStack::makeCameraCurrent(CameraRecord* c) {
  currentCameraRecord = c;
  projectionStack.load(c->projection);
  viewStack.load(c->view);
}

int TransformStack::setModelRecord(ModelRecord* record) {
  if (!record) {
    currentModelRecord = nullptr;
    return 0;
  }
  // Only the pointer is compared: stack changes made since the record became current stay in
  // place.
  if (record == currentModelRecord) return 0;
  CameraRecord* c = &cameraRecords[record->cameraIndex];
  if (c != currentCameraRecord) {
    makeCameraCurrent(c);
    c->viewProjectionValid = 0;
  }
  // Overwrites the top instead of pushing, so the depth stays the same and the previous matrix is
  // lost unless the caller pushed first.
  modelStack.top() = record->model;
  currentModelRecord = record;
  clearChangeBits();
  return 1;
}

int TransformStack::restoreModelRecord(ModelRecord* record, const Math::Matrix4** mvp) {
  if (!record) {
    currentModelRecord = nullptr;
    *mvp = nullptr;
    return 0;
  }
  if (record == currentModelRecord) {
    *mvp = &record->modelViewProjection;
    return 0;
  }
  currentModelRecord = record;
  CameraRecord* c = &cameraRecords[record->cameraIndex];
  if (c != currentCameraRecord || !c->viewProjectionValid) {
    makeCameraCurrent(c);
    c->viewProjection.setProduct(c->projection, c->view);
    c->viewProjectionValid = 1;
  }
  modelStack.top() = record->model;
  clearChangeBits();
  if (!record->mvpValid) {
    record->modelViewProjection.setProduct(c->viewProjection, record->model);
    record->mvpValid = 1;
  }
  *mvp = &record->modelViewProjection;
  return 1;
}

const Math::Matrix4& TransformStack::getViewProjection() {
  CameraRecord* c = getCameraRecord();
  if (!c->viewProjectionValid) {
    c->viewProjection.setProduct(c->projection, c->view);
    c->viewProjectionValid = 1;
  }
  return c->viewProjection;
}

const Math::Matrix4& TransformStack::getModelViewProjection() {
  ModelRecord* r = getModelRecord();
  if (!r->mvpValid) {
    // getModelRecord has already brought the camera record up to date, so getViewProjection takes
    // no further one here.
    r->modelViewProjection.setProduct(getViewProjection(), r->model);
    r->mvpValid = 1;
  }
  return r->modelViewProjection;
}

namespace {
// Element (row, column) of the row-vector form.
inline float& at(Math::Matrix4& m, int row, int column) { return m.m[4 * row + column]; }
}  // namespace

// Needs l != r, b != t and n != f, or it divides by zero. The eye looks along -z: with n = 1 and f
// = 3 the z terms are -2 and -3, so z = -1 gives -1 with w 1, and z = -3 gives 3 with w 3, that is
// depths -1 and 1 after the division.
void TransformStack::setFrustum(MatrixStack& stack, float l, float r, float b, float t, float n, float f) {
  Math::Matrix4 m;
  at(m, 0, 0) = 2.0f * n / (r - l);
  at(m, 1, 1) = 2.0f * n / (t - b);
  at(m, 2, 0) = (r + l) / (r - l);
  at(m, 2, 1) = (t + b) / (t - b);
  at(m, 2, 2) = -(f + n) / (f - n);
  at(m, 2, 3) = -1.0f;
  at(m, 3, 2) = -2.0f * f * n / (f - n);
  at(m, 3, 3) = 0.0f;
  stack.load(m);
}

// Has the same preconditions as setFrustum but does no perspective division. With l = 0 and r =
// 640 the x scale is 2/640 and the offset -1, so x = 0 lands on -1 and x = 640 on 1.
void TransformStack::setOrtho(MatrixStack& stack, float l, float r, float b, float t, float n, float f) {
  Math::Matrix4 m;
  at(m, 0, 0) = 2.0f / (r - l);
  at(m, 1, 1) = 2.0f / (t - b);
  at(m, 2, 2) = -2.0f / (f - n);
  at(m, 3, 0) = -(r + l) / (r - l);
  at(m, 3, 1) = -(t + b) / (t - b);
  at(m, 3, 2) = -(f + n) / (f - n);
  at(m, 3, 3) = 1.0f;
  stack.load(m);
}

void TransformStack::print(std::ostream& out) const {
  out << "STACK: st=" << modelIndex << " pvSt=" << cameraIndex << " \n";
}
