// Hands through the human-action handle with the hand package the build
// converts from the open palm and hand-landmark networks, through the
// exported calls only: the two hand photographs of opencv-doc (a left hand,
// palm to the camera: the thumb is above fingers that point right), as
// shipped and in a grey margin, turned by each quarter turn, are found with
// every fingertip of the skeleton near the hand-labelled tips; the package
// serves hand detection and the skeleton and no gesture, so none is
// reported; the network's handedness gives the hand's side. Turned upright
// and then by every 15 degrees in a square grey canvas, both are found in
// image and video mode with the fingertips near the labelled tips.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "du_zadero_human_action.h"
#include "face_motion.h"
#include "face_reference.h"
#include "real_hand_kit.h"

namespace real_hand_test {
namespace {

constexpr uint32_t kImage = 1u << 18;

// Fingertips labelled by hand on the pictures as shipped (zoomed 4x; the
// middle of each finger's end), thumb to little finger. The thumb's end
// leaves the picture at its top edge; its label is the visible end.
struct HandPicture {
  const char* file;
  std::array<Point, 5> tips;
};
const HandPicture kPictures[] = {
    {"handSrc.jpg", {{{258, 8}, {494, 137}, {549, 260}, {527, 318}, {443, 430}}}},
    {"handDst.jpg", {{{405, 12}, {592, 210}, {598, 338}, {545, 398}, {421, 443}}}},
};

// Margins round the pictures turned by quarter turns: as shipped the
// pictures fill their frame and cut the wrist off.
constexpr int kMargins[] = {0, 160};

class RealHand : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string error = Slurp(std::string(DZ_REAL_MODELS_DIR) + "/ERROR.txt");
    ASSERT_TRUE(error.empty()) << error;
    ASSERT_EQ(du_zadero_human_action_create((std::string(DZ_REAL_MODELS_DIR) + "/hand_video.model").c_str(),
                                            kImage, &handle_),
              0);
  }
  void TearDown() override { du_zadero_human_action_destroy(handle_); }
  du_zadero_handle_t handle_ = nullptr;
};

// The package serves the hand and its skeleton, not the gestures: its class
// output is the hand's side.
TEST_F(RealHand, ServesDetectionAndSkeletonAndNoGesture) {
  uint64_t served = 0;
  EXPECT_NE(du_zadero_human_action_can_detect(handle_, DU_ZADERO_MASK_HAND_GROUP | kSkeleton, &served), 0);
  EXPECT_EQ(served, DU_ZADERO_HAND_DETECT | kSkeleton);
  EXPECT_EQ(du_zadero_human_action_can_detect(handle_, DU_ZADERO_HAND_DETECT | kSkeleton, &served), 0);
}

TEST_F(RealHand, TurnedHandsAreFoundWithEveryFingertip) {
  for (const HandPicture& pic : kPictures) {
    const model_convert::RgbImage im = model_convert::LoadPng(std::string(kDocData) + pic.file);
    ASSERT_GT(im.width, 0) << pic.file;
    const double tolerance = 0.1 * HandSize(pic.tips);
    for (const int margin : kMargins)
      for (int turns = 0; turns < 4; ++turns) {
        SCOPED_TRACE(testing::Message() << pic.file << ", turned " << 90 * turns << " degrees, margin " << margin);
        const Frame f = Turned(im, turns, margin);
        du_zadero_human_action_t r{};
        // Every gesture asked for: none may come back.
        ASSERT_EQ(du_zadero_human_action_detect(handle_, f.rgba.data(), GX_PIX_FMT_RGBA8888, f.width, f.height,
                                                f.width * 4, 0, DU_ZADERO_MASK_HAND_GROUP | kSkeleton, &r),
                  0);
        EXPECT_EQ(r.hand_count, 1);
        if (r.hand_count < 1) continue;
        const gx_hand_record_t& hand = r.p_hand[0];
        EXPECT_EQ(hand.hand_action, DU_ZADERO_HAND_DETECT);
        EXPECT_EQ(hand.left_right, 1) << "a left hand";
        EXPECT_EQ(hand.skeleton_3d_keypoints_count, 21);
        EXPECT_EQ(hand.skeleton_keypoints_count, 21);
        if (hand.skeleton_keypoints_count != 21) continue;
        for (int k = 0; k < 5; ++k) {
          const Point want = TurnedPoint(pic.tips[static_cast<size_t>(k)], im.width, im.height, turns, margin);
          const gx_pointf_t got = hand.p_skeleton_keypoints[kTipIndex[k]];
          EXPECT_LE(std::hypot(got.x - want[0], got.y - want[1]), tolerance)
              << "fingertip " << k << " at (" << got.x << ", " << got.y << "), labelled (" << want[0] << ", "
              << want[1] << ")";
        }
      }
  }
}

