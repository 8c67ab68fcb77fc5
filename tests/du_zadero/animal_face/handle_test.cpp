// The animal-face handle and its exported family over scripted tracking:
// codes and messages, package versions and settings, the cat-and-dog overlap
// rule across frames, faces lost and leaving, image mode, parameters.
#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "animal_face/AnimalFaceHandle.h"
#include "log_capture.h"
#include "package_writer.h"
#include "scripted_animals.h"

namespace {

using animaltest::AnimalPackage;
using animaltest::SceneFace;
using dovoradad::AnimalFaceHandle;

constexpr unsigned kHandleCallingThread = 0x10000;
constexpr unsigned kImageMode = 0x40000;
constexpr unsigned kBoth = GX_DETECT_CAT_FACE | GX_DETECT_DOG_FACE;

int CountOf(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class AnimalHandleTest : public ::testing::Test {
 protected:
  void Make(unsigned config, std::vector<std::string> packages) {
    ASSERT_EQ(du_zadero_tracker_animal_face_create(nullptr, config, &handle), 0);
    for (const std::string& p : packages) {
      ASSERT_EQ(du_zadero_tracker_animal_face_add_sub_model_from_buffer(
                    handle, reinterpret_cast<const unsigned char*>(p.data()),
                    static_cast<int>(p.size())),
                0);
    }
  }
  void TearDown() override { du_zadero_tracker_animal_face_destroy(handle); }

  // One grey 320 x 240 frame; the records handed out.
  std::vector<gx_animal_face_t> Track(unsigned config = kBoth, int* code = nullptr) {
    gx_animal_face_t* faces = nullptr;
    int count = -1;
    const int rc = du_zadero_tracker_animal_face_track(handle, frame.data(), GX_PIX_FMT_GRAY8,
                                                       320, 240, 320, GX_CLOCKWISE_ROTATE_0,
                                                       config, &faces, &count);
    if (code != nullptr) *code = rc;
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(faces == nullptr, count == 0);
    return std::vector<gx_animal_face_t>(faces, faces + count);
  }
  AnimalFaceHandle& Handle() { return *static_cast<AnimalFaceHandle*>(handle); }

  animaltest::ScriptedAnimals world;
  du_zadero_animal_face_handle_t handle = nullptr;
  std::vector<unsigned char> frame = std::vector<unsigned char>(320 * 240, 90);
  const std::string cat_pkg = AnimalPackage("M_Cat_Face", "catface", 3, 1, 0);
  const std::string dog_pkg = AnimalPackage("M_Dog_Face", "dogface", 2, 0, 0);
};

TEST_F(AnimalHandleTest, CodesAndMessages) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(cat_pkg.data());
  EXPECT_EQ(du_zadero_tracker_animal_face_create(nullptr, 0, nullptr), -1);
  du_zadero_animal_face_handle_t h = reinterpret_cast<void*>(1);
  EXPECT_EQ(du_zadero_tracker_animal_face_create_from_buffer(bytes, -5, 0, &h), -1);
  EXPECT_EQ(h, nullptr);
  // A size with no bytes behind it is refused, not taken as no model.
  h = reinterpret_cast<void*>(1);
  EXPECT_EQ(du_zadero_tracker_animal_face_create_from_buffer(nullptr, 16, 0, &h), -1);
  EXPECT_EQ(h, nullptr);
  // No bytes is no model: a handle without one.
  for (const unsigned char* none : {bytes, static_cast<const unsigned char*>(nullptr)}) {
    ASSERT_EQ(du_zadero_tracker_animal_face_create_from_buffer(none, 0, 0, &h), 0);
    EXPECT_NE(h, nullptr);
    du_zadero_tracker_animal_face_destroy(h);
  }
  std::string log = dz_test::CapturedLog([&] {
    EXPECT_LT(du_zadero_tracker_animal_face_create("/no/such/file.model", 0, &h), 0);
  });
  EXPECT_EQ(h, nullptr);
  EXPECT_NE(log.find("failed to load sub model /no/such/file.model"), std::string::npos);
  Make(kHandleCallingThread, {});
  const std::string other = AnimalPackage("M_Horse", "catface", 3, 1, 0);
  log = dz_test::CapturedLog([&] {
    EXPECT_EQ(du_zadero_tracker_animal_face_add_sub_model_from_buffer(
                  handle, reinterpret_cast<const unsigned char*>(other.data()),
                  static_cast<int>(other.size())),
              -4);
  });
  EXPECT_NE(log.find("M_Horse not support in sdk"), std::string::npos);
  EXPECT_NE(log.find("is not a valid model -4"), std::string::npos);
  EXPECT_EQ(du_zadero_tracker_animal_face_add_sub_model_from_buffer(handle, bytes, 0), -1);
  EXPECT_EQ(du_zadero_tracker_animal_face_add_sub_model_from_buffer(handle, bytes, -1), -1);
  EXPECT_EQ(du_zadero_tracker_animal_face_add_sub_model_from_buffer(nullptr, bytes, 10), -2);
  EXPECT_EQ(du_zadero_tracker_animal_face_add_sub_model(nullptr, "x"), -2);
  EXPECT_EQ(du_zadero_tracker_animal_face_remove_model_by_config(nullptr, 0), -2);
  EXPECT_EQ(du_zadero_tracker_animal_face_reset(nullptr), -2);
  EXPECT_EQ(du_zadero_tracker_animal_face_setparam(nullptr, 1, 2), -2);
  gx_animal_face_t* faces = nullptr;
  int count = 0;
  EXPECT_EQ(du_zadero_tracker_animal_face_track(nullptr, frame.data(), 0, 320, 240, 320,
                                                GX_CLOCKWISE_ROTATE_0, 1, &faces, &count),
            -2);
  EXPECT_EQ(du_zadero_tracker_animal_face_track(handle, frame.data(), 0, 320, 240, 320,
                                                GX_CLOCKWISE_ROTATE_0, 1, nullptr, &count),
            -1);
  EXPECT_EQ(du_zadero_tracker_animal_face_track(handle, nullptr, 0, 320, 240, 320,
                                                GX_CLOCKWISE_ROTATE_0, 1, &faces, &count),
            -1);
  EXPECT_EQ(du_zadero_tracker_animal_face_track(handle, frame.data(), 0, 321, 240, 320,
                                                GX_CLOCKWISE_ROTATE_0, 1, &faces, &count),
            -1);
  EXPECT_EQ(du_zadero_animal_face_detect_from_multi_plane_image(handle, nullptr,
                                                                GX_CLOCKWISE_ROTATE_0, 1, &faces,
                                                                &count),
            -1);
  du_zadero_tracker_animal_face_destroy(nullptr);
}

// A package holding its species' parts, one of them a package cut short:
// the part is said to be damaged, not missing.
TEST_F(AnimalHandleTest, APartThatDoesNotOpenIsSaidToBeDamaged) {
  const std::string inner = dz_test::WritePackage(dz_test::MakeMeta("inner"),
                                                  {{"net", std::string(1000, 'n')}});
  const std::string damaged = dz_test::WritePackage(
      dz_test::MakeMeta("M_Cat_Face"),
      {{"catface_detect.model", inner.substr(0, inner.size() / 2)}, {"catface_track.model", inner}});
  Make(kHandleCallingThread, {});
  int rc = 0;
  testing::internal::CaptureStderr();
  const std::string log = dz_test::CapturedLog([&] {
    rc = du_zadero_tracker_animal_face_add_sub_model_from_buffer(
        handle, reinterpret_cast<const unsigned char*>(damaged.data()),
        static_cast<int>(damaged.size()));
  });
  const std::string package_line = testing::internal::GetCapturedStderr();
  EXPECT_NE(rc, 0);
  EXPECT_NE(package_line.find("model package catface_detect.model is cut short"),
            std::string::npos)
      << package_line;
  EXPECT_NE(log.find("failed to open catface_detect.model in model package M_Cat_Face (-8): the "
                     "package holds the part but it is damaged"),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("lacks a part"), std::string::npos) << log;
}

TEST_F(AnimalHandleTest, VersionsChooseTheLabelSelectorAndSettingsReachTheHandle) {
  struct Case {
    const char* name;
    const char* species;
    int major, minor, patch;
    int selectors;
  };
  const Case cases[] = {{"M_Cat", "catface", 3, 0, 9, 0}, {"M_Cat", "catface", 3, 1, 0, 1},
                        {"M_Cat", "catface", 4, 0, 0, 1}, {"M_Dog", "dogface", 1, 9, 9, 0},
                        {"M_Dog", "dogface", 2, 0, 0, 1}, {"M_Dog", "dogface", 2, 0, 1, 1}};
  Make(kHandleCallingThread, {});
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.minor));
    world.filters_installed.clear();
    world.params.clear();
    const std::string p = AnimalPackage(c.name, c.species, c.major, c.minor, c.patch);
    ASSERT_EQ(du_zadero_tracker_animal_face_add_sub_model_from_buffer(
                  handle, reinterpret_cast<const unsigned char*>(p.data()),
                  static_cast<int>(p.size())),
              0);
    const std::string species = c.species == std::string("catface") ? "cat" : "dog";
    EXPECT_EQ(world.filters_installed[species], c.selectors);
    // Limit 32, interval 24, threshold 200 (cat) or 1000 (dog): the nearest
    // thousandth, as setScoreThreshold sends it.
    const std::vector<std::pair<int, int>> expected = {
        {1, 32}, {2, 24}, {7, species == "cat" ? 200 : 1000}};
    EXPECT_EQ(world.params, expected);
  }
  // "Cat" and "Dog" in one name: a dog tracker.
  const std::string both = AnimalPackage("M_CatDog", "dogface", 2, 0, 0);
  ASSERT_EQ(du_zadero_tracker_animal_face_add_sub_model_from_buffer(
                handle, reinterpret_cast<const unsigned char*>(both.data()),
                static_cast<int>(both.size())),
            0);
  EXPECT_EQ(Handle().speciesMap["dogface"]->modelType, GX_ANIMAL_DOG);
  // A failing creator leaves the loaded tracker in the map.
  world.create_code = -8;
  const std::string log = dz_test::CapturedLog([&] {
    EXPECT_EQ(du_zadero_tracker_animal_face_add_sub_model_from_buffer(
                  handle, reinterpret_cast<const unsigned char*>(cat_pkg.data()),
                  static_cast<int>(cat_pkg.size())),
              -8);
  });
  EXPECT_NE(log.find("failed to create face track: -8"), std::string::npos);
  EXPECT_NE(log.find("catface add model failed,-8"), std::string::npos);
  EXPECT_TRUE(Handle().speciesMap["catface"]->created);
}

