// The human-action handle on the library's own detectors, trackers and
// aligners with random-weight networks of the contract shapes, end to end
// through the exported entries on the photograph: packages load and serve
// their bits, every frame gives code 0, result records have their shapes and
// finite points inside reason, and ids hold over still frames. Accuracy is
// not asked of random weights.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "du_zadero_color_convert.h"
#include "du_zadero_human_action.h"
#include "log_capture.h"
#include "package_writer.h"
#include "random_target_packages.h"
#include "kit/result_kit.h"
#include "velrix_photo.h"

namespace {

constexpr uint32_t kCallingThread = 1u << 16;
constexpr uint32_t kImageMode = 1u << 18;

std::vector<uint8_t> PhotoNv21(int w, int h) {
  std::vector<uint8_t> rgb = velrix_test::photo_rgb(w, h);
  std::vector<uint8_t> bgr(rgb.size()), nv21(static_cast<size_t>(w) * h * 3 / 2);
  EXPECT_EQ(du_zadero_color_convert(rgb.data(), bgr.data(), w, h, GX_BGR_RGB), 0);
  EXPECT_EQ(du_zadero_color_convert(bgr.data(), nv21.data(), w, h, GX_BGR_NV21), 0);
  return nv21;
}

int AddPackage(du_zadero_handle_t h, const std::string& bytes) {
  int rc = -100;
  dz_test::CapturedLog([&] {
    rc = du_zadero_human_action_add_sub_model_from_buffer(
        h, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  });
  return rc;
}

// Points are finite and within a generous margin of the frame: random
// networks may place them anywhere near the box they were given, never at
// infinity or on garbage.
void ExpectPoints(const gx_pointf_t* p, int count, int w, int h, const char* what) {
  ASSERT_TRUE(count == 0 || p != nullptr) << what;
  const float margin = 4.f * static_cast<float>(std::max(w, h));
  for (int i = 0; i < count; ++i) {
    ASSERT_TRUE(std::isfinite(p[i].x) && std::isfinite(p[i].y)) << what << " " << i;
    EXPECT_LT(std::fabs(p[i].x), margin) << what << " " << i;
    EXPECT_LT(std::fabs(p[i].y), margin) << what << " " << i;
  }
}

// Checks one result's shapes and returns the ids of every target kind.
std::multiset<int> CheckResult(const du_zadero_human_action_t& r, int w, int h, int rotate = 0) {
  std::multiset<int> ids;
  for (int i = 0; i < r.face_count; ++i) {
    const du_zadero_face_t& f = r.p_face[i];
    ids.insert(f.face106.ID);
    ExpectPoints(f.face106.points_array, 106, w, h, "face");
    EXPECT_LE(f.face106.rect.left, f.face106.rect.right);
    EXPECT_TRUE(std::isfinite(f.face106.yaw) && std::isfinite(f.face106.pitch));
    EXPECT_GE(f.face106.roll, -180.f);
    EXPECT_LE(f.face106.roll, 180.f);
    ExpectPoints(f.p_extra_face_points, f.extra_face_points_count, w, h, "extra");
    ExpectPoints(f.p_tongue_points, f.tongue_points_count, w, h, "tongue");
    ExpectPoints(f.p_eyeball_center, f.eyeball_center_points_count, w, h, "eyeball centre");
    ExpectPoints(f.p_eyeball_contour, f.eyeball_contour_points_count, w, h, "eyeball contour");
    EXPECT_EQ(f.eyeball_contour_points_count % 2, 0);
    if (f.p_face_mesh != nullptr) {
      for (int v = 0; v < f.p_face_mesh->vertex_count; ++v) {
        const gx_point3f_t& p = f.p_face_mesh->p_vertices[v];
        EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) << v;
      }
    }
  }
  for (int i = 0; i < r.hand_count; ++i) {
    ids.insert(1000 + r.p_hand[i].id);
    ExpectPoints(r.p_hand[i].p_key_points, r.p_hand[i].key_points_count, w, h, "hand");
    EXPECT_TRUE(std::isfinite(r.p_hand[i].score));
  }
  for (int i = 0; i < r.feet_count; ++i) {
    ids.insert(2000 + r.p_feet[i].id);
    ExpectPoints(r.p_feet[i].p_key_points, r.p_feet[i].key_points_count, w, h, "foot");
  }
  for (int i = 0; i < r.wrist_count; ++i) {
    ids.insert(3000 + r.p_wrist[i].id);
    ExpectPoints(r.p_wrist[i].p_key_points, r.p_wrist[i].key_points_count, w, h, "wrist");
    if (r.p_wrist[i].p_pose != nullptr) {
      for (float m : r.p_wrist[i].p_pose->matrix) EXPECT_TRUE(std::isfinite(m));
    }
  }
  // The figure mask covers the frame: its pixels times its scale, in the
  // upright frame unless it was turned back (then it names the turn).
  if (r.p_segments != nullptr && r.p_segments->p_figure != nullptr) {
    const gx_segment_entry_t& e = *r.p_segments->p_figure;
    ids.insert(4000);
    EXPECT_NE(e.p_segment, nullptr);
    if (e.p_segment == nullptr) return ids;
    EXPECT_NE(e.p_segment->data, nullptr);
    const bool upright = rotate % 2 == 1 && e.rotate == 0;
    EXPECT_NEAR(e.p_segment->width * e.scale.x, upright ? h : w, 2.f);
    EXPECT_NEAR(e.p_segment->height * e.scale.y, upright ? w : h, 2.f);
    EXPECT_TRUE(std::isfinite(e.score));
  }
  return ids;
}

// What one face target writes on a face it ran on: `count` entries, or none
// where its aligner refused the face (or, for the tongue, was not confident);
// `required`: some face over the frames shows them.
struct FaceShape {
  const char* target;
  int du_zadero_face_t::*member;
  int count;
  bool required;
};

TEST(HumanActionRandomWeights, EachTargetEndToEndOnStillFrames) {
  const int w = 320, hgt = 240;
  const std::vector<uint8_t> frame = PhotoNv21(w, hgt);
  const std::vector<ha_random::Target> targets = ha_random::AllTargets();
  const std::string face = ha_random::FacePackage();
  const FaceShape shapes[] = {
      {"tongue", &du_zadero_face_t::tongue_points_count, 4, false},
      {"eyeball", &du_zadero_face_t::eyeball_contour_points_count, 38, true},
      {"face extra", &du_zadero_face_t::extra_face_points_count, 134, true},
      {"face parts", &du_zadero_face_t::avatar_help_info_length, 212, true},
  };
  for (const ha_random::Target& t : targets) {
    SCOPED_TRACE(t.name);
    du_zadero_handle_t h = nullptr;
    ASSERT_EQ(du_zadero_human_action_create(nullptr, kCallingThread, &h), 0);
    // A target that runs on faces serves nothing until a face package finds
    // them, whichever comes first.
    ASSERT_EQ(AddPackage(h, t.bytes), 0);
    uint64_t served = ~0ull;
    EXPECT_EQ(du_zadero_human_action_can_detect(h, t.config, &served), t.needs_face ? -31 : 0);
    EXPECT_EQ(served, t.needs_face ? 0 : t.config);
    if (t.needs_face) {
      ASSERT_EQ(AddPackage(h, face), 0);
    }
    ASSERT_EQ(du_zadero_human_action_can_detect(h, t.config, &served), 0);
    EXPECT_EQ(served, t.config);
    const uint64_t config = t.config | (t.needs_face ? DU_ZADERO_FACE_DETECT : 0);
    std::multiset<int> first;
    std::string log;
    int found = 0, shown = 0, distances = 0;
    for (int n = 0; n < 5; ++n) {
      SCOPED_TRACE(n);
      du_zadero_human_action_t r{};
      int rc = -100;
      log += dz_test::CapturedLog([&] {
        rc = du_zadero_human_action_detect(h, frame.data(), 3, w, hgt, w, 0, config, &r);
      });
      ASSERT_EQ(rc, 0);
      const std::multiset<int> ids = CheckResult(r, w, hgt);
      found += static_cast<int>(ids.size());
      for (int i = 0; t.needs_face && i < r.face_count; ++i) {
        for (const FaceShape& s : shapes) {
          if (std::string(s.target) != t.name) continue;
          const int got = r.p_face[i].*s.member;
          EXPECT_TRUE(got == 0 || got == s.count) << got;
          if (got == s.count) ++shown;
          if (!s.required) ++shown;
        }
        for (const int vertices : {2396, 2422}) {
          if (std::string(t.name) != "face mesh " + std::to_string(vertices)) continue;
          // The network's vertices with the handle's own 108 of extension.
          ASSERT_NE(r.p_face[i].p_face_mesh, nullptr);
          EXPECT_EQ(r.p_face[i].p_face_mesh->vertex_count, vertices + 108);
          ++shown;
        }
      }
      // The distance of each random face: a finite distance, or a failure
      // code where the points admit no pose.
      for (int i = 0; std::string(t.name) == "face" && i < r.face_count; ++i) {
        float d = -1;
        const int code = du_zadero_human_action_calc_face_distance(h, &r.p_face[i].face106, 0, w,
                                                                   hgt, &d, 60.f);
        if (code == 0) {
          EXPECT_TRUE(std::isfinite(d) && d > 0) << d;
          ++distances;
        } else {
          EXPECT_LT(code, 0);
        }
      }
      // A still frame: from the second frame on the same targets keep their
      // ids (the first may still be detecting).
      if (n == 1) first = ids;
      if (n > 1) {
        EXPECT_EQ(ids, first);
      }
    }
    EXPECT_GT(found, 0) << "no target on five frames; log:\n" << log;
    if (t.needs_face) {
      EXPECT_GT(shown, 0) << "the target wrote nothing on any face";
    }
    if (std::string(t.name) == "face") {
      EXPECT_GT(distances, 0);
    }
    du_zadero_human_action_destroy(h);
  }
}

// The entries of one segmentation kind in a result, with their count.
const gx_segment_entry_t* KindEntries(const gx_segment_set_t* set, uint64_t bit, int* count) {
  *count = 0;
  if (set == nullptr) return nullptr;
  const gx_segment_entry_t* single = bit == DU_ZADERO_SEG_HAIR   ? set->p_hair
                                     : bit == DU_ZADERO_SEG_SKIN ? set->p_skin
                                     : bit == DU_ZADERO_SEG_SKY  ? set->p_sky
                                     : bit == DU_ZADERO_SEG_BACKGROUND ? set->p_figure
                                                                 : nullptr;
  if (single != nullptr) *count = 1;
  if (bit == DU_ZADERO_SEG_HEAD) *count = set->head_segment_count;
  if (bit == DU_ZADERO_SEG_FACE_OCCLUSION) *count = set->face_occlusion_count;
  if (bit == DU_ZADERO_SEG_TROUSER_LEG) *count = set->trouser_leg_count;
  if (bit == DU_ZADERO_SEG_CLOTH) *count = set->cloth_count;
  return bit == DU_ZADERO_SEG_HEAD             ? set->p_head_segment
         : bit == DU_ZADERO_SEG_FACE_OCCLUSION ? set->p_face_occlusion
         : bit == DU_ZADERO_SEG_TROUSER_LEG    ? set->p_trouser_leg
         : bit == DU_ZADERO_SEG_CLOTH          ? set->p_cloth
                                               : single;
}

// Every segmentation kind besides the figure on a random-weight network of
// its own package, through the handle, upright and turned: the package is
// served, every frame gives code 0, and the kind's entries carry finite
// scores and masks that cover the frame (in the upright frame unless the
// entry names the turn). Kinds placed by faces or feet run beside those.
// A package whose settings leave its network nothing to work on is refused
// where a caller adds it, with the package code and a log line naming the key.
TEST(HumanActionRandomWeights, PackagesWithUnusableSettingsAreRefused) {
  du_zadero_handle_t h = nullptr;
  ASSERT_EQ(du_zadero_human_action_create(nullptr, 0, &h), 0);
  for (const char* keys : {R"({"data_scale": 0})", R"({"data_scale": -1})",
                           R"({"data_scale": 1e39})", R"({"mean": [0, 1e39, 0]})"}) {
    const std::string bytes = ha_random::SegmentKindPackage("M_SegmentFigure_random", 1, 3, keys);
    int code = 0;
    const std::string log = dz_test::CapturedLog([&] {
      code = du_zadero_human_action_add_sub_model_from_buffer(
          h, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    });
    EXPECT_EQ(code, DU_ZADERO_E_INVALID_FILE_FORMAT) << keys;
    const std::string key = std::string(keys).substr(2, std::string(keys).find('"', 2) - 2);
    EXPECT_NE(log.find("\"" + key + "\""), std::string::npos) << keys << "\n" << log;
  }
  const std::string good =
      ha_random::SegmentKindPackage("M_SegmentFigure_random", 1, 3, R"({"data_scale": 0.5})");
  EXPECT_EQ(du_zadero_human_action_add_sub_model_from_buffer(
                h, reinterpret_cast<const unsigned char*>(good.data()), static_cast<int>(good.size())),
            DU_ZADERO_OK);
  du_zadero_human_action_destroy(h);
}

TEST(HumanActionRandomWeights, EachSegmentKindEndToEnd) {
  struct Kind {
    const char* name;
    int planes, inputs;
    uint64_t bit;
    uint64_t with;  // the targets the kind is placed by
  };
  // The trouser leg and cloth rows also check that their loaded packages are
  // served and that a trouser-leg request alone runs the segmentation step.
  const Kind kinds[] = {
      {"M_SegmentHair_random", 2, 3, DU_ZADERO_SEG_HAIR, DU_ZADERO_FACE_DETECT},
      {"M_SegmentHead_random", 1, 3, DU_ZADERO_SEG_HEAD, DU_ZADERO_FACE_DETECT},
      {"M_SegmentHead_GUIDANCE_random", 1, 4, DU_ZADERO_SEG_HEAD, DU_ZADERO_FACE_DETECT},
      {"M_SegmentSkin_random", 2, 3, DU_ZADERO_SEG_SKIN, 0},
      {"M_SegmentFace_random", 2, 3, DU_ZADERO_SEG_FACE_OCCLUSION, DU_ZADERO_FACE_DETECT},
      {"M_SegmentPant_random", 1, 3, DU_ZADERO_SEG_TROUSER_LEG, DU_ZADERO_FOOT_DETECT},
      {"M_SegmentCloth_random", 2, 3, DU_ZADERO_SEG_CLOTH, DU_ZADERO_FACE_DETECT},
      {"M_SegmentSky_random", 1, 3, DU_ZADERO_SEG_SKY, 0},
  };
  const int w = 160, hgt = 120;
  const std::vector<uint8_t> frame = PhotoNv21(w, hgt);
  const std::string face = ha_random::FacePackage(), foot = ha_random::FootPackage();
  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.name);
    du_zadero_handle_t h = nullptr;
    ASSERT_EQ(du_zadero_human_action_create(nullptr, kCallingThread, &h), 0);
    ASSERT_EQ(AddPackage(h, ha_random::SegmentKindPackage(k.name, k.planes, k.inputs)), 0);
    // Head and face-occlusion masks are cut around found faces: without a
    // face package they are not served.
    const bool on_faces = k.bit == DU_ZADERO_SEG_HEAD || k.bit == DU_ZADERO_SEG_FACE_OCCLUSION;
    uint64_t served = ~0ull;
    EXPECT_EQ(du_zadero_human_action_can_detect(h, k.bit, &served), on_faces ? -31 : 0);
    if (k.with == DU_ZADERO_FACE_DETECT) {
      ASSERT_EQ(AddPackage(h, face), 0);
    }
    if (k.with == DU_ZADERO_FOOT_DETECT) {
      ASSERT_EQ(AddPackage(h, foot), 0);
    }
    EXPECT_EQ(du_zadero_human_action_can_detect(h, k.bit, &served), 0);
    EXPECT_EQ(served, k.bit);
    int masks = 0;
    std::string log;
    for (int n = 0; n < 6; ++n) {
      const int rotate = n < 3 ? 0 : 1;
      SCOPED_TRACE(n);
      du_zadero_human_action_t r{};
      int rc = -100;
      log += dz_test::CapturedLog([&] {
        rc = du_zadero_human_action_detect(h, frame.data(), 3, w, hgt, w, rotate, k.bit | k.with,
                                           &r);
      });
      EXPECT_EQ(rc, 0);
      int count = 0;
      const gx_segment_entry_t* entries = KindEntries(r.p_segments, k.bit, &count);
      ASSERT_TRUE(count == 0 || entries != nullptr) << count;
      for (int i = 0; i < count; ++i) {
        const gx_segment_entry_t& e = entries[i];
        ASSERT_NE(e.p_segment, nullptr) << i;
        ASSERT_NE(e.p_segment->data, nullptr) << i;
        EXPECT_TRUE(std::isfinite(e.score)) << i;
        const bool upright = rotate == 1 && e.rotate == 0;
        EXPECT_NEAR(e.p_segment->width * e.scale.x, upright ? hgt : w, 2.f) << i;
        EXPECT_NEAR(e.p_segment->height * e.scale.y, upright ? w : hgt, 2.f) << i;
        ++masks;
      }
    }
    EXPECT_GT(masks, 0) << "no mask on six frames; log:\n" << log;
    du_zadero_human_action_destroy(h);
  }
}

