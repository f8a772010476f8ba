// The transform stack: records taken only on a change, replay with lazily
// computed products, the projection matrices, and the capacities.
#include <gtest/gtest.h>

#include "console/ee/Console.h"
#include "lib/Lumo/TransformStack.h"
#include "lib/Lumo/tests/RowVector.h"

namespace {


// Vectors are rows, so the offsets land in row 3; the tests below read them back as at(m, 3, 0)
// and at(m, 3, 2).
Math::Matrix4 translation(float x, float y, float z) { return Math::Matrix4().setTranslation(Math::Vector3(x, y, z)); }


TEST(TransformStack, RecordsAreTakenOnlyWhenAStackChanged) {
  TransformStack ts;
  ModelRecord* first = ts.getModelRecord();
  EXPECT_EQ(first, ts.modelRecordAt(0));
  EXPECT_EQ(first->cameraIndex, 0);
  EXPECT_EQ(first->model, Math::Matrix4::identity);
  EXPECT_EQ(ts.getModelRecord(), first);

  // The steps build on one another. A change counts by the call, not by the value: pushing an
  // equal matrix already takes a new record. View and projection changes raise both indices, since
  // a model record refers to its camera record by index.
  struct Step {
    const char* name;
    void (*change)(TransformStack&);
    int modelIndex, cameraIndex;
  };
  const Step steps[] = {
      {"push of an equal matrix", [](TransformStack& t) { t.model->push(); }, 1, 0},
      {"model load", [](TransformStack& t) { t.model->load(translation(1, 0, 0)); }, 2, 0},
      {"pop", [](TransformStack& t) { t.model->pop(); }, 3, 0},
      {"view load", [](TransformStack& t) { t.view->load(translation(0, 0, -5)); }, 4, 1},
      {"projection load", [](TransformStack& t) { TransformStack::setOrtho(*t.projection, -1, 1, -1, 1, 1, 3); },
       5, 2},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    s.change(ts);
    ModelRecord* r = ts.getModelRecord();
    EXPECT_EQ(ts.modelIndex, s.modelIndex);
    EXPECT_EQ(ts.cameraIndex, s.cameraIndex);
    EXPECT_EQ(r->cameraIndex, s.cameraIndex);
    EXPECT_EQ(ts.getModelRecord(), r);
  }
  ts.reset();
  EXPECT_EQ(ts.getModelRecord(), ts.modelRecordAt(0));
  EXPECT_EQ(ts.cameraIndex, 0);
}

TEST(TransformStack, ProductsFollowTheRowVectorOrder) {
  TransformStack ts;
  ts.view->load(translation(0, 0, -5));
  TransformStack::setFrustum(*ts.projection, -1, 1, -1, 1, 1, 10);
  ts.model->load(translation(1, 2, 0));
  const Math::Matrix4& mvp = ts.getModelViewProjection();
  // The model origin goes to (1, 2, -5) in view space, then through the frustum.
  Math::Vector4 clip = rowTimes(Math::Vector4(0, 0, 0, 1), mvp);
  Math::Vector4 expected = rowTimes(Math::Vector4(1, 2, -5, 1), ts.projection->top());
  for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(clip[i], expected[i]) << i;
  // Column 3 of the frustum negates z, so w is 5 for a point at z = -5.
  EXPECT_FLOAT_EQ(clip.w, 5.0f);
}

TEST(TransformStack, ReplayComputesEachProductOnce) {
  TransformStack ts;
  ts.view->load(translation(0, 0, -5));
  ts.model->load(translation(1, 0, 0));
  ModelRecord* a = ts.getModelRecord();
  ts.model->load(translation(2, 0, 0));
  ModelRecord* b = ts.getModelRecord();
  ASSERT_NE(a, b);
  EXPECT_EQ(a->cameraIndex, b->cameraIndex);

  const Math::Matrix4* mvp = nullptr;
  EXPECT_EQ(ts.restoreModelRecord(a, &mvp), 1);
  ASSERT_EQ(mvp, &a->modelViewProjection);
  EXPECT_EQ(a->mvpValid, 1);
  EXPECT_FLOAT_EQ(at(*mvp, 3, 0), 1.0f);
  EXPECT_FLOAT_EQ(at(*mvp, 3, 2), -5.0f);
  // The current record again: its cached matrix, nothing recomputed.
  a->modelViewProjection.m[0] = 42.0f;
  // The 42 written into the cache is a marker: a new multiplication would overwrite it. The result
  // 0 says that the record was already current.
  EXPECT_EQ(ts.restoreModelRecord(a, &mvp), 0);
  EXPECT_EQ(mvp->m[0], 42.0f);
  EXPECT_EQ(b->mvpValid, 0);
  EXPECT_EQ(ts.restoreModelRecord(b, &mvp), 1);
  EXPECT_FLOAT_EQ(at(*mvp, 3, 0), 2.0f);
  EXPECT_EQ(ts.restoreModelRecord(nullptr, &mvp), 0);
  EXPECT_EQ(mvp, nullptr);
  EXPECT_EQ(ts.currentModelRecord, nullptr);
}

TEST(TransformStack, SetModelRecordLoadsTheStacksWithoutAChange) {
  TransformStack ts;
  ts.model->load(translation(3, 0, 0));
  ModelRecord* a = ts.getModelRecord();
  ts.view->load(translation(0, 1, 0));
  ts.model->load(translation(4, 0, 0));
  ModelRecord* b = ts.getModelRecord();
  ASSERT_NE(a->cameraIndex, b->cameraIndex);
  EXPECT_EQ(ts.setModelRecord(a), 1);
  EXPECT_EQ(ts.model->top(), a->model);
  // a was recorded before the view was loaded, so its camera record still holds the identity.
  EXPECT_EQ(ts.view->top(), Math::Matrix4::identity);
  // Loading the stacks from a record must not count as a change, or this would take a new record
  // instead of returning a.
  EXPECT_EQ(ts.getModelRecord(), a);
  EXPECT_EQ(ts.setModelRecord(a), 0);
  EXPECT_EQ(ts.setModelRecord(nullptr), 0);
  EXPECT_EQ(ts.currentModelRecord, nullptr);
}

TEST(TransformStack, ProjectionMatrices) {
  MatrixStack stack(1, "test");
  TransformStack::setFrustum(stack, -1, 1, -1, 1, 1, 3);
  const Math::Matrix4& f = stack.top();
  // With near 1 and far 3: 2 * 1 / (1 + 1) = 1, then -(3 + 1) / (3 - 1) = -2 and -2 * 3 * 1 / (3 -
  // 1) = -3.
  EXPECT_FLOAT_EQ(at(f, 0, 0), 1.0f);
  EXPECT_FLOAT_EQ(at(f, 2, 2), -2.0f);
  EXPECT_FLOAT_EQ(at(f, 3, 2), -3.0f);
  EXPECT_FLOAT_EQ(at(f, 2, 3), -1.0f);
  EXPECT_FLOAT_EQ(at(f, 3, 3), 0.0f);
  TransformStack::setFrustum(stack, 0, 2, -1, 3, 1, 3);
  // An off-centre window moves the centre through row 2: (2 + 0) / (2 - 0) = 1 and (3 - 1) / (3 +
  // 1) = 0.5.
  EXPECT_FLOAT_EQ(at(stack.top(), 2, 0), 1.0f);
  EXPECT_FLOAT_EQ(at(stack.top(), 2, 1), 0.5f);
  TransformStack::setOrtho(stack, 0, 4, 0, 2, 1, 3);
  const Math::Matrix4& o = stack.top();
  // The scales are 2 / 4, 2 / 2 and -2 / (3 - 1). Row 3 centres the box: -(4 + 0) / 4, -(2 + 0) /
  // 2 and -(3 + 1) / (3 - 1).
  EXPECT_FLOAT_EQ(at(o, 0, 0), 0.5f);
  EXPECT_FLOAT_EQ(at(o, 1, 1), 1.0f);
  EXPECT_FLOAT_EQ(at(o, 2, 2), -1.0f);
  EXPECT_FLOAT_EQ(at(o, 3, 0), -1.0f);
  EXPECT_FLOAT_EQ(at(o, 3, 1), -1.0f);
  EXPECT_FLOAT_EQ(at(o, 3, 2), -2.0f);
  EXPECT_FLOAT_EQ(at(o, 3, 3), 1.0f);
}

TEST(TransformStack, PrintNamesBothIndices) {
  TransformStack ts;
  ts.getModelRecord();
  std::ostringstream out;
  ts.print(out);
  EXPECT_EQ(out.str(), "STACK: st=0 pvSt=0 \n");
}

TEST(TransformStackDeathTest, CapacitiesAreFatalAndNamed) {
  // EXPECT_EXIT runs each function in a child process, so the halt does not end the test run. The
  // lambdas capture nothing, which lets them convert to plain function pointers.
  struct Case {
    const char* name;
    void (*overflow)();
    const char* message;
  };
  const Case cases[] = {
      {"model stack", [] {
         TransformStack ts;
         // The bottom matrix already counts, so 15 pushes fill the stack and the 16th would be
         // matrix 17.
         for (int i = 0; i < 16; ++i) ts.model->push();
       },
       "the model stack holds 16 matrices: push of matrix 17"},
      {"pop of the bottom", [] {
         TransformStack ts;
         ts.view->pop();
       },
       "the view stack has only its bottom matrix"},
      {"camera records", [] {
         TransformStack ts;
         for (int i = 0; i < 97; ++i) {
           // Loading the identity over itself still counts as a change, so each pass takes a
           // record and pass 97 goes over the limit.
           ts.view->load(Math::Matrix4::identity);
           ts.getCameraRecord();
         }
       },
       "a frame holds 96 camera records: record 97"},
      {"model records", [] {
         TransformStack ts;
         for (int i = 0; i < 2049; ++i) {
           // Only the model changes, so one camera record serves all passes and the limit of 96 is
           // not reached first.
           ts.model->load(Math::Matrix4::identity);
           ts.getModelRecord();
         }
       },
       "a frame holds 2048 model records: record 2049"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EXIT(c.overflow(), testing::ExitedWithCode(ee::kHaltStatus), c.message);
  }
}

}  // namespace
