// The face-overlap filter between human and animal faces.
#include <gtest/gtest.h>

#include <new>
#include <set>
#include <string>

#include "alloc_counter.h"
#include "human_action/animal_face_helpers.h"
#include "human_action/face_overlap_process.h"
#include "kit/result_kit.h"

namespace {

using dovoradad::GXFaceOverlapFrame;
using dovoradad::GXFaceOverlapProcess;

struct Scene {
  du_zadero_face_t faces[2]{};
  gx_animal_face_t animals[2]{};
  gx_pointf_t points[2][3]{};
  du_zadero_human_action_t result{};
  GXFaceOverlapFrame frame;

  Scene(int face_count, int animal_count) {
    for (int i = 0; i < 2; ++i) {
      faces[i].face106.ID = 10 + i;
      faces[i].face106.rect = {100 * i, 0, 100 * i + 50, 50};
      faces[i].face106.score = 0.9f;
      animals[i].id = 20 + i;
      animals[i].animal_type = 0;
      animals[i].rect = {100 * i + 5, 5, 100 * i + 45, 45};
      animals[i].score = 0.08f;
      animals[i].p_key_points = points[i];
      animals[i].key_points_count = 3;
    }
    result.p_face = faces;
    result.face_count = face_count;
    frame.human = &result;
    frame.animals = animals;
    frame.animal_count = animal_count;
  }
};

TEST(FaceOverlap, OverlapRatio) {
  using dovoradad::face_overlap_ratio;
  // A small box wholly inside a large one: intersection over the smaller area.
  EXPECT_GT(face_overlap_ratio({10, 10, 20, 20}, {0, 0, 100, 100}), 1.0f);
  EXPECT_EQ(face_overlap_ratio({0, 0, 10, 10}, {20, 20, 30, 30}), 0.0f);
  // Zero-area boxes overlap nothing; huge boxes do not overflow.
  EXPECT_EQ(face_overlap_ratio({5, 5, 5, 20}, {0, 0, 100, 100}), 0.0f);
  EXPECT_GT(face_overlap_ratio({-2000000000, -2000000000, 2000000000, 2000000000},
                               {0, 0, 100000, 100000}),
            0.5f);
}

TEST(FaceOverlap, HumanWinsAndIsRememberedWhileDecisionsAreKept) {
  GXFaceOverlapProcess process;
  Scene scene(1, 1);
  GXFaceOverlapFrame out;
  process.process(scene.frame, &out);
  EXPECT_EQ(out.human, &scene.result);  // no face dropped: the input's result
  EXPECT_EQ(out.animal_count, 0);
  EXPECT_NE(out.animals, scene.animals);
  // Next frame the cat scores higher but the verdict stands.
  scene.animals[0].score = 0.99f;
  process.process(scene.frame, &out);
  EXPECT_EQ(out.animal_count, 0);
  // Without kept decisions the scores decide afresh.
  process.setKeepDecisions(false);
  process.process(scene.frame, &out);
  EXPECT_EQ(out.animal_count, 1);
  ASSERT_NE(out.human, &scene.result);
  EXPECT_EQ(out.human->face_count, 0);
}

// Memory may run out at any allocation of a frame: that frame throws, and
// the verdicts kept so far stay readable, so the next frames of the same
// faces go on (the verdict list and its missing-frame counts keep one
// length).
TEST(FaceOverlap, AFrameThatRunsOutOfMemoryKeepsTheVerdictsWhole) {
  // The second animal apart from every face: kept.
  auto apart = [](Scene& s) { s.animals[1].rect = {300, 0, 350, 50}; };
  // Three good frames: the verdicts and the animals kept.
  size_t verdicts = 0;
  int animals = 0;
  {
    GXFaceOverlapProcess process;
    Scene good(2, 2);
    apart(good);
    GXFaceOverlapFrame out;
    for (int frame = 0; frame < 3; ++frame) process.process(good.frame, &out);
    verdicts = process.decisions().size();
    animals = out.animal_count;
  }
  ASSERT_GT(verdicts, 0u);
  bool reached = true;
  for (long n = 1; reached; ++n) {
    SCOPED_TRACE("allocation " + std::to_string(n));
    GXFaceOverlapProcess process;
    Scene frames(2, 2);
    apart(frames);
    GXFaceOverlapFrame out;
    try {
      dztest::AllocationFailure failure(n);
      process.process(frames.frame, &out);
      reached = failure.reached();
    } catch (const std::bad_alloc&) {
    }
    for (int frame = 0; frame < 3; ++frame) process.process(frames.frame, &out);
    EXPECT_EQ(process.decisions().size(), verdicts);
    EXPECT_EQ(out.animal_count, animals);
  }
}

TEST(FaceOverlap, TieGoesToTheAnimalAndOnlyTheFirstOverlappingFaceCounts) {
  GXFaceOverlapProcess process;
  Scene scene(2, 1);
  scene.faces[1].face106.rect = scene.faces[0].face106.rect;  // both under the cat
  scene.faces[0].face106.score = 2.0f;  // scores of 1 and above are not scaled
  scene.animals[0].score = 2.0f;
  GXFaceOverlapFrame out;
  process.process(scene.frame, &out);
  ASSERT_NE(out.human, &scene.result);
  ASSERT_EQ(out.human->face_count, 1);
  EXPECT_EQ(out.human->p_face[0].face106.ID, 11);
  EXPECT_EQ(out.animals, scene.animals);
  EXPECT_EQ(out.animal_count, 1);
  // Everything else of the filtered result is the input's.
  EXPECT_EQ(out.human->p_hand, scene.result.p_hand);
  ASSERT_EQ(process.decisions().size(), 1u);
  EXPECT_EQ(process.decisions()[0], std::make_pair(20, 0));
}

TEST(FaceOverlap, FramesWithOneKindOnly) {
  GXFaceOverlapProcess process;
  Scene humans(2, 0);
  GXFaceOverlapFrame out;
  process.process(humans.frame, &out);
  process.process(humans.frame, &out);
  EXPECT_EQ(process.decisions().size(), 2u);  // each face once
  Scene animals(0, 2);
  process.process(animals.frame, &out);
  EXPECT_EQ(process.decisions().size(), 4u);
  // Neither kind: the list is emptied even though decisions are kept.
  Scene none(0, 0);
  process.process(none.frame, &out);
  EXPECT_TRUE(process.decisions().empty());
  // Null arrays with positive counts are empty.
  Scene odd(0, 0);
  odd.result.p_face = nullptr;
  odd.result.face_count = 3;
  odd.frame.animals = nullptr;
  odd.frame.animal_count = 2;
  process.process(odd.frame, &out);
  EXPECT_TRUE(process.decisions().empty());
}

// The rule needs more than half of the smaller box covered, the covered
// part counted in whole pixels (right and bottom columns included).
TEST(FaceOverlap, MoreThanHalfOfTheSmallerBoxMustBeCovered) {
  // 9 x 10 covered pixels of a 20 x 9 box: exactly one half.
  EXPECT_EQ(dovoradad::face_overlap_ratio({0, 0, 20, 9}, {12, 0, 1000, 1000}), 0.5f);
  EXPECT_FLOAT_EQ(dovoradad::face_overlap_ratio({0, 0, 20, 9}, {11, 0, 1000, 1000}), 100.0f / 180.0f);
  for (int face_left : {12, 11}) {
    GXFaceOverlapProcess process;
    Scene scene(1, 1);
    scene.animals[0].rect = {0, 0, 20, 9};
    scene.faces[0].face106.rect = {face_left, 0, 1000, 1000};
    GXFaceOverlapFrame out;
    process.process(scene.frame, &out);
    EXPECT_EQ(out.human, &scene.result) << face_left;
    EXPECT_EQ(out.animal_count, face_left == 12 ? 1 : 0) << face_left;  // the face scores higher
  }
}

// Animal scores below 1 are on a tenth of the face scale; 1 itself is not.
TEST(FaceOverlap, AnimalScoresBelowOneAreScaledByTen) {
  struct {
    float animal_score;
    bool face_kept;
  } cases[] = {{1.0f, true}, {0.5f, false}, {0.15f, true}};
  for (const auto& c : cases) {
    GXFaceOverlapProcess process;
    Scene scene(1, 1);
    scene.faces[0].face106.score = 2.0f;
    scene.animals[0].score = c.animal_score;
    GXFaceOverlapFrame out;
    process.process(scene.frame, &out);
    ASSERT_NE(out.human, nullptr);
    EXPECT_EQ(out.human->face_count, c.face_kept ? 1 : 0) << c.animal_score;
    EXPECT_EQ(out.animal_count, c.face_kept ? 0 : 1) << c.animal_score;
  }
}

// A verdict is kept under the animal's own kind.
TEST(FaceOverlap, AnimalsAreRememberedWithTheirKind) {
  GXFaceOverlapProcess process;
  Scene animals(0, 2);
  animals.animals[0].animal_type = 3;
  GXFaceOverlapFrame out;
  process.process(animals.frame, &out);
  ASSERT_EQ(process.decisions().size(), 2u);
  EXPECT_EQ(process.decisions()[0], std::make_pair(20, 3));
  EXPECT_EQ(process.decisions()[1], std::make_pair(21, 0));
}

// A verdict outlasts its face's absence for 30 frames (other faces in view),
// then it is let go; a long run of faces passing keeps the list short.
TEST(FaceOverlap, VerdictsOfFacesGoneForLongAreLetGo) {
  for (const int gap : {30, 31}) {
    SCOPED_TRACE(gap);
    GXFaceOverlapProcess process;
    Scene scene(1, 1);
    GXFaceOverlapFrame out;
    process.process(scene.frame, &out);  // face 10 beats cat 20
    du_zadero_human_action_t other = scene.result;
    other.p_face = &scene.faces[1];
    other.face_count = 1;
    const GXFaceOverlapFrame away{&other, nullptr, 0};
    for (int frame = 0; frame < gap; ++frame) process.process(away, &out);
    scene.animals[0].score = 0.99f;  // the cat now scores higher
    process.process(scene.frame, &out);
    EXPECT_EQ(out.animal_count, gap <= GXFaceOverlapProcess::kMissingFramesKept ? 0 : 1);
  }
  GXFaceOverlapProcess process;
  Scene passing(1, 0);
  GXFaceOverlapFrame out;
  for (int frame = 0; frame < 1000; ++frame) {
    passing.faces[0].face106.ID = 100 + frame;
    process.process(passing.frame, &out);
  }
  EXPECT_EQ(process.decisions().size(),
            static_cast<size_t>(GXFaceOverlapProcess::kMissingFramesKept) + 1);
}

TEST(FaceOverlap, RepeatedFilteringOwnsOnlyItsCopies) {
  GXFaceOverlapProcess process;
  dztest::ResultGenerator gen(8);
  for (int frame = 0; frame < 6; ++frame) {
    du_zadero_human_action_t* r = gen.Next();
    gx_animal_face_t animals[3]{};
    gx_pointf_t pts[3][4]{};
    for (int i = 0; i < 3; ++i) {
      animals[i].id = i;
      animals[i].score = 0.01f * float(frame * 20 + i);
      animals[i].p_key_points = pts[i];
      animals[i].key_points_count = 4;
      if (i < r->face_count) animals[i].rect = r->p_face[i].face106.rect;
    }
    GXFaceOverlapFrame in;
    in.human = r;
    in.animals = animals;
    in.animal_count = 3;
    GXFaceOverlapFrame out;
    process.process(in, &out);
    if (out.animals != animals) {
      for (int i = 0; i < out.animal_count; ++i) EXPECT_NE(out.animals[i].p_key_points, nullptr);
    }
  }
}

TEST(AnimalFaces, CopyExceptReusesArraysAndIgnoresForeignIndices) {
  gx_pointf_t pts[3][2] = {{{1, 2}, {3, 4}}, {{5, 6}, {7, 8}}, {{9, 10}, {11, 12}}};
  gx_animal_face_t src[3]{};
  for (int i = 0; i < 3; ++i) {
    src[i].id = i;
    src[i].animal_type = 10;
    src[i].p_key_points = pts[i];
    src[i].key_points_count = 2;
  }
  gx_animal_face_t* dst = nullptr;
  int count = 0;
  dovoradad::copy_animal_faces_except(src, 3, &dst, &count, {});
  ASSERT_EQ(count, 3);
  gx_pointf_t* first = dst[0].p_key_points;
  EXPECT_NE(first, pts[0]);
  dovoradad::copy_animal_faces_except(src, 3, &dst, &count, {});
  EXPECT_EQ(dst[0].p_key_points, first);
  dovoradad::copy_animal_faces_except(src, 3, &dst, &count, {1, 5, -2});
  ASSERT_EQ(count, 2);
  EXPECT_EQ(dst[1].id, 2);
  EXPECT_EQ(dst[1].p_key_points[1].y, 12.0f);
  dovoradad::copy_animal_faces_except(src, 3, &dst, &count, {0, 1, 2});
  EXPECT_EQ(count, 0);
  EXPECT_EQ(dst, nullptr);
}

}  // namespace