// Every package on one handle, every target asked for, the frame turned
// each way and given in NV21 and RGBA: codes and shapes only.
TEST(HumanActionRandomWeights, AllTargetsTogetherInEveryRotation) {
  const int w = 320, hgt = 240;
  const std::vector<uint8_t> nv21 = PhotoNv21(w, hgt);
  std::vector<uint8_t> rgba(static_cast<size_t>(w) * hgt * 4);
  {
    std::vector<uint8_t> rgb = velrix_test::photo_rgb(w, hgt), bgr(rgb.size());
    ASSERT_EQ(du_zadero_color_convert(rgb.data(), bgr.data(), w, hgt, GX_BGR_RGB), 0);
    ASSERT_EQ(du_zadero_color_convert(bgr.data(), rgba.data(), w, hgt, GX_BGR_RGBA), 0);
  }
  for (uint32_t mode : {kCallingThread, kCallingThread | (1u << 18)}) {
    SCOPED_TRACE(mode);
    du_zadero_handle_t h = nullptr;
    ASSERT_EQ(du_zadero_human_action_create(nullptr, mode, &h), 0);
    uint64_t config = 0;
    for (const ha_random::Target& t : ha_random::AllTargets()) {
      ASSERT_EQ(AddPackage(h, t.bytes), 0) << t.name;
      config |= t.config;
    }
    for (int rotate = 0; rotate < 4; ++rotate) {
      for (int format : {3, 6}) {
        SCOPED_TRACE(testing::Message() << "rotate " << rotate << " format " << format);
        du_zadero_human_action_t r{};
        int rc = -100;
        dz_test::CapturedLog([&] {
          rc = du_zadero_human_action_detect(h, format == 3 ? nv21.data() : rgba.data(), format,
                                             w, hgt, format == 3 ? w : 4 * w, rotate, config, &r);
        });
        ASSERT_EQ(rc, 0);
        CheckResult(r, w, hgt, rotate);
      }
    }
    du_zadero_human_action_destroy(h);
  }
}

}  // namespace

