// The result dump in the log.
#include <gtest/gtest.h>

#include "human_action/result_dump.h"
#include "kit/result_kit.h"
#include "log_capture.h"

namespace {

using Lines = std::vector<std::string>;

TEST(ResultDump, OneFaceAndNothingElse) {
  du_zadero_face_t face{};
  face.face106.ID = 4;
  face.face106.rect = {1, 2, 3, 4};
  face.face106.score = 0.5f;
  face.face_action = 6;
  du_zadero_human_action_t r{};
  r.p_face = &face;
  r.face_count = 1;
  // The capture has to exist before the dump runs. Level 2 still lets the dump's lines through,
  // while level 3 silences them, as the last test shows.
  dztest::LogCapture log(2);
  dovoradad::dump_human_action(&r);
  // Comparing the whole list also shows that optional face members left null add no line, while
  // absent hands and absent segments each get one.
  EXPECT_EQ(log.Lines(),
            (Lines{"total face count: 1",
                   "4 face rect: [1, 2, 3, 4], face score: 0.500000, roll: 0.000000, pitch: "
                   "0.000000, yaw: 0.000000, eye_dist: 0.000000",
                   "face_action: 6", "p_hand is null or hand_count is 0", "no segment result"}));
}

TEST(ResultDump, OptionalMembersHandsAndSegments) {
  dztest::ResultGenerator gen(3);
  du_zadero_face_t face{};
  gen.FillFace(&face, true, 106);
  face.p_gaze_score = nullptr;  // gaze without scores: no score line
  gx_hand_record_t hand{};
  hand.rect = {5, 6, 7, 8};
  hand.left_right = 1;
  hand.dynamic_gesture = 3;
  gx_segment_entry_t hair{};
  hair.rotate = 2;
  gx_image_t mask{};
  mask.width = 9;
  mask.height = 7;
  mask.stride = 9;
  hair.p_segment = &mask;
  gx_segment_entry_t cloth[1]{};
  gx_segment_set_t set{};
  set.p_hair = &hair;
  set.p_cloth = cloth;
  set.cloth_count = 0;  // present but empty: only its title line
  du_zadero_human_action_t r{};
  r.p_face = &face;
  r.face_count = 1;
  r.p_hand = &hand;
  r.hand_count = 1;
  r.p_segments = &set;
  dztest::LogCapture log(2);
  dovoradad::dump_human_action(&r);
  const Lines lines = log.Lines();
  // The check is fatal because the indices below run up to 13. The exact count also shows that the
  // null gaze score and the empty cloth array added no lines of their own.
  ASSERT_EQ(lines.size(), 14u);
  // rfind with position 0 can match only at the start of the line, so this is a prefix test.
  EXPECT_EQ(lines[2].rfind("score left ear: ", 0), 0u);
  EXPECT_EQ(lines[3], "p_tongue_points: " + std::to_string(face.tongue_points_count));
  EXPECT_EQ(lines[4], "face mesh count: 106");
  EXPECT_EQ(lines[5], "forehead_points_count: " + std::to_string(face.p_forehead->forehead_points_count));
  EXPECT_EQ(lines[8], "0 hand rect: [5, 6, 7, 8], score: 0.000000, left_right: 1, hand_action");
  EXPECT_EQ(lines[9], "hand dynamic gesture has_dynamic_gesture: 0, dynmic gesture: 3, score: 0.000000");
  EXPECT_EQ(lines[10], "hair segment info");
  EXPECT_EQ(lines[11].find("rotate: 2, face_id: 0, extra_info_length: 0") != std::string::npos, true);
  EXPECT_EQ(lines[12], "seg pixel_format: 0, width: 9, height: 7, stride: 9");
  EXPECT_EQ(lines[13], "cloth segment info");
}

TEST(ResultDump, NullResultAndSilenceAboveLevelTwo) {
  {
    // The inner scope ends this capture before the next one opens at another level.
    dztest::LogCapture log(2);
    dovoradad::dump_human_action(nullptr);
    EXPECT_EQ(log.Lines(), (Lines{"the p_human is nullptr"}));
  }
  dztest::LogCapture log(3);
  du_zadero_human_action_t r{};
  // At level 2 a result without hands or segments logs a line about each, as in the first test, so
  // the empty log here comes from the level.
  dovoradad::dump_human_action(&r);
  EXPECT_TRUE(log.Lines().empty());
}

}  // namespace
