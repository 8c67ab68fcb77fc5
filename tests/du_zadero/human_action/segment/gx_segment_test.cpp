/*
 * Exercises one segment kind at a time, without the manager. The usual path is to construct the
 * kind for image or video mode, create its handle from a package, set the work size, call Process
 * and fetch the entry with GetResult, which is null when the frame gave no mask. Scripted networks
 * supply the scores, so mask bytes can be worked out by hand. The settings tests cover temperature
 * and thresholds, which a switch makes mutually exclusive, and the last tests nest a matting
 * package beside the segmentation one.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "human_action/segment/GXSegment.h"
#include "human_action/segment/segment_refine_param.h"
#include "package_writer.h"
#include "scripted_network.h"
#include "segment/gen_seg.h"

namespace {

using protector::ShadowBlob;

// image points into bytes of the same object, so a KindFrame must not be copied while in use and
// has to outlive the Process call that reads it.
struct KindFrame {
  KindFrame(int w, int h) : bytes(static_cast<size_t>(w) * h * 3, 80) {
    image.data = bytes.data();
    image.pixel_format = CV_PIX_FMT_BGR888;
    image.width = w;
    image.height = h;
    image.stride = 3 * w;
  }
  std::vector<unsigned char> bytes;
  cv_image_t image{};
};

// A network that scores a centred square high and the rest low.
void ScriptKindSquare() {
  seg_test::SetScript([](const ShadowBlob& in, int) {
    const int h = in.shape_[2], w = in.shape_[3];
    return std::map<std::string, ShadowBlob>{
        {"seg", seg_test::MakeBlob(in.shape_[0], 1, h, w, [w, h](int, int, int y, int x) {
           return (x > w / 3 && x < 2 * w / 3 && y > h / 3 && y < 2 * h / 3) ? 6.0f : -6.0f;
         })}};
  });
}

const char* kKindDoc = R"({"width": 33, "height": 33, "output_name": ["seg"], "max_hwratio": 1})";

// Pins the defaults that each kind gets from its constructor. Cloth and hair use one flag word for
// both modes, the others have separate words for image and video. Hair and sky start at size 240
// and the rest at 320, and sky is the one kind whose mask is not inverted.
TEST(GXSegmentKinds, ConstructionTable) {
  struct Row {
    uint64_t kind;
    int index;
    const char* name;
    bool regions, invert;
    int max_size;
    uint32_t image_flags, video_flags;
  } rows[] = {
      {DU_ZADERO_SEG_BACKGROUND, 0, "segment_background", false, true, 320, 0x800A, 0x8048},
      {DU_ZADERO_SEG_CLOTH, 10, "segment_cloth", true, true, 320, 0xC028, 0xC028},
      {DU_ZADERO_SEG_HAIR, 1, "segment_hair", true, true, 240, 0xC028, 0xC028},
      {DU_ZADERO_SEG_HEAD, 3, "segment_head", true, true, 320, 0x800A, 0x8048},
      {DU_ZADERO_SEG_SKIN, 2, "segment_skin", false, true, 320, 0x800A, 0x8028},
      {DU_ZADERO_SEG_FACE_OCCLUSION, 5, "segment_face_occlusion", true, true, 320, 0x800A, 0x8048},
      {DU_ZADERO_SEG_TROUSER_LEG, 9, "segment_foot", true, true, 320, 0x800A, 0x8048},
      {DU_ZADERO_SEG_SKY, 8, "segment_sky", false, false, 240, 0x800A, 0x8048},
  };
  for (const Row& r : rows)
    for (bool video : {false, true}) {
      GXSegment s(r.kind, video);
      EXPECT_EQ(s.m_kind_index, r.index) << r.name;
      EXPECT_EQ(s.m_name, r.name);
      EXPECT_EQ(s.m_use_regions, r.regions) << r.name;
      EXPECT_EQ(s.m_invert, r.invert) << r.name;
      EXPECT_EQ(s.m_max_size, r.max_size) << r.name;
      EXPECT_EQ(s.m_flag_word, video ? r.video_flags : r.image_flags) << r.name;
      EXPECT_EQ(s.m_param.prob_temperature, 1.0f);
      // Cloth and hair alone have this set to 1.
      EXPECT_EQ(s.m_param.mergebbox_thr_set,
                r.kind == DU_ZADERO_SEG_CLOTH || r.kind == DU_ZADERO_SEG_HAIR ? 1 : 0);
      EXPECT_EQ(s.m_entry.face_id, -1);
      EXPECT_EQ(s.GetResultCount(), 0);
    }
  GXFaceOcclSegment occl(true);
  EXPECT_EQ(occl.m_head_limit, 32);
  // The face occlusion kind reports one result before any frame has run, whereas the plain kinds
  // above report 0.
  EXPECT_EQ(occl.GetResultCount(), 1);
  GXHairSegment hair(true);
  ASSERT_NE(hair.m_tracker, nullptr);
  GXSegment unknown(0x4, true);
  EXPECT_EQ(unknown.m_name, "");
}

// Sizes follow the work size, not the image: 720 by 1280 with a limit of 320 is scaled by 320 /
// 1280 = 0.25 to 180 by 320. In video mode the output size shrinks along with the prepared image;
// in image mode it stays at the full 720 by 1280 while the prepared image is still 180 by 320.
TEST(GXSegmentKinds, PreparedSizes) {
  struct Case {
    int iw, ih, ww, wh;
    bool video;
    int ow, oh, pw, ph;
  } cases[] = {
      {1280, 720, 720, 1280, true, 180, 320, 180, 320},
      {1280, 720, 720, 1280, false, 720, 1280, 180, 320},
      {8, 6, 8, 6, true, 8, 6, 8, 6},           // below 11: the image itself
      {640, 480, 640, 480, true, 320, 240, 320, 240},
  };
  for (const Case& c : cases) {
    GXSegment s(DU_ZADERO_SEG_BACKGROUND, c.video);
    KindFrame f(c.iw, c.ih);
    // The work size has to be in place before PrepareInput, which derives both sizes from it.
    s.m_work_width = c.ww;
    s.m_work_height = c.wh;
    cv_image_t out{};
    ASSERT_EQ(s.PrepareInput(&f.image, &out), 0);
    EXPECT_EQ(s.m_out_width, c.ow) << c.iw << c.video;
    EXPECT_EQ(s.m_out_height, c.oh) << c.iw << c.video;
    EXPECT_EQ(out.width, c.pw) << c.iw << c.video;
    EXPECT_EQ(out.height, c.ph) << c.iw << c.video;
  }
  GXSegment s(DU_ZADERO_SEG_BACKGROUND, true);
  cv_image_t out{};
  EXPECT_EQ(s.PrepareInput(nullptr, &out), -1);
}

TEST(GXSegmentKinds, FrameWithoutAndWithModel) {
  ScriptKindSquare();
  GXSegment s(DU_ZADERO_SEG_BACKGROUND, true);
  KindFrame f(64, 48);
  gx_segment_entry_t record{};
  float score = -1;
  // Without a model: nothing, code 0, the counter moves.
  EXPECT_EQ(s.Process(&f.image, DU_ZADERO_SEG_BACKGROUND, &record, &score, 1, 1), 0);
  EXPECT_EQ(s.GetResult(), nullptr);
  EXPECT_EQ(s.detectCounter, 1);

  auto p = seg_test::MakePackage(kKindDoc, "", false, "M_SegmentFigure");
  ASSERT_EQ(s.CreateHandle(&p->package), 0);
  // 64 by 48 lies below the limit of 320, so nothing is scaled and mask positions equal image
  // positions.
  s.m_work_width = 64;
  s.m_work_height = 48;
  ASSERT_EQ(s.Process(&f.image, DU_ZADERO_SEG_BACKGROUND, &record, &score, 2.0f, 2.0f), 0);
  EXPECT_EQ(score, 1.0f);
  gx_segment_entry_t* e = s.GetResult();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->p_segment->pixel_format, GX_PIX_FMT_GRAY8);
  EXPECT_EQ(e->p_segment->width, 64);
  EXPECT_EQ(e->min_thres, 0.0f);
  EXPECT_EQ(e->max_thres, 1.0f);
  EXPECT_FLOAT_EQ(e->scale.x, 2.0f);
  // Masks are 255 minus the probability: the square is dark.
  const unsigned char* m = e->p_segment->data;
  // Row 24, column 32 is the centre of the square and row 2, column 2 lies well outside. A score
  // of 6 is a probability of about 0.998, which inverts to about 1; -6 inverts to about 254.
  EXPECT_LT(m[24 * 64 + 32], 10);
  EXPECT_GT(m[2 * 64 + 2], 245);

  // A busy kind skips the frame.
  {
    std::unique_lock<std::mutex> hold(s.m_mutex);
    // Process has to run on a second thread, because trying to lock a std::mutex that the same
    // thread already holds is undefined. If Process waited for the lock instead of skipping, the
    // join below would hang.
    std::thread t([&] {
      EXPECT_EQ(s.Process(&f.image, DU_ZADERO_SEG_BACKGROUND, &record, &score, 1, 1), 0);
    });
    t.join();
  }
  // A skipped frame also withdraws the earlier entry, so a caller cannot mistake an old mask for a
  // new one.
  EXPECT_EQ(s.GetResult(), nullptr);
  EXPECT_EQ(s.ReleaseHandle(), 0);
  // The second release finds no handle and answers -31.
  EXPECT_EQ(s.ReleaseHandle(), -31);
}

TEST(GXSegmentKinds, SkyRefineAndRefineBuffer) {
  ScriptKindSquare();
  auto p = seg_test::MakePackage(kKindDoc, "", false, "M_SegmentSky");
  // The two passes give different kinds of output: with refinement on there is a finished mask,
  // with it off GetResult is null and the data sits in p_extra_info.
  for (bool refine : {true, false}) {
    GXSegment sky(DU_ZADERO_SEG_SKY, true);
    ASSERT_EQ(sky.CreateHandle(&p->package), 0);
    sky.SetSkyRefine(refine);
    KindFrame f(64, 48);
    sky.m_work_width = 64;
    sky.m_work_height = 48;
    // The record and score pointers are optional, as the nulls here show.
    ASSERT_EQ(sky.Process(&f.image, DU_ZADERO_SEG_SKY, nullptr, nullptr, 1, 1), 0);
    gx_segment_entry_t* e = sky.GetResult();
    if (refine) {
      ASSERT_NE(e, nullptr);
      // Not inverted: the sky square is bright.
      EXPECT_GT(e->p_segment->data[24 * 64 + 32], 100);
      EXPECT_EQ(e->p_segment->data[0], 0);
    } else {
      EXPECT_EQ(e, nullptr);
      // The buffer takes four bytes per pixel, 64 * 48 * 4 = 12288, plus a fixed block.
      EXPECT_EQ(sky.m_entry.extra_info_length, 64 * 48 * 4 + dovoradad::kSegmentRefineFixedBytes);
      EXPECT_NE(sky.m_entry.p_extra_info, nullptr);
    }
  }
}

TEST(GXSegmentKinds, SettingsAndThresholds) {
  GXSegment s(DU_ZADERO_SEG_BACKGROUND, true);
  // 11 is the smallest size accepted, in line with images below 11 being left unscaled in
  // PreparedSizes.
  EXPECT_EQ(s.SetMaxSize(10), -1);
  EXPECT_EQ(s.SetMaxSize(11), 0);
  float v = 0;
  EXPECT_EQ(s.SetTemperatureParam(0.5f), 0);
  // The caller's value is not stored as given: 0.5 becomes an engine temperature of 1.0, and the
  // getter maps it back to 0.5.
  EXPECT_FLOAT_EQ(s.m_param.prob_temperature, 1.0f);
  EXPECT_EQ(s.GetTemperatureParam(&v), 0);
  EXPECT_FLOAT_EQ(v, 0.5f);
  EXPECT_EQ(s.SetThresholdHigh(0.5f), -1);  // the switch is on
  // Turning the switch off makes thresholds settable and temperature refused. At the starting size
  // of 320 it also turns zoom post on and clears 0x8000, so 0x8048 becomes 0x0048.
  ASSERT_EQ(s.SetUseTemperatureParam(false), 0);
  EXPECT_TRUE(s.m_zoom_post);
  EXPECT_EQ(s.m_flag_word, 0x0048u);
  EXPECT_EQ(s.SetTemperatureParam(0.5f), -1);
  // Zoom post follows the size while the switch is off: 400 is too large for it, and 300 brings it
  // back.
  EXPECT_EQ(s.SetMaxSize(400), 0);
  EXPECT_FALSE(s.m_zoom_post);
  EXPECT_EQ(s.SetMaxSize(300), 0);
  EXPECT_TRUE(s.m_zoom_post);
  // 0 and 1 are refused because the logit is infinite at both ends.
  EXPECT_EQ(s.SetThresholdHigh(0.0f), -1);
  EXPECT_EQ(s.SetThresholdHigh(1.0f), -1);
  EXPECT_EQ(s.SetThresholdHigh(0.5f), 0);
  EXPECT_FLOAT_EQ(s.m_param.threshold_high, 0.5f);  // zoom post: (5 - 0) / 10
  EXPECT_EQ(s.GetThresholdHigh(&v), -4);            // no handle yet
  auto p = seg_test::MakePackage(kKindDoc, "", false, "M_SegmentFigure");
  ASSERT_EQ(s.CreateHandle(&p->package), 0);
  EXPECT_EQ(s.GetThresholdHigh(&v), 0);
  EXPECT_FLOAT_EQ(v, 0.5f);
  // The value goes through a logarithm and back, so it is compared with a tolerance.
  ASSERT_EQ(s.SetThresholdLow(0.2f), 0);
  EXPECT_EQ(s.GetThresholdLow(&v), 0);
  EXPECT_NEAR(v, 0.2f, 1e-6);

  // Skin differs from the figure kind: its temperature goes to 2.0 when the switch is turned off,
  // and a size of 300 does not give it zoom post.
  GXSegment skin(DU_ZADERO_SEG_SKIN, true);
  skin.SetUseTemperatureParam(false);
  EXPECT_EQ(skin.m_param.prob_temperature, 2.0f);
  EXPECT_EQ(skin.SetMaxSize(300), 0);
  EXPECT_FALSE(skin.m_zoom_post);
  GXSegment head(DU_ZADERO_SEG_HEAD, false);
  head.SetByteOutput(true);
  // Byte output raises two flag bits together, 0x400 and 0x200.
  EXPECT_EQ(head.m_param.flags, 0x600u);
  EXPECT_EQ(head.GetByteOutput(&v), 0);
  EXPECT_EQ(v, 1.0f);
}

// Probabilities reach the engine as logits: -ln(x / (1 - x)), and with zoom
// post (5 + that) / 10; reading them back gives the probability.
TEST(GXSegmentKinds, ThresholdsAsTheEngineStoresThem) {
  // The stored value falls as the probability rises. With zoom post 0.2 is kept as (5 + 1.386) /
  // 10 = 0.639 and 0.9 as (5 - 2.197) / 10 = 0.280; without it they are 1.386 and -2.197.
  const struct {
    float x;
    bool zoom;
    float stored;
  } cases[] = {{0.2f, true, (5 + std::log(4.0f)) / 10},  {0.9f, true, (5 - std::log(9.0f)) / 10},
               {0.5f, true, 0.5f},                        {0.2f, false, std::log(4.0f)},
               {0.9f, false, -std::log(9.0f)},            {0.5f, false, 0.0f}};
  auto p = seg_test::MakePackage(kKindDoc, "", false, "M_SegmentFigure");
  for (const auto& c : cases) {
    GXSegment s(DU_ZADERO_SEG_BACKGROUND, true);
    ASSERT_EQ(s.SetUseTemperatureParam(false), 0);
    // The size is chosen before the thresholds, since it decides zoom post and thereby the form in
    // which a threshold is stored.
    ASSERT_EQ(s.SetMaxSize(c.zoom ? 300 : 400), 0);
    ASSERT_EQ(s.m_zoom_post, c.zoom);
    ASSERT_EQ(s.SetThresholdHigh(c.x), 0);
    ASSERT_EQ(s.SetThresholdLow(c.x), 0);
    EXPECT_NEAR(s.m_param.threshold_high, c.stored, 1e-6) << c.x << " " << c.zoom;
    EXPECT_NEAR(s.m_param.threshold_low, c.stored, 1e-6) << c.x << " " << c.zoom;
    // The handle is made after the thresholds were set, so the reads below also show that values
    // stored earlier carry over to it.
    ASSERT_EQ(s.CreateHandle(&p->package), 0);
    float v = 0;
    ASSERT_EQ(s.GetThresholdHigh(&v), 0);
    EXPECT_NEAR(v, c.x, 1e-6) << c.x << " " << c.zoom;
    ASSERT_EQ(s.GetThresholdLow(&v), 0);
    EXPECT_NEAR(v, c.x, 1e-6) << c.x << " " << c.zoom;
  }
}

// With zoom post the library's map holds logits: the mask is 255 minus
// (p + 5) / 10 * 255, clipped at +-5, and the entry's range is the engine
// thresholds mapped the same way (and inverted).
TEST(GXSegmentKinds, ZoomPostMaskAndRangeFromLogits) {
  seg_test::SetScript([](const ShadowBlob& in, int) {
    const int h = in.shape_[2], w = in.shape_[3];
    return std::map<std::string, ShadowBlob>{
        {"seg", seg_test::MakeBlob(in.shape_[0], 1, h, w, [w, h](int, int, int y, int x) {
           // Both scores lie inside +-5, so neither is clipped: 2 becomes 0.7 and a mask byte near
           // 76.5, and -1 becomes 0.4 and a byte near 153.
           return (x > w / 3 && x < 2 * w / 3 && y > h / 3 && y < 2 * h / 3) ? 2.0f : -1.0f;
         })}};
  });
  GXSegment s(DU_ZADERO_SEG_BACKGROUND, true);
  ASSERT_EQ(s.SetUseTemperatureParam(false), 0);
  ASSERT_TRUE(s.m_zoom_post);
  auto p = seg_test::MakePackage(kKindDoc, "", false, "M_SegmentFigure");
  ASSERT_EQ(s.CreateHandle(&p->package), 0);
  ASSERT_EQ(s.SetThresholdHigh(0.9f), 0);
  ASSERT_EQ(s.SetThresholdLow(0.2f), 0);
  s.m_work_width = 64;
  s.m_work_height = 48;
  KindFrame f(64, 48);
  ASSERT_EQ(s.Process(&f.image, DU_ZADERO_SEG_BACKGROUND, nullptr, nullptr, 1, 1), 0);
  gx_segment_entry_t* e = s.GetResult();
  ASSERT_NE(e, nullptr);
  const unsigned char* m = e->p_segment->data;
  EXPECT_NEAR(m[24 * 64 + 32], 255 - 0.7 * 255, 1.0);  // logit 2
  EXPECT_NEAR(m[2 * 64 + 2], 255 - 0.4 * 255, 1.0);    // logit -1
  // The engine holds (5 - ln 9) / 10 as high and (5 + ln 4) / 10 as low;
  // each value v maps to 1 - (v + 5) / 10, high to the low end.
  EXPECT_NEAR(e->min_thres, 1 - ((5 - std::log(9.0)) / 10 + 5) / 10, 1e-6);
  EXPECT_NEAR(e->max_thres, 1 - ((5 + std::log(4.0)) / 10 + 5) / 10, 1e-6);
}

// A package with the nested packages of a matting kind.
struct MattingKindPackage {
  explicit MattingKindPackage(bool with_matting,
                              const char* matting_doc = R"({"output_name": ["alpha"], "shrink": 8})") {
    seg_test::RegisterScriptedNetwork();
    // Builds a complete package with its own network and parameter entries; the outer package then
    // carries the result as a plain member.
    auto sub = [](const std::string& name, const std::string& doc) {
      std::vector<gx_model::ModelFile> entries = {
          dz_test::MakeEntry("cnn", gx_model::Caffe, {"nets/cnn"}),
          dz_test::MakeEntry("param", gx_model::Custom, {"p.json"})};
      return dz_test::WritePackage(dz_test::MakeMeta(name, entries),
                                   {{"nets/cnn/rel.prototxt.bin", "x"}, {"nets/cnn/model.bin", "x"},
                                    {"p.json", doc}});
    };
    std::vector<dz_test::TarMember> members = {{"segment.model", sub("M_SegmentHair", kKindDoc)}};
    // Leaving this member out gives the package that lacks its matting network, which a hair kind
    // has to refuse.
    if (with_matting)
      members.push_back({"maskmatting.model",
                         sub("M_Trimap", matting_doc)});
    bytes = dz_test::WritePackage(dz_test::MakeMeta("M_SegmentHair_Matting"), members);
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
    // The outcome is kept for the test to assert, since the fatal gtest assertions cannot be used
    // in a constructor.
    ok = package.LoadFromMemory(b, b + bytes.size()) == 0;
    for (const char* e : {"segment.model", "maskmatting.model"}) {
      ModelPackage* s = nullptr;
      // The scripted backend is chosen on each nested package separately. The lookup may fail,
      // because "maskmatting.model" is absent when with_matting is false.
      if (package.GetSubPackage(e, &s) == 0 && s != nullptr)
        s->SetNetOptions("cnn", NetOptions{seg_test::kScriptedBackend, nullptr});
    }
  }
  // Declared ahead of package and so destroyed after it, which keeps the loaded memory alive for
  // the whole life of the package.
  std::string bytes;
  ModelPackage package;
  bool ok = false;
};

TEST(GXSegmentKinds, MattingHairKind) {
  MattingKindPackage missing(false);
  ASSERT_TRUE(missing.ok);
  GXHairSegment bad(true);
  EXPECT_EQ(bad.CreateHandle(&missing.package), -8);
  // A failed creation leaves no handle behind, even though the segmentation half of the package
  // was present.
  EXPECT_EQ(bad.m_handle, nullptr);

  // Segmentation square, matte 0.5 everywhere.
  seg_test::SetScript([](const ShadowBlob& in, int) {
    const int h = in.shape_[2], w = in.shape_[3];
    return std::map<std::string, ShadowBlob>{
        {"seg", seg_test::MakeBlob(in.shape_[0], 1, h, w, [w, h](int, int, int y, int x) {
           return (x > w / 3 && x < 2 * w / 3 && y > h / 3 && y < 2 * h / 3) ? 6.0f : -6.0f;
         })},
        {"alpha", seg_test::MakeBlob(1, 1, h, w, [](int, int, int, int) { return 0.5f; })}};
  });
  MattingKindPackage pkg(true);
  GXHairSegment hair(true);
  ASSERT_EQ(hair.CreateHandle(&pkg.package), 0);
  EXPECT_TRUE(hair.m_matting_active);
  // Matting changes the identity of the kind: a hair object starts with index 1 and the name
  // "segment_hair", and takes these values once the matting network is loaded.
  EXPECT_EQ(hair.m_kind_index, 7);
  EXPECT_EQ(hair.m_name, "segment_hairmatting");
  EXPECT_EQ(hair.m_matting_mode, 12);
  ASSERT_EQ(hair.SetTemperatureParam(0.5f), 0);
  // With matting active the temperature reaches the thresholds applied to the matte: 0.5 gives
  // 0.825 and 0.475, and still reads back as 0.5.
  EXPECT_FLOAT_EQ(hair.m_post.m_th_post_high, 0.825f);
  EXPECT_FLOAT_EQ(hair.m_post.m_th_post_low, 0.475f);
  float v = 0;
  EXPECT_EQ(hair.GetTemperatureParam(&v), 0);
  EXPECT_FLOAT_EQ(v, 0.5f);
  // The size limit cannot be read from a matting kind.
  EXPECT_EQ(hair.GetMaxSize(&v), -1);
  KindFrame f(64, 48);
  float score = 0;
  ASSERT_EQ(hair.Process(&f.image, DU_ZADERO_SEG_HAIR, nullptr, &score, 1, 1), 0);
  gx_segment_entry_t* e = hair.GetResult();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->p_segment->width, 64);
  EXPECT_EQ(score, 1.0f);
  gx_image_t fg{};
  hair.GetForeground(&fg);
  EXPECT_EQ(fg.data, nullptr);  // only figure and sky keep the frame

  // A kind that takes no matting keeps no handles.
  GXFaceOcclSegment occl(true);
  // The package itself is good, as the hair kind has just used it; the refusal comes from the
  // kind, and neither handle may remain.
  EXPECT_NE(occl.CreateHandle(&pkg.package), 0);
  EXPECT_EQ(occl.m_handle, nullptr);
  EXPECT_EQ(occl.m_matting, nullptr);
}

// The figure kind with a matting network keeps the frame's foreground
// colours from a successful matting frame only: none before the first, none
// after a frame whose matting fails (not the previous frame's), none once
// the network is released.
TEST(GXSegmentKinds, FigureForegroundOnlyFromASuccessfulMattingFrame) {
  // The networks answer while `answer` holds (a square of figure; a matte
  // of 0.5 in plane 0 and no colour corrections in planes 1-3), and answer
  // nothing once it is cleared.
  auto answer = std::make_shared<bool>(true);
  seg_test::SetScript([answer](const ShadowBlob& in, int) {
    const int h = in.shape_[2], w = in.shape_[3];
    std::map<std::string, ShadowBlob> out;
    if (!*answer) return out;
    out.emplace("seg", seg_test::MakeBlob(in.shape_[0], 1, h, w, [w, h](int, int, int y, int x) {
      return (x > w / 3 && x < 2 * w / 3 && y > h / 3 && y < 2 * h / 3) ? 6.0f : -6.0f;
    }));
    out.emplace("alpha", seg_test::MakeBlob(1, 4, h, w, [](int, int c, int, int) {
      return c == 0 ? 0.5f : 0.0f;
    }));
    return out;
  });
  // Unlike the default document this one sets m_fg, and the scripted "alpha" output has four
  // planes to go with it instead of one.
  MattingKindPackage pkg(true, R"({"output_name": ["alpha"], "shrink": 8, "m_fg": 1})");
  ASSERT_TRUE(pkg.ok);
  GXMattingSegment figure(DU_ZADERO_SEG_BACKGROUND, false);
  ASSERT_EQ(figure.CreateHandle(&pkg.package), 0);
  ASSERT_TRUE(figure.m_matting_active);
  gx_image_t fg{};
  figure.GetForeground(&fg);
  EXPECT_EQ(fg.data, nullptr);

  KindFrame f(64, 48);
  // The varied bytes let the comparisons below notice a shifted row, column or channel, which a
  // flat image would hide.
  for (size_t i = 0; i < f.bytes.size(); ++i) f.bytes[i] = static_cast<unsigned char>(i * 7 % 251);
  ASSERT_EQ(figure.Process(&f.image, DU_ZADERO_SEG_BACKGROUND, nullptr, nullptr, 1, 1), 0);
  figure.GetForeground(&fg);
  ASSERT_NE(fg.data, nullptr);
  EXPECT_EQ(fg.pixel_format, GX_PIX_FMT_BGR888);
  EXPECT_EQ(fg.width, 64);
  EXPECT_EQ(fg.height, 48);
  // 64 pixels of three bytes without padding give 192, and the offsets below rely on that.
  EXPECT_EQ(fg.stride, 192);
  // The corners are certain background: the frame's own colours.
  EXPECT_EQ(std::memcmp(fg.data, f.bytes.data(), 3 * 4), 0);
  // Row 47, columns 60 to 63 are the last four pixels of the image, 12 bytes, so the opposite
  // corner is compared too.
  EXPECT_EQ(std::memcmp(fg.data + 47 * 192 + 60 * 3, f.bytes.data() + 47 * 192 + 60 * 3, 3 * 4), 0);

  *answer = false;
  // With the flag cleared the networks return no outputs and Process reports an error; the
  // foreground of the earlier good frame must vanish with it.
  EXPECT_NE(figure.Process(&f.image, DU_ZADERO_SEG_BACKGROUND, nullptr, nullptr, 1, 1), 0);
  figure.GetForeground(&fg);
  EXPECT_EQ(fg.data, nullptr);

  *answer = true;
  // Another good frame is needed here, so that the release has a foreground to drop; otherwise the
  // null check would already hold from the failed frame.
  ASSERT_EQ(figure.Process(&f.image, DU_ZADERO_SEG_BACKGROUND, nullptr, nullptr, 1, 1), 0);
  figure.ReleaseHandle();
  figure.GetForeground(&fg);
  EXPECT_EQ(fg.data, nullptr);
}

}  // namespace