namespace {

// The library's own trackers under the handle's one lock: detection of
// every target on one thread while others reload and remove packages, set
// parameters, thresholds and the wrist region and ask what is served. Run
// under ThreadSanitizer to see the engine's and the handle's shared state.
TEST(HumanActionRandomWeights, DetectionAgainstLoadingRemovalAndParameters) {
  const int w = 160, hgt = 120;
  const std::vector<uint8_t> frame = PhotoNv21(w, hgt);
  const std::vector<ha_random::Target> targets = ha_random::AllTargets(ha_random::Size::kSmall);
  du_zadero_handle_t h = nullptr;
  ASSERT_EQ(du_zadero_human_action_create(nullptr, kCallingThread, &h), 0);
  uint64_t config = 0;
  for (const ha_random::Target& t : targets) {
    ASSERT_EQ(AddPackage(h, t.bytes), 0) << t.name;
    config |= t.config;
  }
  // Log lines are not captured here: capturing is one thread's at a time.
  auto add = [&](const std::string& bytes) {
    return du_zadero_human_action_add_sub_model_from_buffer(
        h, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  };
  std::atomic<bool> stop{false};
  std::thread detector([&] {
    for (int f = 0; f < 12; ++f) {
      du_zadero_human_action_t r{};
      EXPECT_EQ(du_zadero_human_action_detect(h, frame.data(), 3, w, hgt, w, f % 4, config, &r),
                0);
      CheckResult(r, w, hgt, f % 4);
    }
    stop = true;
  });
  std::vector<std::thread> others;
  others.emplace_back([&] {
    // Reload a target's package, remove another's, and back.
    const int removals[] = {100, 609, 3, 7, 8, 2};
    for (int i = 0; !stop; ++i) {
      const ha_random::Target& t = targets[static_cast<size_t>(i) % targets.size()];
      EXPECT_EQ(add(t.bytes), 0) << t.name;
      du_zadero_human_action_remove_model_by_config(h, removals[i % 6]);
    }
  });
  others.emplace_back([&] {
    for (int i = 0; !stop; ++i) {
      du_zadero_human_action_setparam(h, 0, static_cast<float>(1 + i % 4));
      du_zadero_human_action_setparam(h, 101, static_cast<float>(1 + i % 2));
      du_zadero_set_human_action_threshold(h, 0x40, 0.25f * (i % 4));
      float v = 0;
      du_zadero_get_human_action_threshold(h, 0x40, &v);
      uint64_t served = 0;
      du_zadero_human_action_can_detect(h, config, &served);
      du_zadero_human_action_set_roi(h, 906, gx_rect_t{0, 0, 80 + i % 40, 60});
    }
  });
  detector.join();
  for (std::thread& t : others) t.join();
  du_zadero_human_action_destroy(h);
}

}  // namespace

// In image mode every picture is a picture of its own: a segmentation
// kind's mask of a picture is the mask a fresh image-mode handle gives it,
// whatever pictures the handle was given before (kinds whose settings
// smooth against the previous frame in video mode too).
TEST(HumanActionRandomWeights, ImageModeMasksOwePictureNothingToTheOneBefore) {
  const int w = 160, hgt = 120;
  const std::vector<uint8_t> first = PhotoNv21(w, hgt);
  // The second picture: the first upside down (rows and chroma rows alike).
  std::vector<uint8_t> second(first.size());
  const size_t lumaRows = static_cast<size_t>(hgt), chromaRows = static_cast<size_t>(hgt) / 2;
  for (size_t row = 0; row < lumaRows; ++row)
    std::copy_n(&first[row * w], w, &second[(lumaRows - 1 - row) * w]);
  for (size_t row = 0; row < chromaRows; ++row)
    std::copy_n(&first[(lumaRows + row) * w], w, &second[(lumaRows + chromaRows - 1 - row) * w]);
  struct Kind {
    const char* name;
    int planes, inputs;
    uint64_t bit;
    uint64_t with;
  };
  const Kind kinds[] = {
      {"M_SegmentFigure_random", 1, 3, DU_ZADERO_SEG_BACKGROUND, 0},
      {"M_SegmentHair_random", 2, 3, DU_ZADERO_SEG_HAIR, DU_ZADERO_FACE_DETECT},
      {"M_SegmentSkin_random", 2, 3, DU_ZADERO_SEG_SKIN, 0},
      {"M_SegmentCloth_random", 2, 3, DU_ZADERO_SEG_CLOTH, DU_ZADERO_FACE_DETECT},
      {"M_SegmentSky_random", 1, 3, DU_ZADERO_SEG_SKY, 0},
  };
  const std::string face = ha_random::FacePackage();
  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.name);
    du_zadero_handle_t handles[2] = {nullptr, nullptr};
    for (du_zadero_handle_t& h : handles) {
      ASSERT_EQ(du_zadero_human_action_create(nullptr, kCallingThread | kImageMode, &h), 0);
      ASSERT_EQ(AddPackage(h, ha_random::SegmentKindPackage(k.name, k.planes, k.inputs)), 0);
      if (k.with == DU_ZADERO_FACE_DETECT) {
        ASSERT_EQ(AddPackage(h, face), 0);
      }
    }
    du_zadero_handle_t used = handles[0], fresh = handles[1];
    du_zadero_human_action_t r{};
    for (int n = 0; n < 2; ++n)
      ASSERT_EQ(du_zadero_human_action_detect(used, first.data(), 3, w, hgt, w, 0, k.bit | k.with, &r), 0);
    du_zadero_human_action_t got{}, want{};
    ASSERT_EQ(du_zadero_human_action_detect(used, second.data(), 3, w, hgt, w, 0, k.bit | k.with, &got), 0);
    du_zadero_human_action_t got_copy{};
    ASSERT_EQ(du_zadero_human_action_copy(&got, &got_copy), 0);
    ASSERT_EQ(du_zadero_human_action_detect(fresh, second.data(), 3, w, hgt, w, 0, k.bit | k.with, &want), 0);
    int count = 0, wanted = 0;
    const gx_segment_entry_t* a = KindEntries(got_copy.p_segments, k.bit, &count);
    const gx_segment_entry_t* b = KindEntries(want.p_segments, k.bit, &wanted);
    ASSERT_EQ(count, wanted);
    ASSERT_GT(count, 0) << "no mask to compare";
    for (int i = 0; i < count; ++i) {
      const gx_image_t& ma = *a[i].p_segment;
      const gx_image_t& mb = *b[i].p_segment;
      ASSERT_EQ(ma.width, mb.width) << i;
      ASSERT_EQ(ma.height, mb.height) << i;
      ASSERT_EQ(ma.pixel_format, mb.pixel_format) << i;
      const int bytes = ma.pixel_format == 0 ? 1 : 4;
      int apart = 0;
      for (int y = 0; y < ma.height; ++y)
        apart += std::memcmp(ma.data + static_cast<size_t>(y) * ma.stride, mb.data + static_cast<size_t>(y) * mb.stride,
                             static_cast<size_t>(ma.width) * bytes) != 0;
      EXPECT_EQ(apart, 0) << "rows of mask " << i << " unlike a fresh handle's";
    }
    du_zadero_human_action_delete(&got_copy);
    for (du_zadero_handle_t h : handles) du_zadero_human_action_destroy(h);
  }
}