// Both pictures, whose fingers point right as shipped, turned upright (a
// quarter turn anticlockwise) and then clockwise by every 15 degrees in a
// 792 x 792 grey canvas: in image mode and in video mode (a fresh track
// over two frames) the one hand is found, with every fingertip near its
// labelled tip turned alike.
TEST_F(RealHand, HandsTurnedByEvery15DegreesAreFoundInBothModes) {
  constexpr uint32_t kVideo = 1u << 16;
  du_zadero_handle_t video = nullptr;
  ASSERT_EQ(du_zadero_human_action_create((std::string(DZ_REAL_MODELS_DIR) + "/hand_video.model").c_str(),
                                          kVideo, &video),
            0);
  std::string missed;
  for (const HandPicture& pic : kPictures) {
    const model_convert::RgbImage im = model_convert::LoadPng(std::string(kDocData) + pic.file);
    ASSERT_GT(im.width, 0) << pic.file;
    const double tolerance = 0.1 * HandSize(pic.tips);
    for (int degrees = 0; degrees < 360; degrees += 15) {
      const TurnedFrame t = TurnedOnCanvas(im, degrees - 90, 792);
      for (const bool in_video : {false, true}) {
        SCOPED_TRACE(testing::Message() << pic.file << ", upright turned " << degrees << " degrees, "
                                        << (in_video ? "video" : "image"));
        du_zadero_handle_t h = in_video ? video : handle_;
        if (in_video) {
          ASSERT_EQ(du_zadero_human_action_reset(h), 0);
        }
        du_zadero_human_action_t r{};
        for (int frame = 0; frame < (in_video ? 2 : 1); ++frame)
          ASSERT_EQ(du_zadero_human_action_detect(h, t.frame.rgba.data(), GX_PIX_FMT_RGBA8888, t.frame.width,
                                                  t.frame.height, t.frame.width * 4, 0,
                                                  DU_ZADERO_HAND_DETECT | kSkeleton, &r),
                    0);
        bool found = r.hand_count == 1 && r.p_hand[0].skeleton_keypoints_count == 21;
        EXPECT_EQ(r.hand_count, 1);
        for (int k = 0; found && k < 5; ++k) {
          const Point want = t.Map(pic.tips[static_cast<size_t>(k)]);
          const gx_pointf_t got = r.p_hand[0].p_skeleton_keypoints[kTipIndex[k]];
          const double error = std::hypot(got.x - want[0], got.y - want[1]);
          EXPECT_LE(error, tolerance) << "fingertip " << k << " at (" << got.x << ", " << got.y
                                      << "), labelled (" << want[0] << ", " << want[1] << ")";
          found = error <= tolerance;
        }
        if (!found)
          missed += std::string(" ") + pic.file + "@" + std::to_string(degrees) + (in_video ? "v" : "i");
      }
    }
  }
  std::printf("missed:%s\n", missed.empty() ? " none" : missed.c_str());
  du_zadero_human_action_destroy(video);
}