// A package of a loaded species that does not load answers its code and
// leaves the species tracking as before.
TEST_F(AnimalHandleTest, ARefusedPackageLeavesTheLoadedSpecies) {
  Make(kHandleCallingThread, {cat_pkg, dog_pkg});
  world.scene["cat"] = {{3, 0.8f, {0, 0, 100, 100}, 18}};
  world.scene["dog"] = {{9, 7.0f, {200, 50, 300, 150}, 102}};
  const std::vector<gx_animal_face_t> before = Track();
  ASSERT_EQ(before.size(), 2u);
  world.create_code = -8;
  for (const std::string* p : {&cat_pkg, &dog_pkg}) {
    dz_test::CapturedLog([&] {
      EXPECT_EQ(du_zadero_tracker_animal_face_add_sub_model_from_buffer(
                    handle, reinterpret_cast<const unsigned char*>(p->data()),
                    static_cast<int>(p->size())),
                -8);
    });
  }
  world.create_code = 0;
  const std::vector<gx_animal_face_t> after = Track();
  ASSERT_EQ(after.size(), before.size());
  for (size_t i = 0; i < after.size(); ++i) {
    EXPECT_EQ(after[i].id, before[i].id);
    EXPECT_EQ(after[i].animal_type, before[i].animal_type);
    EXPECT_EQ(after[i].rect.left, before[i].rect.left);
    EXPECT_EQ(after[i].rect.bottom, before[i].rect.bottom);
  }
}

