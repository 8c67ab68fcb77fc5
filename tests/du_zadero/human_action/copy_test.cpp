// Deep copy and delete of results.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "alloc_counter.h"
#include "human_action/result_copy.h"
#include "kit/result_kit.h"
#include "log_capture.h"

namespace {

using dztest::CompareResults;
using dztest::ResultGenerator;

TEST(ResultCopy, RandomSequencesIntoOneDestinationStayDeepEqual) {
  ResultGenerator gen(41);
  du_zadero_human_action_t dst{};
  for (int step = 0; step < 40; ++step) {
    const du_zadero_human_action_t* src = gen.Next();
    ASSERT_EQ(du_zadero_human_action_copy(src, &dst), 0);
    ASSERT_EQ(CompareResults(*src, dst), "") << "step " << step;
    // The copy owns nothing of the source.
    if (dst.face_count > 0) {
      EXPECT_NE(dst.p_face, src->p_face);
    }
  }
  du_zadero_human_action_delete(&dst);
  du_zadero_human_action_t zero{};
  EXPECT_EQ(std::memcmp(&dst, &zero, sizeof(dst)), 0);
}

TEST(ResultCopy, UnchangedCountsKeepEveryBufferAndAllocateNothing) {
  ResultGenerator gen(7);
  du_zadero_human_action_t* src = gen.Next();
  while (src->face_count < 2 || src->p_segments == nullptr) src = gen.Next();
  du_zadero_human_action_t dst{};
  ASSERT_EQ(du_zadero_human_action_copy(src, &dst), 0);
  du_zadero_face_t* faces = dst.p_face;
  gx_pointf_t* first_extra = dst.p_face[0].p_extra_face_points;
  du_zadero_face_mesh_t* mesh = dst.p_face[0].p_face_mesh;
  gx_segment_set_t* segments = dst.p_segments;
  // Move the points: a steady scene changes values, not sizes.
  for (int i = 0; i < src->face_count; ++i) src->p_face[i].face106.points_array[3].x += 1.0f;
  long allocations = 0;
  {
    dztest::AllocationCount counter;
    ASSERT_EQ(du_zadero_human_action_copy(src, &dst), 0);
    allocations = counter.count();
  }
  EXPECT_EQ(allocations, 0);
  EXPECT_EQ(dst.p_face, faces);
  EXPECT_EQ(dst.p_face[0].p_extra_face_points, first_extra);
  EXPECT_EQ(dst.p_face[0].p_face_mesh, mesh);
  EXPECT_EQ(dst.p_segments, segments);
  EXPECT_EQ(CompareResults(*src, dst), "");
  du_zadero_human_action_delete(&dst);
}

TEST(ResultCopy, CountChangesReallocateAndEmptySourcesFree) {
  ResultGenerator gen(3);
  du_zadero_human_action_t src{};
  du_zadero_face_t faces[3]{};
  for (auto& f : faces) gen.FillFace(&f, true, 106);
  src.p_face = faces;
  src.face_count = 3;
  du_zadero_human_action_t dst{};
  ASSERT_EQ(du_zadero_human_action_copy(&src, &dst), 0);

  // A tongue that grows from its count to two more gets new buffers.
  gx_pointf_t tongue[12]{};
  float scores[12]{};
  for (int i = 0; i < 12; ++i) tongue[i] = gx_pointf_t{float(i), float(2 * i)};
  faces[1].p_tongue_points = tongue;
  faces[1].p_tongue_points_score = scores;
  faces[1].tongue_points_count = 5;
  ASSERT_EQ(du_zadero_human_action_copy(&src, &dst), 0);
  faces[1].tongue_points_count = 7;
  ASSERT_EQ(du_zadero_human_action_copy(&src, &dst), 0);
  EXPECT_EQ(dst.p_face[1].tongue_points_count, 7);
  EXPECT_EQ(CompareResults(src, dst), "");

  // Gaze direction without a score copies with no score.
  faces[2].p_gaze_score = nullptr;
  ASSERT_EQ(du_zadero_human_action_copy(&src, &dst), 0);
  EXPECT_NE(dst.p_face[2].p_gaze_direction, nullptr);
  EXPECT_EQ(dst.p_face[2].p_gaze_score, nullptr);

  // No faces: the destination's faces are freed.
  du_zadero_human_action_t empty{};
  ASSERT_EQ(du_zadero_human_action_copy(&empty, &dst), 0);
  EXPECT_EQ(dst.face_count, 0);
  EXPECT_EQ(dst.p_face, nullptr);
  du_zadero_human_action_delete(&dst);
}

// Every allocation of a copy fails in turn: the copy reports -4 unless it
// is whole all the same, and the partial copy copies on and deletes
// cleanly.
TEST(ResultCopy, EachAllocationFailureLeavesADeletableResult) {
  ResultGenerator gen(13);
  du_zadero_human_action_t* src = gen.Next();
  while (src->face_count < 2 || src->p_segments == nullptr || src->hand_count == 0) src = gen.Next();
  bool threw = false;
  for (long n = 1;; ++n) {
    du_zadero_human_action_t dst{};
    int code = 0;
    bool reached = false;
    {
      dztest::LogCapture log(5);
      dztest::AllocationFailure failure(n);
      code = du_zadero_human_action_copy(src, &dst);
      reached = failure.reached();
    }
    ASSERT_TRUE(code == 0 || code == -4) << n;
    if (code == 0) {
      EXPECT_EQ(CompareResults(*src, dst), "") << "0 for a partial copy, " << n;
    }
    threw = threw || code == -4;
    // A copy over the partial one completes it.
    ASSERT_EQ(du_zadero_human_action_copy(src, &dst), 0);
    EXPECT_EQ(CompareResults(*src, dst), "") << n;
    du_zadero_human_action_delete(&dst);
    if (!reached) break;
  }
  EXPECT_TRUE(threw);
}

TEST(ResultCopy, ArgumentsAndDeleteEdges) {
  du_zadero_human_action_t r{};
  EXPECT_EQ(du_zadero_human_action_copy(nullptr, &r), -1);
  EXPECT_EQ(du_zadero_human_action_copy(&r, nullptr), -1);
  du_zadero_human_action_delete(nullptr);
  du_zadero_human_action_delete(&r);  // zero-filled: nothing to free
  du_zadero_human_action_delete(&r);

  // Negative counts and null arrays with positive counts copy as nothing.
  du_zadero_human_action_t odd{};
  odd.face_count = -4;
  odd.p_hand = nullptr;
  odd.hand_count = 3;
  du_zadero_body_t body{};
  body.key_points_count = -2;
  odd.p_body = &body;
  odd.body_count = 1;
  ASSERT_EQ(du_zadero_human_action_copy(&odd, &r), 0);
  EXPECT_EQ(r.face_count, 0);
  EXPECT_EQ(r.hand_count, 0);
  ASSERT_EQ(r.body_count, 1);
  EXPECT_EQ(r.p_body[0].key_points_count, 0);

  // A count an allocation failure left beside a null array frees cleanly.
  du_zadero_face_t* none = nullptr;
  int count = 5;
  dovoradad::free_face_array(&none, &count);
  EXPECT_EQ(count, 0);
  r.face_count = 2;
  du_zadero_human_action_delete(&r);

  // A copy onto itself leaves the result as it was.
  ResultGenerator gen(41);
  du_zadero_human_action_t own{}, before{};
  ASSERT_EQ(du_zadero_human_action_copy(gen.Next(), &own), 0);
  ASSERT_EQ(du_zadero_human_action_copy(&own, &before), 0);
  EXPECT_EQ(du_zadero_human_action_copy(&own, &own), 0);
  EXPECT_EQ(CompareResults(own, before), "");
  du_zadero_human_action_delete(&own);
  du_zadero_human_action_delete(&before);

  // Hands that cannot be allocated are no hands, not a count beside a null
  // array.
  gx_hand_record_t hand{};
  hand.id = 3;
  gx_hand_record_t* hands = nullptr;
  int hand_count = 0;
  {
    dztest::AllocationFailure failure(1);
    dovoradad::copy_hand_array(&hand, 1, &hands, &hand_count);
  }
  EXPECT_EQ(hands, nullptr);
  EXPECT_EQ(hand_count, 0);
}

// Fields the generator leaves zero travel too: a nail's second reserved
// word and a hand's side.
TEST(ResultCopy, NailAndHandFieldsTheGeneratorLeavesZero) {
  gx_pointf_t points[2] = {{1, 2}, {3, 4}};
  du_zadero_pose_t pose{};
  pose.flags = 5;
  du_zadero_nail_t nail{};
  nail.id = 3;
  nail.reserved_a = 6;
  nail.reserved_b = 7;
  nail.rect = {1, 2, 30, 40};
  nail.p_key_points = points;
  nail.key_points_count = 2;
  nail.p_pose = &pose;
  gx_hand_record_t hand{};
  hand.left_right = 2;
  du_zadero_human_action_t src{};
  src.p_nail = &nail;
  src.nail_count = 1;
  src.p_hand = &hand;
  src.hand_count = 1;
  du_zadero_human_action_t dst{};
  ASSERT_EQ(du_zadero_human_action_copy(&src, &dst), 0);
  ASSERT_EQ(dst.nail_count, 1);
  EXPECT_EQ(dst.p_nail[0].reserved_b, 7);
  ASSERT_EQ(dst.hand_count, 1);
  EXPECT_EQ(dst.p_hand[0].left_right, 2);
  EXPECT_EQ(CompareResults(src, dst), "");
  du_zadero_human_action_delete(&dst);
}

TEST(ResultCopy, MasksCopyRowByRowIntoPackedImagesOfTheSourceFormat) {
  ResultGenerator gen(11);
  gx_segment_set_t set{};
  gx_segment_entry_t grey = gen.MakeSegmentEntry(GX_PIX_FMT_GRAY8);
  gx_segment_entry_t floats[2] = {gen.MakeSegmentEntry(GX_PIX_FMT_FLOAT),
                                  gen.MakeSegmentEntry(GX_PIX_FMT_FLOAT)};
  grey.p_segment = gen.MakeMask(13, 9, GX_PIX_FMT_GRAY8, 5);
  floats[0].p_segment = gen.MakeMask(7, 6, GX_PIX_FMT_FLOAT, 4);
  set.p_figure = &grey;
  set.p_cloth = floats;
  set.cloth_count = 2;
  du_zadero_human_action_t src{};
  src.p_segments = &set;
  du_zadero_human_action_t dst{};
  ASSERT_EQ(du_zadero_human_action_copy(&src, &dst), 0);
  EXPECT_EQ(CompareResults(src, dst), "");
  EXPECT_EQ(dst.p_segments->p_figure->p_segment->stride, 13);
  EXPECT_EQ(dst.p_segments->p_cloth[0].p_segment->stride, 7 * 4);
  EXPECT_EQ(dst.p_segments->p_cloth[0].p_segment->pixel_format, GX_PIX_FMT_FLOAT);

  // A grey mask that becomes a float mask of the same size is reallocated.
  grey.p_segment = gen.MakeMask(13, 9, GX_PIX_FMT_FLOAT, 0);
  ASSERT_EQ(du_zadero_human_action_copy(&src, &dst), 0);
  EXPECT_EQ(CompareResults(src, dst), "");
  // A stride of 0 stands for packed rows: the copy holds them, at its own
  // packed stride.
  for (gx_image_t* mask : {grey.p_segment, floats[0].p_segment}) mask->stride = 0;
  ASSERT_EQ(du_zadero_human_action_copy(&src, &dst), 0);
  for (const auto& copied : {std::make_pair(grey.p_segment, dst.p_segments->p_figure->p_segment),
                             std::make_pair(floats[0].p_segment, dst.p_segments->p_cloth[0].p_segment)}) {
    ASSERT_NE(copied.second, nullptr);
    const int64_t bytes = int64_t{copied.first->width} * copied.first->height * 4;
    EXPECT_EQ(copied.second->stride, copied.first->width * 4);
    EXPECT_EQ(std::memcmp(copied.second->data, copied.first->data, static_cast<size_t>(bytes)), 0);
  }
  grey.p_segment->stride = 13 * 4;
  floats[0].p_segment->stride = 7 * 4;

  // Negative sizes, strides too short for a row and formats that are no
  // mask's are refused (-1); the rest of the result is still copied.
  gx_image_t bad = *grey.p_segment;
  bad.width = -3;
  grey.p_segment = &bad;
  ASSERT_EQ(du_zadero_human_action_copy(&src, &dst), -1);
  EXPECT_EQ(dst.p_segments->p_figure->p_segment, nullptr);
  bad.width = 13;
  bad.stride = 20;  // 13 floats need 52 bytes
  ASSERT_EQ(du_zadero_human_action_copy(&src, &dst), -1);
  EXPECT_EQ(dst.p_segments->p_figure->p_segment, nullptr);
  // Rows at a stride that puts the mask past the frame limit (2^31 - 1
  // bytes) are never read: 13 floats a row, 9 rows.
  for (int stride : {1 << 30, 238609295, INT_MAX}) {
    bad.stride = stride;
    ASSERT_EQ(du_zadero_human_action_copy(&src, &dst), -1) << stride;
    EXPECT_EQ(dst.p_segments->p_figure->p_segment, nullptr);
  }
  bad.stride = 13 * 4;
  const int no_mask_format = 1234567;
  std::memcpy(&bad.pixel_format, &no_mask_format, sizeof(no_mask_format));
  ASSERT_EQ(du_zadero_human_action_copy(&src, &dst), -1);
  EXPECT_EQ(dst.p_segments->p_figure->p_segment, nullptr);
  du_zadero_human_action_delete(&dst);
}

// A result holding one mask entry in the given slot, copied with the lines
// the copy logs.
struct OneMaskResult {
  gx_segment_set_t set{};
  du_zadero_human_action_t src{};
  OneMaskResult(gx_segment_entry_t* gx_segment_set_t::*slot, gx_segment_entry_t* entry) {
    set.*slot = entry;
    src.p_segments = &set;
  }
  int CopyInto(du_zadero_human_action_t* dst, std::vector<std::string>* lines) const {
    dztest::LogCapture log(4);
    const int code = du_zadero_human_action_copy(&src, dst);
    *lines = log.Lines();
    return code;
  }
};

// A refused mask's line says what was refused: its format too, since a
// mask of the right size in a colour format is refused for that alone.
TEST(ResultCopy, RefusedMasksAreLoggedWithTheirFormat) {
  const struct {
    int format, width, stride;
    const char* logged;
  } cases[] = {
      {GX_PIX_FMT_BGR888, 4, 12, "format 5"},  // a colour frame, not a mask
      {1234567, 4, 4, "format 1234567"},
      {GX_PIX_FMT_GRAY8, -3, 4, "format 0, width -3"},
      {GX_PIX_FMT_FLOAT, 4, 8, "format 8, width 4, height 2, stride 8"},
  };
  unsigned char pixels[64] = {};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.logged);
    gx_image_t mask{pixels, GX_PIX_FMT_GRAY8, c.width, 2, c.stride, 0};
    std::memcpy(&mask.pixel_format, &c.format, sizeof(c.format));
    gx_segment_entry_t entry{};
    entry.p_segment = &mask;
    const OneMaskResult result(&gx_segment_set_t::p_figure, &entry);
    du_zadero_human_action_t dst{};
    std::vector<std::string> lines;
    EXPECT_EQ(result.CopyInto(&dst, &lines), -1);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(c.logged), std::string::npos) << lines[0];
    du_zadero_human_action_delete(&dst);
  }
}