// A camera that changes under a video-mode handle, frame by frame: to grey
// at the same size, to another size, to a quarter turn with the rotation
// that stands it upright. Each frame shows the hand where it is in that
// frame, its box inside the frame round the fingertips.
TEST(RealHandVideo, HandFollowsTheFrameThroughFormatSizeAndTurnChanges) {
  const std::string error = Slurp(std::string(DZ_REAL_MODELS_DIR) + "/ERROR.txt");
  ASSERT_TRUE(error.empty()) << error;
  const HandPicture& pic = kPictures[0];
  const model_convert::RgbImage im = model_convert::LoadPng(std::string(kDocData) + pic.file);
  ASSERT_GT(im.width, 0) << pic.file;
  const double tolerance = 0.1 * HandSize(pic.tips);
  const struct {
    int margin, turns;
    bool grey;
  } views[] = {{40, 0, false}, {40, 0, true}, {0, 0, false}, {40, 1, false}};
  du_zadero_handle_t video = nullptr;
  ASSERT_EQ(du_zadero_human_action_create((std::string(DZ_REAL_MODELS_DIR) + "/hand_video.model").c_str(),
                                          1u << 16, &video),
            0);
  for (const auto& v : views) {
    SCOPED_TRACE(testing::Message() << "margin " << v.margin << ", turned " << 90 * v.turns
                                    << (v.grey ? ", grey" : ""));
    Frame f = Turned(im, v.turns, v.margin);
    int format = GX_PIX_FMT_RGBA8888, stride = f.width * 4;
    if (v.grey) {
      for (size_t i = 0; i < f.rgba.size() / 4; ++i)
        f.rgba[i] = static_cast<unsigned char>(
            (77 * f.rgba[4 * i] + 150 * f.rgba[4 * i + 1] + 29 * f.rgba[4 * i + 2] + 128) >> 8);
      format = GX_PIX_FMT_GRAY8;
      stride = f.width;
    }
    du_zadero_human_action_t r{};
    ASSERT_EQ(du_zadero_human_action_detect(video, f.rgba.data(), format, f.width, f.height, stride,
                                            (4 - v.turns) % 4, DU_ZADERO_HAND_DETECT | kSkeleton, &r),
              0);
    ASSERT_EQ(r.hand_count, 1);
    const gx_rect_t box = r.p_hand[0].rect;
    EXPECT_TRUE(box.left >= 0 && box.left < box.right && box.right <= f.width && box.top >= 0 &&
                box.top < box.bottom && box.bottom <= f.height)
        << "box (" << box.left << ", " << box.top << ")-(" << box.right << ", " << box.bottom << ") in "
        << f.width << " x " << f.height;
    ASSERT_EQ(r.p_hand[0].skeleton_keypoints_count, 21);
    for (int k = 0; k < 5; ++k) {
      const Point want = TurnedPoint(pic.tips[static_cast<size_t>(k)], im.width, im.height, v.turns, v.margin);
      const gx_pointf_t got = r.p_hand[0].p_skeleton_keypoints[kTipIndex[k]];
      EXPECT_LE(std::hypot(got.x - want[0], got.y - want[1]), tolerance)
          << "fingertip " << k << " at (" << got.x << ", " << got.y << "), labelled (" << want[0] << ", "
          << want[1] << ")";
    }
  }
  du_zadero_human_action_destroy(video);
}

// The first picture upright with a margin of 40, and a video-mode handle of
// the hand package, for the tests of the frames the tracker skips.
void StillHandVideo(Frame* f, du_zadero_handle_t* video) {
  const std::string error = Slurp(std::string(DZ_REAL_MODELS_DIR) + "/ERROR.txt");
  ASSERT_TRUE(error.empty()) << error;
  const model_convert::RgbImage im = model_convert::LoadPng(std::string(kDocData) + kPictures[0].file);
  ASSERT_GT(im.width, 0);
  *f = Turned(im, 0, 40);
  ASSERT_EQ(du_zadero_human_action_create((std::string(DZ_REAL_MODELS_DIR) + "/hand_video.model").c_str(),
                                          1u << 16, video),
            0);
}