// In image mode every call is a picture of its own: each target kind, after
// a picture given six times (long enough to fill any per-target history),
// answers the next picture, the same one moved two pixels right, exactly as
// a fresh handle does. A history kept by target id would hold the earlier
// picture's boxes, crops, smoothed points or fitted poses: ids start from 0
// in every picture, so the moved picture's targets get the same ids.
TEST(HumanActionRandomWeights, ImageModeTargetsOwePictureNothingToThoseBefore) {
  const int w = 320, hgt = 240;
  const std::vector<uint8_t> first = PhotoNv21(w, hgt);
  // One pixel right in the luma rows (the chroma rows, two pixels a pair,
  // stay); the left edge repeats.
  std::vector<uint8_t> moved = first;
  for (size_t row = 0; row < static_cast<size_t>(hgt); ++row)
    std::copy(&first[row * w], &first[row * w] + w - 1, &moved[row * w] + 1);
  const std::string face = ha_random::FacePackage();
  for (const ha_random::Target& t : ha_random::AllTargets()) {
    SCOPED_TRACE(t.name);
    du_zadero_handle_t handles[2] = {nullptr, nullptr};
    for (du_zadero_handle_t& h : handles) {
      ASSERT_EQ(du_zadero_human_action_create(nullptr, kCallingThread | kImageMode, &h), 0);
      ASSERT_EQ(AddPackage(h, t.bytes), 0);
      if (t.needs_face) {
        ASSERT_EQ(AddPackage(h, face), 0);
      }
    }
    du_zadero_handle_t used = handles[0], fresh = handles[1];
    const uint64_t config = t.config | (t.needs_face ? DU_ZADERO_FACE_DETECT : 0);
    int before = 0;
    du_zadero_human_action_t got{}, want{};
    dz_test::CapturedLog([&] {
      for (int n = 0; n < 6; ++n) {
        du_zadero_human_action_t r{};
        ASSERT_EQ(du_zadero_human_action_detect(used, first.data(), 3, w, hgt, w, 0, config, &r), 0);
        before = r.face_count + r.hand_count + r.feet_count + r.wrist_count;
      }
      ASSERT_EQ(du_zadero_human_action_detect(used, moved.data(), 3, w, hgt, w, 0, config, &got), 0);
      ASSERT_EQ(du_zadero_human_action_detect(fresh, moved.data(), 3, w, hgt, w, 0, config, &want), 0);
    });
    EXPECT_GT(before + (t.config == DU_ZADERO_SEG_BACKGROUND ? 1 : 0), 0) << "nothing to remember";
    EXPECT_EQ(dztest::CompareResults(got, want), "");
    for (du_zadero_handle_t h : handles) du_zadero_human_action_destroy(h);
  }
}