TEST_F(AnimalHandleTest, CatMovingDogArrivingOnItThenHistoryDecides) {
  Make(kHandleCallingThread, {cat_pkg, dog_pkg});
  world.scene["cat"] = {{3, 0.8f, {0, 0, 100, 100}, 18}};
  std::vector<gx_animal_face_t> r = Track();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].key_points_count, 20);
  EXPECT_EQ(r[0].rect.right, 100);
  // The first frame with targets is tracked three times.
  EXPECT_EQ(world.tracks["cat"], 3);
  world.scene["cat"] = {{3, 0.8f, {4, 2, 104, 102}, 18}};
  r = Track();
  EXPECT_EQ(world.tracks["cat"], 4);
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].rect.left, 4);
  // A dog scoring 7 on the cat: overlap 8281 / 10000, but the cat (0.8 counts
  // as 8) was there first.
  world.scene["cat"] = {{3, 0.8f, {0, 0, 100, 100}, 18}};
  world.scene["dog"] = {{9, 7.0f, {10, 10, 110, 110}, 102}};
  EXPECT_NEAR(AnimalFaceHandle::overlap({0, 0, 100, 100}, {10, 10, 110, 110}), 0.8281f, 1e-6);
  r = Track();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].animal_type, GX_ANIMAL_CAT);
  // Whatever the scores now, the history keeps the cat.
  world.scene["dog"] = {{9, 70.0f, {10, 10, 110, 110}, 102}};
  r = Track();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].animal_type, GX_ANIMAL_CAT);
  // The cat is lost: the dog stays.
  world.scene["cat"] = {};
  r = Track();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].animal_type, GX_ANIMAL_DOG);
  EXPECT_EQ(r[0].key_points_count, 102);
  EXPECT_EQ(r[0].side_values[0], 0.5f);
  // A second dog; then one leaves; then nothing at all.
  world.scene["dog"] = {{9, 7.0f, {10, 10, 110, 110}, 102}, {11, 3.0f, {200, 50, 300, 150}, 102}};
  r = Track();
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[1].id, 11);
  world.scene["dog"] = {{11, 3.0f, {200, 50, 300, 150}, 102}};
  r = Track();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].id, 11);
  world.scene["dog"] = {};
  r = Track();
  EXPECT_TRUE(r.empty());
  EXPECT_TRUE(Handle().speciesHistory.empty());
  EXPECT_EQ(world.live_arrays, 0);
}