// With a hand process interval of 2 (parameter 103) every other frame of a
// still stream is skipped: it gives the last frame's hands again, as they
// were detected. They vanished on every skipped frame before (the hands
// flickered at half the frame rate), and the caller's result, mirrored,
// turned or scaled in place as a front camera or a display turn needs, must
// not come back as the skipped frame's hands either, nor on the second
// skipped frame of an interval of 3, nor when the interval is set only
// after the first frame. Once a processed frame has no hand, the frames
// skipped after it give none either (not the hands kept before).
TEST(RealHandVideo, AFrameTheTrackerSkipsGivesItsHandsAsDetected) {
  Frame f;
  du_zadero_handle_t video = nullptr;
  ASSERT_NO_FATAL_FAILURE(StillHandVideo(&f, &video));
  struct Change {
    const char* name;
    void (*apply)(du_zadero_human_action_t*, int, int);
  };
  const Change changes[] = {
      {"mirror", [](du_zadero_human_action_t* r, int w, int) { du_zadero_human_action_mirror(w, r); }},
      {"turn", [](du_zadero_human_action_t* r, int w, int h) { du_zadero_human_action_rotate(w, h, 1, 1, r); }},
      {"resize", [](du_zadero_human_action_t* r, int, int) { du_zadero_human_action_resize(0.5f, r); }},
  };
  struct Interval {
    int frames;
    bool set_after_frame_0;
  };
  for (const Change& change : changes)
  for (const Interval row : {Interval{2, false}, Interval{2, true}, Interval{3, false}}) {
    const int interval = row.frames;
    SCOPED_TRACE(std::string(change.name) + ", interval " + std::to_string(interval) +
                 (row.set_after_frame_0 ? ", set after frame 0" : ""));
    ASSERT_EQ(du_zadero_human_action_setparam(video, 103, static_cast<float>(row.set_after_frame_0 ? 1 : interval)), 0);
    ASSERT_EQ(du_zadero_human_action_reset(video), 0);
    du_zadero_human_action_t given{}, detected{};
    for (int frame = 0; frame < 4; ++frame) {
      SCOPED_TRACE(frame);
      if (row.set_after_frame_0 && frame == 1) {
        ASSERT_EQ(du_zadero_human_action_setparam(video, 103, static_cast<float>(interval)), 0);
      }
      ASSERT_EQ(du_zadero_human_action_detect(video, f.rgba.data(), GX_PIX_FMT_RGBA8888, f.width, f.height,
                                              f.width * 4, 0, DU_ZADERO_HAND_DETECT | kSkeleton, &given),
                0);
      ASSERT_EQ(given.hand_count, 1);
      ASSERT_EQ(given.p_hand[0].skeleton_keypoints_count, 21);
      if (frame % interval != 0) {  // skipped: the processed frame's hands
        const gx_hand_record_t &now = given.p_hand[0], &was = detected.p_hand[0];
        EXPECT_EQ(now.id, was.id);
        EXPECT_EQ(std::memcmp(&now.rect, &was.rect, sizeof(gx_rect_t)), 0);
        double worst = 0;
        for (int k = 0; k < 21; ++k) {
          const gx_pointf_t a = now.p_skeleton_keypoints[k], b = was.p_skeleton_keypoints[k];
          worst = std::max(worst, static_cast<double>(std::hypot(a.x - b.x, a.y - b.y)));
        }
        EXPECT_LE(worst, 1e-4);
      }
      ASSERT_EQ(du_zadero_human_action_copy(&given, &detected), 0);
      change.apply(&given, f.width, f.height);
    }
    // The hand leaves: a grey frame of the same size. The tracker may hold
    // it for a processed frame or so; once a processed frame has none, the
    // skipped frames after it give none either.
    const std::vector<uint8_t> empty(f.rgba.size(), 128);
    bool gone = false;
    for (int frame = 4; frame < 4 + 4 * interval; ++frame) {
      SCOPED_TRACE(frame);
      ASSERT_EQ(du_zadero_human_action_detect(video, empty.data(), GX_PIX_FMT_RGBA8888, f.width, f.height,
                                              f.width * 4, 0, DU_ZADERO_HAND_DETECT | kSkeleton, &given),
                0);
      if (gone) {
        EXPECT_EQ(given.hand_count, 0);
      }
      gone = gone || (frame % interval == 0 && given.hand_count == 0);
    }
    EXPECT_TRUE(gone);
    du_zadero_human_action_delete(&detected);
  }
  du_zadero_human_action_destroy(video);
}