// A reset handle answers as a fresh one with the same packages and settings:
// with a process interval of 3 the frames after the reset are tracked from
// the first, never answered with the targets of a frame from before it.
// Each target kind that counts a process interval, on a frame before the
// reset and another frame (the photograph moved) after it.
TEST(HumanActionRandomWeights, ResetHandleAnswersAsAFreshOne) {
  const int w = 320, hgt = 240;
  const std::vector<uint8_t> before = PhotoNv21(w, hgt);
  std::vector<uint8_t> after(before.size());
  // The same picture moved 100 pixels left (rows and chroma rows alike).
  for (size_t row = 0; row < before.size() / w; ++row) {
    const uint8_t* src = &before[row * w];
    std::copy(src + 100, src + w, &after[row * w]);
    std::copy(src, src + 100, &after[row * w + w - 100]);
  }
  struct Kind {
    const char* name;
    std::string package;
    int interval_param;
    uint64_t config;
  };
  const Kind kinds[] = {
      {"face", ha_random::FacePackage(), 5, DU_ZADERO_FACE_DETECT},
      {"hand", ha_random::HandPackage(), 103, DU_ZADERO_HAND_DETECT},
  };
  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.name);
    du_zadero_handle_t handles[2] = {nullptr, nullptr};
    for (du_zadero_handle_t& h : handles) {
      ASSERT_EQ(du_zadero_human_action_create(nullptr, kCallingThread, &h), 0);
      ASSERT_EQ(AddPackage(h, k.package), 0);
      ASSERT_EQ(du_zadero_human_action_setparam(h, k.interval_param, 3.f), 0);
    }
    du_zadero_handle_t reset = handles[0], fresh = handles[1];
    // Until targets show: they appear on a frame that is tracked, so the
    // next two would be skipped.
    int targets_before = 0;
    for (int n = 0; n < 8 && targets_before == 0; ++n) {
      du_zadero_human_action_t r{};
      ASSERT_EQ(du_zadero_human_action_detect(reset, before.data(), 3, w, hgt, w, 0, k.config, &r), 0);
      targets_before = r.face_count + r.hand_count;
    }
    ASSERT_GT(targets_before, 0) << "nothing to forget";
    ASSERT_EQ(du_zadero_human_action_reset(reset), 0);
    for (int n = 0; n < 4; ++n) {
      SCOPED_TRACE(n);
      du_zadero_human_action_t got{}, want{};
      ASSERT_EQ(du_zadero_human_action_detect(reset, after.data(), 3, w, hgt, w, 0, k.config, &got), 0);
      ASSERT_EQ(du_zadero_human_action_detect(fresh, after.data(), 3, w, hgt, w, 0, k.config, &want), 0);
      // Ids are left out: the trackers keep counting them through a reset.
      du_zadero_human_action_t got_copy{}, want_copy{};
      ASSERT_EQ(du_zadero_human_action_copy(&got, &got_copy), 0);
      ASSERT_EQ(du_zadero_human_action_copy(&want, &want_copy), 0);
      for (du_zadero_human_action_t* r : {&got_copy, &want_copy}) {
        for (int i = 0; i < r->face_count; ++i) r->p_face[i].face106.ID = 0;
        for (int i = 0; i < r->hand_count; ++i) r->p_hand[i].id = 0;
      }
      EXPECT_EQ(dztest::CompareResults(got_copy, want_copy), "");
      du_zadero_human_action_delete(&got_copy);
      du_zadero_human_action_delete(&want_copy);
    }
    for (du_zadero_handle_t h : handles) du_zadero_human_action_destroy(h);
  }
}