TEST(ResultCopy, WideMaskLogsItsSizeAndIsStillCopied) {
  ResultGenerator gen(5);
  gx_segment_entry_t entry = gen.MakeSegmentEntry(GX_PIX_FMT_GRAY8);
  entry.p_segment = gen.MakeMask(20000, 10, GX_PIX_FMT_GRAY8, 0);
  const OneMaskResult result(&gx_segment_set_t::p_sky, &entry);
  du_zadero_human_action_t dst{};
  std::vector<std::string> lines;
  ASSERT_EQ(result.CopyInto(&dst, &lines), 0);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "error new 20000* 10 image ");
  EXPECT_EQ(CompareResults(result.src, dst), "");
  du_zadero_human_action_delete(&dst);
}

TEST(ResultCopy, FacesExceptIgnoresIndicesOutsideTheSource) {
  ResultGenerator gen(9);
  du_zadero_face_t faces[4]{};
  for (int i = 0; i < 4; ++i) {
    gen.FillFace(&faces[i], false, 106);
    faces[i].face106.ID = 100 + i;
  }
  du_zadero_face_t* dst = nullptr;
  int count = 0;
  // 7 and -1 name no face: only index 1 is dropped and three faces fit.
  dovoradad::copy_faces_except(faces, 4, &dst, &count, std::set<int>{1, 7, -1});
  ASSERT_EQ(count, 3);
  EXPECT_EQ(dst[0].face106.ID, 100);
  EXPECT_EQ(dst[1].face106.ID, 102);
  EXPECT_EQ(dst[2].face106.ID, 103);
  dovoradad::copy_faces_except(faces, 4, &dst, &count, std::set<int>{0, 1, 2, 3});
  EXPECT_EQ(count, 0);
  EXPECT_EQ(dst, nullptr);
  dovoradad::free_face_array(&dst, &count);
}

}  // namespace