// A frame the hand tracker skips gives only the skeletons it asks for: a
// skeleton turned off on a skipped frame came back there, the last
// processed frame's, and was gone only on the processed frame after it.
TEST(RealHandVideo, ASkeletonTurnedOffIsGoneOnTheFramesTheTrackerSkips) {
  Frame f;
  du_zadero_handle_t video = nullptr;
  ASSERT_NO_FATAL_FAILURE(StillHandVideo(&f, &video));
  ASSERT_EQ(du_zadero_human_action_setparam(video, 103, 2.0f), 0);
  constexpr uint64_t kFlat = DU_ZADERO_HAND_SKELETON_KEYPOINTS, kDeep = DU_ZADERO_HAND_SKELETON_KEYPOINTS_3D;
  for (const uint64_t off : {kFlat, kDeep, kFlat | kDeep}) {
    SCOPED_TRACE(off == kFlat ? "flat off" : off == kDeep ? "3D off" : "both off");
    ASSERT_EQ(du_zadero_human_action_reset(video), 0);
    // Frame 0 processed with both skeletons, 1 skipped and 2 processed without.
    for (int frame = 0; frame < 3; ++frame) {
      SCOPED_TRACE(frame);
      const uint64_t bits = DU_ZADERO_HAND_DETECT | (frame == 0 ? kSkeleton : kSkeleton & ~off);
      du_zadero_human_action_t r{};
      ASSERT_EQ(du_zadero_human_action_detect(video, f.rgba.data(), GX_PIX_FMT_RGBA8888, f.width, f.height,
                                              f.width * 4, 0, bits, &r),
                0);
      ASSERT_EQ(r.hand_count, 1);
      const gx_hand_record_t& hand = r.p_hand[0];
      const bool flat = (bits & kFlat) != 0, deep = (bits & kDeep) != 0;
      EXPECT_EQ(hand.skeleton_keypoints_count, flat ? 21 : 0);
      EXPECT_EQ(hand.p_skeleton_keypoints != nullptr, flat);
      EXPECT_EQ(hand.skeleton_3d_keypoints_count, deep ? 21 : 0);
      EXPECT_EQ(hand.p_skeleton_3d_keypoints != nullptr, deep);
    }
  }
  du_zadero_human_action_destroy(video);
}

// Under a hand process interval of 2, a frame turned against the one before
// (its rotation changed) is tracked, not skipped: the hand tracker sees the
// frame turned upright, of the same size at every rotation, and gave the
// last frame's hands, placed in that frame, the fingertips on the wrong side
// of the turned one. (Unturned frames are handed over at their full size.)
TEST(RealHandVideo, AFrameTurnedAgainstTheLastIsTrackedUnderAProcessInterval) {
  const std::string error = Slurp(std::string(DZ_REAL_MODELS_DIR) + "/ERROR.txt");
  ASSERT_TRUE(error.empty()) << error;
  const HandPicture& pic = kPictures[0];
  const model_convert::RgbImage im = model_convert::LoadPng(std::string(kDocData) + pic.file);
  ASSERT_GT(im.width, 0);
  const double tolerance = 0.1 * HandSize(pic.tips);
  du_zadero_handle_t video = nullptr;
  ASSERT_EQ(du_zadero_human_action_create((std::string(DZ_REAL_MODELS_DIR) + "/hand_video.model").c_str(),
                                          1u << 16, &video),
            0);
  const struct {
    int before, after;  // quarter turns of the first frame and of the next
  } cases[] = {{1, 3}, {3, 2}, {2, 1}, {0, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "turned " << 90 * c.before << " then " << 90 * c.after << " degrees");
    ASSERT_EQ(du_zadero_human_action_setparam(video, 103, 2.0f), 0);
    ASSERT_EQ(du_zadero_human_action_reset(video), 0);
    for (const int turns : {c.before, c.after}) {
      const Frame f = Turned(im, turns, 40);
      du_zadero_human_action_t r{};
      ASSERT_EQ(du_zadero_human_action_detect(video, f.rgba.data(), GX_PIX_FMT_RGBA8888, f.width, f.height,
                                              f.width * 4, (4 - turns) % 4, DU_ZADERO_HAND_DETECT | kSkeleton, &r),
                0);
      ASSERT_EQ(r.hand_count, 1);
      ASSERT_EQ(r.p_hand[0].skeleton_keypoints_count, 21);
      for (int k = 0; k < 5; ++k) {
        const Point want = TurnedPoint(pic.tips[static_cast<size_t>(k)], im.width, im.height, turns, 40);
        const gx_pointf_t got = r.p_hand[0].p_skeleton_keypoints[kTipIndex[k]];
        EXPECT_LE(std::hypot(got.x - want[0], got.y - want[1]), tolerance)
            << "frame turned " << 90 * turns << ", fingertip " << k << " at (" << got.x << ", " << got.y
            << "), labelled (" << want[0] << ", " << want[1] << ")";
      }
    }
  }
  du_zadero_human_action_destroy(video);
}

