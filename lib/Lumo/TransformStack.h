// The matrices of the drawing in progress: projection, view and model stacks,
// and two per-frame pools of records that freeze them.
//
// A camera record keeps one projection and one view; a model record keeps one
// model matrix and the camera record it belongs to. Drawing code takes the
// current model record when it queues an item and makes that record current
// again to draw the item with exactly the matrices it had. The view-projection
// of a camera record and the model-view-projection of a model record are
// computed on first use and kept.
//
// Points are row vectors: p becomes p x model x view x projection. The
// matrices are stored as the maths library stores them (a row of the row-vector
// form is four consecutive floats), so the library's column form A.B is the
// row form B x A: view x projection is `setProduct(projection, view)`.
//
// The pools and the stacks have fixed sizes; going past one is a fatal error
// that names it.
//
// Names across the libraries: `setModelRecord (null)` means "no current
// record", never record 0. Code that keeps a record where 0 could mean record 0
// (the scene graph's statics) passes `modelRecordAt (0)`, not null.
#pragma once

#include <cstdint>
#include <ostream>

#include "lib/math/Matrix4.h"

class MatrixStack {
 public:
  static constexpr uint32_t kChangedSinceCamera = 1;
  static constexpr uint32_t kChangedSinceModel = 2;
  static constexpr uint32_t kChangedAll = kChangedSinceCamera | kChangedSinceModel;

  MatrixStack(int32_t capacity, const char* name);
  ~MatrixStack();
  MatrixStack(const MatrixStack&) = delete;
  MatrixStack& operator=(const MatrixStack&) = delete;

  // Top 0 holding the identity, every change bit set.
  void reset();
  // A new top holding a copy of the current one, or of `m`.
  void push();
  void push(const Math::Matrix4& m);
  void pop();
  // Copies `m` over the top.
  void load(const Math::Matrix4& m);
  // The top for writing in place; call `markChanged` after.
  Math::Matrix4& top() { return matrices[topIndex]; }
  const Math::Matrix4& top() const { return matrices[topIndex]; }
  void markChanged() { changed = kChangedAll; }

  int32_t capacity;
  int32_t topIndex;
  uint32_t changed;
  Math::Matrix4* matrices;

 private:
  const char* name_;
};

struct CameraRecord {
  Math::Matrix4 projection = Math::Matrix4::identity;
  Math::Matrix4 view = Math::Matrix4::identity;
  // view x projection (row form).
  Math::Matrix4 viewProjection = Math::Matrix4::identity;
  int32_t viewProjectionValid = 0;
};

struct ModelRecord {
  int32_t cameraIndex = 0;
  int32_t mvpValid = 0;
  int32_t spare = 0;
  Math::Matrix4 model = Math::Matrix4::identity;
  // model x view x projection (row form).
  Math::Matrix4 modelViewProjection = Math::Matrix4::identity;
};

class TransformStack {
 public:
  static constexpr int32_t kProjectionDepth = 4;
  static constexpr int32_t kViewDepth = 4;
  static constexpr int32_t kModelDepth = 16;
  static constexpr int32_t kCameraRecords = 96;
  static constexpr int32_t kModelRecords = 2048;

  TransformStack();
  ~TransformStack();
  TransformStack(const TransformStack&) = delete;
  TransformStack& operator=(const TransformStack&) = delete;

  // The three stacks back to the identity, both pools empty, no current records.
  void reset();

  // The record of the current projection and view; a new one when either
  // changed since the last one was taken.
  CameraRecord* getCameraRecord();
  // The record of the current matrices; a new one when any stack changed.
  ModelRecord* getModelRecord();
  // Loads a record's matrices into the stacks: 1 when something was loaded,
  // 0 when the record was already current or is null (then no record is current).
  int setModelRecord(ModelRecord* record);
  // As setModelRecord, also computing the record's model-view-projection and
  // handing it back (null for a null record).
  int restoreModelRecord(ModelRecord* record, const Math::Matrix4** mvp);

  const Math::Matrix4& getViewProjection();
  const Math::Matrix4& getModelViewProjection();

  static void setFrustum(MatrixStack& stack, float left, float right, float bottom, float top, float near,
                         float far);
  static void setOrtho(MatrixStack& stack, float left, float right, float bottom, float top, float near,
                       float far);
  // Hooks for the callers that changed the stacks; nothing to do here.
  void projectionChanged() {}
  void modelViewChanged() {}

  // "STACK: st=<model index> pvSt=<camera index> \n".
  void print(std::ostream& out) const;

  CameraRecord* cameraRecordAt(int32_t index) { return &cameraRecords[index]; }
  ModelRecord* modelRecordAt(int32_t index) { return &modelRecords[index]; }

  MatrixStack projectionStack{kProjectionDepth, "projection"};
  MatrixStack viewStack{kViewDepth, "view"};
  MatrixStack modelStack{kModelDepth, "model"};
  MatrixStack* projection = &projectionStack;
  MatrixStack* view = &viewStack;
  MatrixStack* model = &modelStack;

  CameraRecord* cameraRecords;
  int32_t cameraIndex = -1;
  CameraRecord* currentCameraRecord = nullptr;
  ModelRecord* modelRecords;
  int32_t modelIndex = -1;
  ModelRecord* currentModelRecord = nullptr;

 private:
  void makeCameraCurrent(CameraRecord* c);
  void clearChangeBits();
};