// A package of a loaded kind that does not load (here: its model name and no
// parts) answers its failure and leaves the kind's model: what the handle
// serves and finds on the next frames is what it would have without the call.
// One that loads (the kind's own package again, before the first frame)
// answers 0 and replaces it: the fresh target a package is first tried on
// takes every package the live one takes.
TEST(HumanActionRandomWeights, ARefusedPackageLeavesTheLoadedModel) {
  const int w = 320, hgt = 240;
  const std::vector<uint8_t> frame = PhotoNv21(w, hgt);
  const std::string face = ha_random::FacePackage();
  struct Refused {
    const char* target;
    const char* name;  // a dispatch row of the target's kind
  };
  const Refused refused[] = {
      {"face", "M_Tavemio_Face_Video_1.0"},  {"face 282", "M_Tavemio_Face_Extra_Advanced_1.0"},
      {"hand", "M_Hand_Video"},              {"foot", "M_Foot"},
      {"wrist", "M_Wrist"},                  {"tongue", "M_Tongue"},
      {"eyeball", "M_Iris"},                 {"face extra", "M_Tavemio_Face_Extra_1.0"},
      {"face parts", "M_ARKit_Expression"},  {"face mesh 2396", "3DMesh_2396"},
      {"face mesh 2422", "3DMesh_2422"},      {"segment", "M_Segment_1.0"},
      {"hair", "M_SegmentHair_1.0"},          {"head", "M_SegmentHead_1.0"},
  };
  std::vector<ha_random::Target> targets = ha_random::AllTargets();
  targets.push_back({"face 282", ha_random::FacePackage("M_Tavemio_Face_Extra_Advanced_random"),
                     DU_ZADERO_FACE_DETECT | DU_ZADERO_DETECT_EXTRA_FACE_POINTS, false});
  targets.push_back({"hair", ha_random::SegmentKindPackage("M_SegmentHair_random", 2, 3),
                     DU_ZADERO_SEG_HAIR, true});
  targets.push_back({"head", ha_random::SegmentKindPackage("M_SegmentHead_random", 1, 3),
                     DU_ZADERO_SEG_HEAD, true});
  for (const Refused& row : refused) {
    SCOPED_TRACE(row.target);
    const ha_random::Target* t = nullptr;
    for (const ha_random::Target& candidate : targets) {
      if (std::string(candidate.name) == row.target) t = &candidate;
    }
    ASSERT_NE(t, nullptr);
    const uint64_t config = t->config | (t->needs_face ? DU_ZADERO_FACE_DETECT : 0);
    du_zadero_handle_t handles[2] = {nullptr, nullptr};
    for (du_zadero_handle_t& h : handles) {
      ASSERT_EQ(du_zadero_human_action_create(nullptr, kCallingThread, &h), 0);
      if (t->needs_face) {
        ASSERT_EQ(AddPackage(h, face), 0);
      }
      ASSERT_EQ(AddPackage(h, t->bytes), 0);
    }
    for (int n = 0; n < 4; ++n) {
      SCOPED_TRACE(n);
      if (n == 0) {
        EXPECT_EQ(AddPackage(handles[0], t->bytes), 0);
      }
      if (n == 2) {
        EXPECT_NE(AddPackage(handles[0], dz_test::WritePackage(dz_test::MakeMeta(row.name))), 0);
      }
      uint64_t served[2] = {0, 0};
      for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(du_zadero_human_action_can_detect(handles[i], config, &served[i]), 0);
      }
      EXPECT_EQ(served[0], served[1]);
      du_zadero_human_action_t got{}, want{};
      ASSERT_EQ(du_zadero_human_action_detect(handles[0], frame.data(), 3, w, hgt, w, 0, config, &got), 0);
      ASSERT_EQ(du_zadero_human_action_detect(handles[1], frame.data(), 3, w, hgt, w, 0, config, &want), 0);
      EXPECT_EQ(dztest::CompareResults(got, want), "");
    }
    for (du_zadero_handle_t h : handles) du_zadero_human_action_destroy(h);
  }
}