TEST_F(AnimalHandleTest, NewPairWithoutHistoryGoesToTheHigherScore) {
  Make(kHandleCallingThread, {cat_pkg, dog_pkg});
  world.scene["cat"] = {{3, 0.5f, {0, 0, 100, 100}, 18}};
  world.scene["dog"] = {{9, 7.0f, {10, 10, 110, 110}, 102}};
  std::vector<gx_animal_face_t> r = Track();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].animal_type, GX_ANIMAL_DOG);  // 5 < 7
  ASSERT_EQ(Handle().speciesHistory.size(), 1u);
  EXPECT_EQ(Handle().speciesHistory[0], std::make_pair(9, GX_ANIMAL_DOG));
  // Exactly one half does not count as overlapping.
  EXPECT_EQ(AnimalFaceHandle::overlap({0, 0, 8, 1}, {7, -5, 100, 100}), 0.5f);
  // Boxes without area overlap nothing; huge boxes do not overflow.
  EXPECT_EQ(AnimalFaceHandle::overlap({5, 5, 5, 50}, {0, 0, 100, 100}), 0.0f);
  EXPECT_EQ(AnimalFaceHandle::overlap({-2000000000, -2000000000, 2000000000, 2000000000},
                                      {-2000000000, -2000000000, 2000000000, 2000000000}),
            1.0f);
}