// A process interval set after a reset counts its frames from the reset:
// the next frame is tracked, as the first frame of a fresh handle is. It was
// skipped, as if the frame before the reset had been the last tracked: no
// face on it, and the hand of the frame before the reset, under its old id.
TEST(RealHandVideo, AProcessIntervalSetAfterAResetTracksTheNextFrame) {
  const std::string error = Slurp(std::string(DZ_REAL_MODELS_DIR) + "/ERROR.txt");
  ASSERT_TRUE(error.empty()) << error;
  const model_convert::RgbImage im = model_convert::LoadPng(std::string(kDocData) + kPictures[0].file);
  ASSERT_GT(im.width, 0);
  const Frame hand = Turned(im, 0, 40);
  const face_motion::Photo photo = face_motion::LoadPhoto();
  ASSERT_GT(photo.width, 0);
  const face_motion::Frame portrait =
      face_motion::Render(photo, face_motion::Place(photo, 224, 130, 320, 240, 1.0, 0.0), 640, 480);
  const struct {
    const char* package;
    int interval_param;
    uint64_t bits;
    int width, height;
    std::vector<unsigned char> rgba;
  } cases[] = {
      {"face_video.model", 5, DU_ZADERO_FACE_DETECT, portrait.width, portrait.height,
       face_motion::Convert(portrait, "rgba")},
      {"hand_video.model", 103, DU_ZADERO_HAND_DETECT, hand.width, hand.height, hand.rgba},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.package);
    du_zadero_handle_t video = nullptr;
    ASSERT_EQ(du_zadero_human_action_create((std::string(DZ_REAL_MODELS_DIR) + "/" + c.package).c_str(), 1u << 16,
                                            &video),
              0);
    const auto detect = [&](int frame) {
      du_zadero_human_action_t r{};
      EXPECT_EQ(du_zadero_human_action_detect(video, c.rgba.data(), GX_PIX_FMT_RGBA8888, c.width, c.height,
                                              c.width * 4, 0, c.bits, &r),
                0);
      const int count = c.bits == DU_ZADERO_FACE_DETECT ? r.face_count : r.hand_count;
      EXPECT_EQ(count, 1) << "frame " << frame;
      if (count < 1) return -1;
      return c.bits == DU_ZADERO_FACE_DETECT ? r.p_face[0].face106.ID : r.p_hand[0].id;
    };
    for (int frame = 0; frame < 3; ++frame) detect(frame);
    ASSERT_EQ(du_zadero_human_action_reset(video), 0);
    ASSERT_EQ(du_zadero_human_action_setparam(video, c.interval_param, 2.0f), 0);
    // The first frame after the reset is tracked, the second skipped: one id.
    const int first = detect(3);
    EXPECT_EQ(detect(4), first);
    EXPECT_EQ(detect(5), first);
    du_zadero_human_action_destroy(video);
  }
}

