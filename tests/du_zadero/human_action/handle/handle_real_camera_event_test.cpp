// The face and hand packages in video mode through what a camera does
// between two frames (camera_event_sequences.json): exposure steps and a
// fade, jolts, cuts, a zoom, a covered lens, dropped and doubled frames, a
// turned phone and a change of pixel format, judged per frame against the
// truth the frame's transform carries. Image mode, which keeps nothing from
// frame to frame, finds the target on every lit frame of these at once;
// video mode may take the frames of its idle detection interval to find it
// again and holds a lost target's box for one frame, but keeps no box where
// nothing is and no id across a frame it did not follow.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "camera_event_kit.h"

namespace camera_events {
namespace {

constexpr uint32_t kCalling = 1u << 16;

using Handle = std::unique_ptr<void, void (*)(du_zadero_handle_t)>;

Handle Make(const Target& t, uint32_t config) {
  du_zadero_handle_t raw = nullptr;
  const std::string model = std::string(DZ_REAL_MODELS_DIR) + (t.hand ? "/hand_video.model" : "/face_video.model");
  if (du_zadero_human_action_create(model.c_str(), config, &raw) != 0) raw = nullptr;
  return Handle(raw, du_zadero_human_action_destroy);
}

struct Stream {
  const char* target;
  int format;  // gx_pixel_format; the format-change event hands in another
  // Where video mode stands on these frames: the worst point over the eye
  // distance or hand size from the fourth frame of an event on, and on its
  // first three (image mode: 0.03 for the face, 0.08 for the main scene's hand).
  double settled, after_event;
  int catch_up;  // frames video mode may take to find again what image mode finds
};

TEST(RealCameraEvents, VideoModeFollowsThroughTheEvents) {
  const Sequences s = Load();
  ASSERT_FALSE(s.targets.empty()) << "camera_event_sequences.json or a source picture";
  // The face's idle detection interval is 3 frames, the hand's 8. The
  // hand's points stand far off for several frames after the hand moves a
  // sixth of the frame and stays: its tracking follows the jump from the old
  // box without detecting afresh.
  const Stream runs[] = {
      {"face", GX_PIX_FMT_RGBA8888, 0.07, 0.35, 3},
      {"hand", GX_PIX_FMT_NV12, 0.4, 0.45, 8},
  };
  for (const Stream& run : runs) {
    const auto t = std::find_if(s.targets.begin(), s.targets.end(),
                                [&](const Target& x) { return x.name == run.target; });
    ASSERT_NE(t, s.targets.end());
    SCOPED_TRACE(std::string(run.target) + " " + FormatName(run.format));
    Handle video = Make(*t, kCalling);
    ASSERT_TRUE(video);
    const size_t at = static_cast<size_t>(std::find(s.formats.begin(), s.formats.end(), run.format) - s.formats.begin());
    ASSERT_LT(at, s.formats.size());
    int id = -1, missed = 0;
    for (int k = 0; k < s.frame_count; ++k) {
      const Frame f = MakeFrame(s, *t, k);
      SCOPED_TRACE("frame " + std::to_string(k) + ", " + f.event->name);
      const int format = s.formats[(at + static_cast<size_t>(f.format_step)) % s.formats.size()];
      const Outcome v = Detect(video.get(), *t, f, format);
      ASSERT_EQ(v.code, 0);
      const int into = k - f.event->first;
      // A lost target's box is held for one frame; none stays longer.
      if (v.false_targets > 0) {
        EXPECT_EQ(into, 0) << v.false_targets << " targets away from the truth";
      }
      if (v.found) {
        EXPECT_LE(v.error, into < 3 ? run.after_event : run.settled);
        // A target followed from frame to frame keeps its id; the first
        // frame of a jump or of another frame size may start a new one.
        if (missed == 0 && id >= 0 && into > 0) {
          EXPECT_EQ(v.id, id);
        }
        id = v.id;
        missed = 0;
      } else {
        // The main scene in view and lit is found again within the idle
        // detection interval (the detector takes turns over the other
        // scene's smaller face; nearly black frames are not found at all).
        const bool visible = !f.truth.empty() && f.event->scene == "main" && f.event->gain >= 0.3;
        missed = visible ? missed + 1 : 0;
        EXPECT_LE(missed, run.catch_up);
      }
    }
  }
}

}  // namespace
}  // namespace camera_events