// Cat and dog faces on one spot across frames: which ids each frame keeps.
TEST_F(AnimalHandleTest, OverlapRuleCases) {
  Make(kHandleCallingThread, {cat_pkg, dog_pkg});
  struct Frame {
    std::vector<SceneFace> cats, dogs;
    std::vector<int> kept;
  };
  const cv_rect_t spot = {0, 0, 100, 100}, near = {10, 10, 110, 110};
  const struct {
    const char* name;
    std::vector<Frame> frames;
  } cases[] = {
      {"a cat scoring 1 counts once", {{{{3, 1.0f, spot, 18}}, {{9, 5.0f, near, 102}}, {9}}}},
      {"a tie goes to the cat", {{{{3, 2.0f, spot, 18}}, {{9, 2.0f, near, 102}}, {3}}}},
      {"exactly half an overlap keeps both",
       {{{{3, 0.5f, spot, 18}}, {{9, 7.0f, {1, 51, 101, 151}, 102}}, {3, 9}}}},
      // 101 x 51 of the cat's 100 x 100: just over half.
      {"just over half an overlap settles the pair",
       {{{{3, 0.5f, spot, 18}}, {{9, 7.0f, {0, 50, 100, 150}, 102}}, {9}}}},
      {"two dogs on one spot", {{{}, {{9, 7.0f, spot, 102}, {11, 3.0f, near, 102}}, {9, 11}}}},
      {"a dog seen first keeps the spot",
       {{{}, {{9, 7.0f, near, 102}}, {9}}, {{{3, 0.9f, spot, 18}}, {{9, 7.0f, near, 102}}, {9}}}},
      {"a lone cat seen first keeps the spot",
       {{{{3, 0.5f, spot, 18}}, {}, {3}}, {{{3, 0.5f, spot, 18}}, {{9, 7.0f, near, 102}}, {3}}}},
      {"a pair's winner by score keeps the spot",
       {{{{3, 0.8f, spot, 18}}, {{9, 7.0f, near, 102}}, {3}},
        {{{3, 0.8f, spot, 18}}, {{9, 70.0f, near, 102}}, {3}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(du_zadero_tracker_animal_face_reset(handle), 0);
    for (const Frame& f : c.frames) {
      world.scene["cat"] = f.cats;
      world.scene["dog"] = f.dogs;
      std::vector<int> ids;
      for (const gx_animal_face_t& face : Track()) ids.push_back(face.id);
      EXPECT_EQ(ids, f.kept);
    }
  }
}

TEST_F(AnimalHandleTest, MissingModelMessagesAndZeroConfiguration) {
  Make(0, {});
  const std::string log = dz_test::CapturedLog([&] {
    for (int i = 0; i < 250; ++i) Track(GX_DETECT_CAT_FACE);
  });
  EXPECT_EQ(CountOf(log, "Cannot detect cat_face, cat_face model not in memory!"), 1);
  // Call 11 above, then call 251 and no other up to 260.
  const std::string later = dz_test::CapturedLog([&] { Track(GX_DETECT_CAT_FACE); });
  EXPECT_EQ(CountOf(later, "Cannot detect cat_face, cat_face model not in memory!"), 1);
  const std::string quiet = dz_test::CapturedLog([&] {
    for (int i = 0; i < 9; ++i) Track(GX_DETECT_CAT_FACE);
  });
  EXPECT_EQ(CountOf(quiet, "Cannot detect cat_face"), 0);
  EXPECT_EQ(Handle().catCalls, 260);
  EXPECT_EQ(Handle().dogCalls, 0);
  // With a tracker made by a setting, the tracker's own message instead.
  EXPECT_EQ(du_zadero_tracker_animal_face_setparam(handle, GX_ANIMAL_PARAM_CAT_LIMIT, 4), 0);
  const std::string tracker_log = dz_test::CapturedLog([&] {
    for (int i = 0; i < 11; ++i) Track(GX_DETECT_CAT_FACE);
  });
  EXPECT_EQ(CountOf(tracker_log, "cannot detect catface, catface model not in memory"), 1);
  EXPECT_EQ(CountOf(tracker_log, "Cannot detect cat_face"), 0);
  // Configuration 0: no records and no array.
  gx_animal_face_t* faces = reinterpret_cast<gx_animal_face_t*>(&faces);
  int count = 5;
  EXPECT_EQ(du_zadero_tracker_animal_face_track(handle, frame.data(), 0, 320, 240, 320,
                                                GX_CLOCKWISE_ROTATE_0, 0, &faces, &count),
            0);
  EXPECT_EQ(faces, nullptr);
  EXPECT_EQ(count, 0);
  // A video's first message comes on the eleventh call, not before.
  const std::string first_ten = dz_test::CapturedLog([&] {
    for (int i = 0; i < 10; ++i) Track(GX_DETECT_DOG_FACE);
  });
  EXPECT_EQ(CountOf(first_ten, "Cannot detect dog_face"), 0);
  const std::string eleventh = dz_test::CapturedLog([&] { Track(GX_DETECT_DOG_FACE); });
  EXPECT_EQ(CountOf(eleventh, "Cannot detect dog_face"), 1);
}

// A species whose tracking call fails hands out its code and none of its
// faces (here: the cat over its limit that cannot be trimmed).
TEST_F(AnimalHandleTest, FailedSpeciesGivesItsCodeAndNoFaces) {
  Make(kHandleCallingThread, {cat_pkg});
  ASSERT_EQ(du_zadero_tracker_animal_face_setparam(handle, GX_ANIMAL_PARAM_CAT_LIMIT, 1), 0);
  world.scene["cat"] = {{3, 0.8f, {0, 0, 100, 100}, 18}, {4, 0.8f, {150, 0, 250, 100}, 18}};
  world.remove_code = -5;
  gx_animal_face_t* faces = reinterpret_cast<gx_animal_face_t*>(&faces);
  int count = -1;
  EXPECT_EQ(du_zadero_tracker_animal_face_track(handle, frame.data(), GX_PIX_FMT_GRAY8, 320, 240, 320,
                                                GX_CLOCKWISE_ROTATE_0, GX_DETECT_CAT_FACE, &faces, &count),
            -5);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(faces, nullptr);
  world.remove_code = 0;
  ASSERT_EQ(Track(GX_DETECT_CAT_FACE).size(), 1u);
}

// A handle destroyed while its track call runs (here from inside the call,
// where a callback would; the frame's faces are already being tracked): the
// call frees the handle as it returns, so the records it would hand out are
// gone. It answers -2 and hands out no faces.
TEST_F(AnimalHandleTest, ATrackThatADestroyMetHandsNoFacesOut) {
  Make(kHandleCallingThread, {cat_pkg});
  world.scene["cat"] = {{3, 0.8f, {0, 0, 100, 100}, 18}};
  world.during_track_context = &handle;
  world.during_track = [](void* h) {
    auto* held = static_cast<du_zadero_animal_face_handle_t*>(h);
    du_zadero_tracker_animal_face_destroy(*held);
    *held = nullptr;
  };
  const du_zadero_animal_face_handle_t tracked = handle;
  gx_animal_face_t* faces = nullptr;
  int count = -1;
  EXPECT_EQ(du_zadero_tracker_animal_face_track(tracked, frame.data(), GX_PIX_FMT_GRAY8, 320,
                                                240, 320, GX_CLOCKWISE_ROTATE_0,
                                                GX_DETECT_CAT_FACE, &faces, &count),
            -2);
  world.during_track = nullptr;
  EXPECT_EQ(faces, nullptr);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(world.live_arrays, 0);
}

TEST_F(AnimalHandleTest, ImageModeForgetsTheHistory) {
  Make(kImageMode, {cat_pkg, dog_pkg});
  EXPECT_FALSE(Handle().videoMode);
  EXPECT_EQ(Handle().speciesMap["catface"]->trackingFlags, 0u);
  const std::string log = dz_test::CapturedLog([&] { Track(GX_DETECT_DOG_FACE); });
  EXPECT_EQ(CountOf(log, "Cannot detect"), 0);
  world.scene["cat"] = {{3, 0.5f, {0, 0, 100, 100}, 18}};
  world.scene["dog"] = {{9, 7.0f, {10, 10, 110, 110}, 102}};
  std::vector<gx_animal_face_t> r = Track();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].animal_type, GX_ANIMAL_DOG);
  // Three passes per species per picture.
  EXPECT_EQ(world.tracks["cat"], 3);
  world.scene["cat"] = {{3, 0.9f, {0, 0, 100, 100}, 18}};
  r = Track();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].animal_type, GX_ANIMAL_CAT);  // 9 >= 7, no history kept
}

