// The cat tracker through the real compact tracking framework: the tracking
// creator of the table builds a single-thread tracking handle over a scripted
// detector and per-target aligners that put 18 points on a moving face; the
// handle's records follow it in frame coordinates.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "aligner_test_kit.h"
#include "animal_face/AnimalFaceHandle.h"
#include "scripted_animals.h"
#include "vizov/compact_track/tracker_builder.h"

namespace {

using vizov::testkit::World;

// The creator table holds plain function pointers, which cannot capture, so the scene, the current
// frame number and the aligner factory reach the callbacks through these globals. The test sets
// them before it creates the handle and clears the two pointers after destroying it.
std::shared_ptr<World> g_world;
int64_t g_frame = 0;
vizov::testkit::AligningFactory* g_factory = nullptr;

// A 100 x 100 box moving 6 pixels right per frame: frame 0 gives left 40 and frame 3 gives left
// 58, well inside the 320-pixel picture.
cv_rect_t FaceAt(int64_t frame) {
  const int dx = static_cast<int>(6 * frame);
  return cv_rect_t{40 + dx, 30, 140 + dx, 130};
}

// 18 points on a 6 x 3 grid whose corners are the box corners, and 18 extra
// points inside it.
void PlaceCat(vizov::landmarks_result& r, const cv_rect_t& f) {
  // The points below are appended, so anything the record already holds must go first.
  r.points.clear();
  r.extra_points.clear();
  const float w = static_cast<float>(f.right - f.left), h = static_cast<float>(f.bottom - f.top);
  for (int k = 0; k < 18; ++k) {
    // Column k % 6, row k / 6 in whole numbers: k = 9 is column 3, row 1, so 60 right of and 50
    // below the corner of a 100 x 100 box; k = 17 lands on the bottom right corner.
    r.points.push_back({f.left + w * (k % 6) / 5, f.top + h * (k / 6) / 2, 0.f});
    r.extra_points.push_back({f.left + 3.0f * k + (k % 4), f.top + 2.0f * k - (k % 5), 0.f});
  }
  r.score = 0.9f;
}

int WorldDetectorCreate(cv_common_model_t, cv_detector_base_t** out) {
  *out = new vizov::testkit::WorldDetector(g_world);
  return 0;
}

// Serves both tracking entries of the table. The release gives the tracker to the caller; a null
// one becomes code -4.
int FactoryTracking(cv_common_model_t, cv_detector_base_t* detector, int flags,
                    cv_compact_tracker_t** out) {
  *out = vizov::create_tracker_from_factory<cv_detection_result_t, vizov::landmarks_result>(
             *g_factory, detector, static_cast<unsigned>(flags))
             .release();
  return *out != nullptr ? 0 : -4;
}

TEST(AnimalFramework, CatFollowedThroughCompactTracking) {
  g_world = std::make_shared<World>();
  // Detector and aligners both read g_frame rather than an argument, so they agree on where the
  // face is.
  g_world->faces = [](int64_t) { return std::vector<cv_rect_t>{FaceAt(g_frame)}; };
  vizov::testkit::AligningFactory factory;
  factory.configure = [](vizov::testkit::ScriptedAligner& a) {
    a.world = g_world;
    a.on_batch = [](vizov::landmarks_result& r) { PlaceCat(r, FaceAt(g_frame)); };
    a.on_align = [](vizov::landmarks_result& r) { PlaceCat(r, FaceAt(g_frame)); };
  };
  g_factory = &factory;
  const dovoradad::GXAnimalCreators& library = dovoradad::gx_library_animal_creators();
  const dovoradad::GXAnimalCreators creators = {&WorldDetectorCreate, &FactoryTracking,
                                                &FactoryTracking, library.set_param_alt,
                                                library.set_detect_filter};
  const dovoradad::GXAnimalCreators* previous = dovoradad::gx_set_animal_creators(&creators);

  // Version 3.0.9: no label selector (the scripted detector labels 0).
  const std::string package = animaltest::AnimalPackage("M_Cat", "catface", 3, 0, 9);
  du_zadero_animal_face_handle_t handle = nullptr;
  ASSERT_EQ(du_zadero_tracker_animal_face_create_from_buffer(
                reinterpret_cast<const unsigned char*>(package.data()),
                static_cast<int>(package.size()), 0x10000, &handle),
            0);
  std::vector<unsigned char> frame(320 * 240, 77);
  int first_id = -1;
  // The global itself is the loop counter: the picture never changes, and only this moves the
  // face.
  for (g_frame = 0; g_frame < 4; ++g_frame) {
    SCOPED_TRACE(g_frame);
    gx_animal_face_t* faces = nullptr;
    int count = 0;
    ASSERT_EQ(du_zadero_tracker_animal_face_track(handle, frame.data(), 0, 320, 240, 320,
                                                  GX_CLOCKWISE_ROTATE_0, GX_DETECT_CAT_FACE,
                                                  &faces, &count),
              0);
    ASSERT_EQ(count, 1);
    const cv_rect_t box = FaceAt(g_frame);
    EXPECT_EQ(faces[0].key_points_count, 20);
    EXPECT_EQ(faces[0].rect.left, box.left);
    EXPECT_EQ(faces[0].rect.bottom, box.bottom);
    // Points 9 and 10 lie 60 and 80 right of the box's left edge, hence 70.
    EXPECT_FLOAT_EQ(faces[0].p_key_points[18].x, box.left + 70.0f);  // midpoint of 9 and 10
    EXPECT_NE(faces[0].pitch, 0.0f);
    if (first_id < 0) first_id = faces[0].id;
    EXPECT_EQ(faces[0].id, first_id);
  }
  // The handle goes first, while the factory and scene its tracker was built from still exist.
  du_zadero_tracker_animal_face_destroy(handle);
  dovoradad::gx_set_animal_creators(previous);
  g_factory = nullptr;
  g_world.reset();
}

}  // namespace