// A model taken out by remove_model_by_config runs no more: the faces of
// later frames carry nothing of it, and the face mesh serves no mesh list.
TEST(HumanActionRandomWeights, ARemovedModelRunsNoMore) {
  const int w = 320, hgt = 240;
  const std::vector<uint8_t> frame = PhotoNv21(w, hgt);
  const std::string face = ha_random::FacePackage();
  struct Removal {
    const char* what;
    std::string bytes;
    int type;
    uint64_t bit;
    bool (*shows)(const du_zadero_face_t&);
  };
  const Removal removals[] = {
      {"face parts", ha_random::AvatarHelpPackage(), 8, DU_ZADERO_AVATAR_HELPINFO,
       [](const du_zadero_face_t& f) { return f.p_avatar_help_info != nullptr; }},
      {"face mesh", ha_random::MeshPackage(2396), 7, DU_ZADERO_DETECT_FACE_MESH,
       [](const du_zadero_face_t& f) { return f.p_face_mesh != nullptr; }},
  };
  for (const Removal& m : removals) {
    SCOPED_TRACE(m.what);
    du_zadero_handle_t h = nullptr;
    ASSERT_EQ(du_zadero_human_action_create(nullptr, kCallingThread, &h), 0);
    ASSERT_EQ(AddPackage(h, face), 0);
    ASSERT_EQ(AddPackage(h, m.bytes), 0);
    auto frames_showing = [&] {
      int shown = 0;
      for (int n = 0; n < 4; ++n) {
        du_zadero_human_action_t r{};
        int rc = -100;
        dz_test::CapturedLog([&] {
          rc = du_zadero_human_action_detect(h, frame.data(), 3, w, hgt, w, 0,
                                             DU_ZADERO_FACE_DETECT | m.bit, &r);
        });
        EXPECT_EQ(rc, 0);
        for (int i = 0; i < r.face_count; ++i) shown += m.shows(r.p_face[i]) ? 1 : 0;
      }
      return shown;
    };
    ASSERT_GT(frames_showing(), 0);
    EXPECT_EQ(du_zadero_human_action_remove_model_by_config(h, m.type), 0);
    EXPECT_EQ(frames_showing(), 0);
    if (m.type == 7) {
      du_zadero_mesh_list_t l1{}, l2{};
      int rc = 0;
      dz_test::CapturedLog([&] { rc = du_zadero_human_action_get_mesh_list(h, 1, &l1, &l2); });
      EXPECT_EQ(rc, -31);
    }
    du_zadero_human_action_destroy(h);
  }
}