// Each picture is its own: a dog's points are smoothed over a video's
// frames, never over separate pictures. After four pictures of a dog, the
// next picture, the same dog one pixel right, gives its own points: every
// point one pixel right of the earlier picture's, as a fresh handle gives.
TEST_F(AnimalHandleTest, ImageModeSmoothsNoDogOverPictures) {
  Make(kImageMode, {dog_pkg});
  world.scene["dog"] = {{9, 7.0f, {10, 10, 110, 110}, 102}};
  std::vector<gx_animal_face_t> r;
  for (int n = 0; n < 4; ++n) r = Track(GX_DETECT_DOG_FACE);
  ASSERT_EQ(r.size(), 1u);
  const std::vector<gx_pointf_t> before(r[0].p_key_points, r[0].p_key_points + r[0].key_points_count);
  world.scene["dog"] = {{9, 7.0f, {11, 10, 111, 110}, 102}};
  r = Track(GX_DETECT_DOG_FACE);
  ASSERT_EQ(r.size(), 1u);
  ASSERT_EQ(r[0].key_points_count, static_cast<int>(before.size()));
  for (size_t k = 0; k < before.size(); ++k) {
    EXPECT_FLOAT_EQ(r[0].p_key_points[k].x, before[k].x + 1.0f) << k;
    EXPECT_FLOAT_EQ(r[0].p_key_points[k].y, before[k].y) << k;
  }
}