// The man's right hand of the dlib package's 2009_004587.jpg, turned upright
// (a quarter turn counter-clockwise) and cut to a frame it fills and leaves
// at the shirt cuff. Fingertips labelled by hand on the upright picture
// (zoomed 8x; the middle of each finger's end) for the aligner's tests of
// the tool package: index to little finger at (418.5, 261.8), (445.6,
// 253.4), (473.0, 270.0), (490.0, 293.4); the thumb is hidden behind the
// hip; the hand, cuff to fingertips (box 414, 253 to 491, 379), is 126
// pixels long.
HeldOutHand CuffHand() {
  HeldOutHand hand;
  hand.name = "cuff";
  const model_convert::RgbImage photo = model_convert::LoadPng(model_convert::DlibExamplePhoto("2009_004587.jpg"));
  const Frame upright = Turned(photo, 3, 0);
  constexpr int kLeft = 408, kTop = 247, kWidth = 89, kHeight = 132;
  hand.image.width = kWidth;
  hand.image.height = kHeight;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      for (int c = 0; c < 3; ++c)
        hand.image.rgb.push_back(upright.rgba[(static_cast<size_t>(y + kTop) * upright.width + x + kLeft) * 4 + c]);
  hand.tips = {{{0, 0}, {418.5 - kLeft, 261.8 - kTop}, {445.6 - kLeft, 253.4 - kTop}, {473.0 - kLeft, 270.0 - kTop},
                {490.0 - kLeft, 293.4 - kTop}}};
  hand.wrist = {452.0 - kLeft, 379.0 - kTop};  // the labelled box's bottom middle, at the cuff
  hand.judged[0] = false;
  hand.size = 126;
  hand.side = 2;
  return hand;
}

// Each held-out picture as cut, mirrored, at half size, with and without a
// 100-pixel grey margin, turned by every 30 degrees, in both modes: how many
// of its 96 variants a mode finds with every fingertip within a tenth of
// the hand and the hand's side right. A measurement, not a check: run by
// name with --gtest_also_run_disabled_tests.
TEST_F(RealHand, DISABLED_HeldOutSweep) {
  constexpr uint32_t kVideo = 1u << 16;
  du_zadero_handle_t video = nullptr;
  ASSERT_EQ(du_zadero_human_action_create((std::string(DZ_REAL_MODELS_DIR) + "/hand_video.model").c_str(),
                                          kVideo, &video),
            0);
  std::vector<HeldOutHand> hands = LoadHeldOutHands("hand_holdout_labels.json");
  ASSERT_FALSE(hands.empty());
  hands.push_back(CuffHand());
  for (const HeldOutHand& base : hands) {
    int passed[2] = {0, 0}, found[2] = {0, 0}, wrong_side[2] = {0, 0}, by_extent[2] = {0, 0}, total = 0;
    double worst[2] = {0, 0};
    std::string misses[2], extent_misses[2];
    for (const bool half : {false, true})
      for (const bool mirror : {false, true}) {
        HeldOutHand pic = half ? Halved(base) : base;
        if (mirror) pic = Mirrored(pic);
        for (const int margin : {0, 100})
          for (int degrees = 0; degrees < 360; degrees += 30) {
            const TurnedFrame t = TurnedInMargin(pic.image, degrees, margin);
            ++total;
            for (const bool in_video : {false, true}) {
              const int m = in_video ? 1 : 0;
              const SweepOutcome o = RunHand(in_video ? video : handle_, in_video, t, pic, mirror ? 3 - pic.side : pic.side);
              if (o.found) {
                ++found[m];
                worst[m] = std::max(worst[m], o.error);
                if (!o.side_right) ++wrong_side[m];
              }
              const bool pass = o.found && o.side_right && o.error <= 0.1;
              passed[m] += pass ? 1 : 0;
              by_extent[m] += o.found && o.side_right && o.extent_error <= 0.1 ? 1 : 0;
              if (!pass) {
                // Each miss: "none", or the farthest tip in hundredths of the
                // hand's tip spread and "s" for the wrong side; those missed
                // by the extent too are listed again.
                const bool extent_pass = o.found && o.side_right && o.extent_error <= 0.1;
                char line[96];
                std::snprintf(line, sizeof line, " %s%s%s%d:%s", half ? "h" : "", mirror ? "m" : "",
                              margin > 0 ? "p" : "", degrees,
                              !o.found ? "none" : (std::to_string(static_cast<int>(std::lround(100 * o.error))) +
                                                   (o.side_right ? "" : "s")).c_str());
                misses[m] += line;
                if (!extent_pass) extent_misses[m] += line;
              }
            }
          }
      }
    for (int m = 0; m < 2; ++m)
      std::printf("%-12s %s: %2d of %d within 0.1 and side right (%d within 0.1 of the extent with the wrist); "
                  "found %d, side wrong %d, worst %.2f; missed by the extent:%s; by the tips:%s\n",
                  base.name.c_str(), m ? "video" : "image", passed[m], total, by_extent[m], found[m], wrong_side[m],
                  worst[m], extent_misses[m].c_str(), misses[m].c_str());
  }
  du_zadero_human_action_destroy(video);
}