// Setting 24 (the vertex count) is read-only: it changes neither the count
// nor the contour shrink (25); the face mesh is mesh kind 1 only.
TEST(HumanActionRandomWeights, MeshVertexCountIsReadOnlyAndOnlyKindOneIsServed) {
  du_zadero_handle_t h = nullptr;
  ASSERT_EQ(du_zadero_human_action_create(nullptr, kCallingThread, &h), 0);
  ASSERT_EQ(AddPackage(h, ha_random::FacePackage()), 0);
  ASSERT_EQ(AddPackage(h, ha_random::MeshPackage(2396)), 0);
  float count = 0, shrink = -1, after = -2;
  ASSERT_EQ(du_zadero_human_action_getparam(h, 24, &count), 0);
  EXPECT_EQ(count, 2396.0f);
  ASSERT_EQ(du_zadero_human_action_getparam(h, 25, &shrink), 0);
  EXPECT_EQ(du_zadero_human_action_setparam(h, 24, shrink + 5.0f), 0);
  ASSERT_EQ(du_zadero_human_action_getparam(h, 24, &count), 0);
  EXPECT_EQ(count, 2396.0f);
  ASSERT_EQ(du_zadero_human_action_getparam(h, 25, &after), 0);
  EXPECT_EQ(after, shrink);
  for (int kind : {1, 0, -1, 2}) {
    du_zadero_mesh_list_t l1{}, l2{};
    int rc = 0;
    dz_test::CapturedLog([&] { rc = du_zadero_human_action_get_mesh_list(h, kind, &l1, &l2); });
    EXPECT_EQ(rc, kind == 1 ? 0 : -31) << kind;
  }
  du_zadero_human_action_destroy(h);
}

// A figure package without a matting network has no foreground colours:
// the foreground is refused as not loaded, the image left empty.
TEST(HumanActionRandomWeights, ForegroundWithoutAMattingNetworkIsNotLoaded) {
  du_zadero_handle_t h = nullptr;
  ASSERT_EQ(du_zadero_human_action_create(nullptr, kCallingThread, &h), 0);
  ASSERT_EQ(AddPackage(h, ha_random::SegmentPackage()), 0);
  gx_image_t img{};
  img.width = 7;
  int rc = 0;
  dz_test::CapturedLog(
      [&] { rc = du_zadero_human_action_get_segment_foreground(h, DU_ZADERO_SEG_BACKGROUND, &img); });
  EXPECT_EQ(rc, DU_ZADERO_E_NOT_LOADED);
  EXPECT_EQ(img.data, nullptr);
  EXPECT_EQ(img.width, 0);
  du_zadero_human_action_destroy(h);
}