TEST_F(AnimalHandleTest, ParametersRemovalAndReset) {
  Make(kHandleCallingThread, {dog_pkg});
  AnimalFaceHandle& h = Handle();
  EXPECT_EQ(du_zadero_tracker_animal_face_setparam(handle, GX_ANIMAL_PARAM_DETECT_LONG_SIDE, 200),
            0);
  EXPECT_EQ(h.imageManager->detectLongSide(), 320.0f);
  du_zadero_tracker_animal_face_setparam(handle, GX_ANIMAL_PARAM_DETECT_LONG_SIDE, 640);
  EXPECT_EQ(h.imageManager->detectLongSide(), 640.0f);
  world.params.clear();
  EXPECT_EQ(du_zadero_tracker_animal_face_setparam(handle, GX_ANIMAL_PARAM_DOG_LIMIT, 3e9f), 0);
  EXPECT_EQ(h.speciesMap["dogface"]->targetLimit, 32);  // saturated, then clamped
  EXPECT_EQ(du_zadero_tracker_animal_face_setparam(handle, GX_ANIMAL_PARAM_DOG_LIMIT, 2.9f), 0);
  EXPECT_EQ(h.speciesMap["dogface"]->targetLimit, 2);
  // Clamped as it is, a limit that is not finite is refused, not clamped.
  for (float bad : {INFINITY, -INFINITY, NAN}) {
    EXPECT_EQ(du_zadero_tracker_animal_face_setparam(handle, GX_ANIMAL_PARAM_DOG_LIMIT, bad), -1);
  }
  EXPECT_EQ(h.speciesMap["dogface"]->targetLimit, 2);
  EXPECT_EQ(du_zadero_tracker_animal_face_setparam(handle, GX_ANIMAL_PARAM_DOG_DETECT_INTERVAL, 0),
            -1);
  EXPECT_EQ(du_zadero_tracker_animal_face_setparam(handle, GX_ANIMAL_PARAM_DOG_THRESHOLD, 0.5f),
            0);
  // The cat's threshold makes the cat tracker before any cat model.
  EXPECT_EQ(du_zadero_tracker_animal_face_setparam(handle, GX_ANIMAL_PARAM_CAT_THRESHOLD, 0.25f),
            0);
  EXPECT_EQ(h.speciesMap["catface"]->scoreThreshold, 0.25f);
  // An id outside the parameter set is refused and changes nothing.
  EXPECT_EQ(du_zadero_tracker_animal_face_setparam(handle, 77, 1), -1);
  EXPECT_EQ(world.params.size(), 2u);  // limit 2 and the threshold reached the handle
  // A cat limit set before the cat model is gone after it.
  du_zadero_tracker_animal_face_setparam(handle, GX_ANIMAL_PARAM_CAT_LIMIT, 5);
  EXPECT_EQ(h.speciesMap["catface"]->targetLimit, 5);
  ASSERT_EQ(du_zadero_tracker_animal_face_add_sub_model_from_buffer(
                handle, reinterpret_cast<const unsigned char*>(cat_pkg.data()),
                static_cast<int>(cat_pkg.size())),
            0);
  EXPECT_EQ(h.speciesMap["catface"]->targetLimit, 32);
  // Removal by configuration: 10 unloads the dog; a number that names no
  // animal is refused and unloads nothing.
  for (int bad : {1, -1, 9, INT_MAX, INT_MIN}) {
    EXPECT_EQ(du_zadero_tracker_animal_face_remove_model_by_config(handle, bad), -1) << bad;
  }
  EXPECT_EQ(world.destroyed["dog"], 0);
  EXPECT_EQ(world.destroyed["cat"], 0);
  EXPECT_EQ(du_zadero_tracker_animal_face_remove_model_by_config(handle, GX_ANIMAL_DOG), 0);
  EXPECT_EQ(world.destroyed["dog"], 1);
  EXPECT_FALSE(h.speciesMap["dogface"]->created);
  EXPECT_TRUE(h.speciesMap["catface"]->created);
  world.scene["cat"] = {{3, 0.5f, {0, 0, 100, 100}, 18}};
  world.scene["dog"] = {{9, 7.0f, {200, 10, 300, 110}, 102}};
  EXPECT_EQ(Track().size(), 1u);
  EXPECT_EQ(du_zadero_tracker_animal_face_reset(handle), 0);
  EXPECT_TRUE(h.speciesHistory.empty());
}