// Variants of held-out pictures that showed each fault, in image mode: each
// hand is found with every judged fingertip within a tenth of the hand's
// extent (the farthest labelled tip from the wrist, or the tip spread) and
// its side right.
// - A hand that fills a small frame and leaves it at the wrist: the palm
//   network's weak box on a finger at 256 (the dark picture as shipped)
//   ended the scale cascade; and it missed the cuff picture at half size
//   (44 x 66, turned) at 256 and at half the size while the frame filled
//   the input, where the second size's margin shows it the hand.
// - Turn classes of a sixteenth (the cut ceiling picture turned 330 and, in
//   a margin, 60 and 180 degrees): with quarter turns the first patch was 45
//   degrees or more off and the landmark network read the other hand, the
//   fingers in mirror order.
// - The quarter turns a doubtful first patch competes with (the theory
//   picture in a margin turned 120 and 300 degrees): the palm's axis leaned
//   some 60 degrees off the hand's and no patch along it showed the hand.
// - A margin round the frame at the first size (turns between those the
//   held-out sweep runs): with the frame's long side at the whole 256 the
//   small hull hand, cut at the wrist, was missed at half size turned 105
//   and mirrored turned 75 (cut closer), and the cut ceiling hand mirrored
//   at 315 lost its thumb.
// - The side a detection's patch read gives way to the first tracked
//   frame's (the hull hand turned 165, which needs the margin as well): too
//   tight a first patch read the other side, and the image mode's tracked
//   passes, which read the right one, were outvoted.
TEST_F(RealHand, HeldOutVariantsAreFoundWithTheirFingersAndSide) {
  std::vector<HeldOutHand> hands = LoadHeldOutHands("hand_holdout_labels.json");
  ASSERT_FALSE(hands.empty());
  hands.push_back(CuffHand());
  const struct {
    const char* picture;
    bool half, mirror;
    int margin, degrees;
  } cases[] = {{"dark", false, false, 0, 0},          {"cuff", true, false, 0, 90},
               {"cuff", true, false, 0, 180},         {"ceiling_cut", false, false, 0, 330},
               {"ceiling_cut", false, false, 100, 60}, {"ceiling_cut", false, false, 100, 180},
               {"theory2", false, false, 100, 120},   {"theory2", false, false, 100, 300},
               {"hull", true, false, 0, 105},         {"hull_cut", false, true, 0, 75},
               {"ceiling_cut", false, true, 0, 315},  {"hull", false, false, 0, 165}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.picture << (c.half ? " at half size" : "") << (c.mirror ? " mirrored" : "")
                                    << ", margin " << c.margin << ", turned " << c.degrees);
    const auto base = std::find_if(hands.begin(), hands.end(), [&](const HeldOutHand& h) { return h.name == c.picture; });
    ASSERT_NE(base, hands.end());
    HeldOutHand pic = c.half ? Halved(*base) : *base;
    if (c.mirror) pic = Mirrored(pic);
    const SweepOutcome o = RunHand(handle_, false, TurnedInMargin(pic.image, c.degrees, c.margin), pic,
                                   c.mirror ? 3 - pic.side : pic.side);
    EXPECT_TRUE(o.found);
    EXPECT_TRUE(o.found && o.side_right);
    EXPECT_LE(o.found ? o.extent_error : 1.0, 0.1);
  }
}

}  // namespace
}  // namespace real_hand_test