// Two threads track on one handle while others change settings and add or
// remove models (run under ThreadSanitizer too). Records are not read here:
// they belong to whichever call came last.
TEST_F(AnimalHandleTest, TrackingWhileSettingsAndModelsChange) {
  Make(kHandleCallingThread, {cat_pkg, dog_pkg});
  world.scene["cat"] = {{3, 0.8f, {0, 0, 100, 100}, 18}};
  world.scene["dog"] = {{9, 7.0f, {150, 10, 250, 110}, 102}};
  std::atomic<int> failures{0};
  auto tracking = [&] {
    for (int i = 0; i < 40; ++i) {
      gx_animal_face_t* faces = nullptr;
      int count = 0;
      if (du_zadero_tracker_animal_face_track(handle, frame.data(), 0, 320, 240, 320,
                                              GX_CLOCKWISE_ROTATE_0, kBoth, &faces,
                                              &count) != 0 ||
          count > 2) {
        ++failures;
      }
    }
  };
  auto settings = [&] {
    for (int i = 0; i < 40; ++i) {
      du_zadero_tracker_animal_face_setparam(handle, GX_ANIMAL_PARAM_CAT_LIMIT, 1 + i % 4);
      du_zadero_tracker_animal_face_setparam(handle, GX_ANIMAL_PARAM_DOG_THRESHOLD, 0.5f + i);
      du_zadero_tracker_animal_face_setparam(handle, GX_ANIMAL_PARAM_DOG_DETECT_INTERVAL, 2 + i);
      if (i % 10 == 0) du_zadero_tracker_animal_face_reset(handle);
    }
  };
  auto models = [&] {
    for (int i = 0; i < 10; ++i) {
      const std::string& p = i % 2 == 0 ? cat_pkg : dog_pkg;
      if (du_zadero_tracker_animal_face_add_sub_model_from_buffer(
              handle, reinterpret_cast<const unsigned char*>(p.data()),
              static_cast<int>(p.size())) != 0) {
        ++failures;
      }
      du_zadero_tracker_animal_face_remove_model_by_config(handle, i % 2 == 0 ? 10 : 0);
    }
  };
  std::thread a(tracking), b(tracking), c(settings), d(models);
  a.join();
  b.join();
  c.join();
  d.join();
  EXPECT_EQ(failures.load(), 0);
  du_zadero_tracker_animal_face_destroy(handle);
  handle = nullptr;
  EXPECT_EQ(world.live_arrays, 0);
}

}  // namespace
