// Mirror, rotate and resize of results.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <opencv2/core.hpp>
#include <vector>

#include "human_action/avatar_coefficients.h"
#include "human_action/mesh_reference_fit.h"
#include "human_action/restore_points.h"
#include "human_action/segment/segment_refine_param.h"
#include "kit/result_kit.h"
#include "trs_math.h"

namespace {

using dztest::CompareResults;
using dztest::ResultGenerator;

// Quarter turns written out from the geometry of a W x H frame turned
// clockwise by c, independent of the library's general mapping.
gx_pointf_t TurnedPoint(gx_pointf_t p, int c, int W, int H) {
  switch (c) {
    case 1: return {float(H - 1) - p.y, p.x};
    case 2: return {float(W - 1) - p.x, float(H - 1) - p.y};
    case 3: return {p.y, float(W - 1) - p.x};
    default: return p;
  }
}

gx_rect_t TurnedRect(gx_rect_t r, int c, int W, int H) {
  switch (c) {
    case 1: return {H - r.bottom, r.left, H - r.top, r.right};
    case 2: return {W - r.right, H - r.bottom, W - r.left, H - r.top};
    case 3: return {r.top, W - r.right, r.bottom, W - r.left};
    default: return r;
  }
}

void ExpectRect(const gx_rect_t& a, const gx_rect_t& b) {
  EXPECT_EQ(a.left, b.left);
  EXPECT_EQ(a.top, b.top);
  EXPECT_EQ(a.right, b.right);
  EXPECT_EQ(a.bottom, b.bottom);
}

TEST(ResultRotate, MatchesTheClosedFormTurnsAndItsInverseRestores) {
  const int W = 640, H = 480;
  for (int c = 0; c < 4; ++c) {
    ResultGenerator gen(100 + c, dztest::ResultOptions{4, 3, 2, 2, false, false, W, H});
    du_zadero_human_action_t* r = gen.Next();
    du_zadero_human_action_t before{};
    ASSERT_EQ(du_zadero_human_action_copy(r, &before), 0);
    du_zadero_human_action_rotate(W, H, c, 0, r);
    for (int i = 0; i < r->face_count; ++i) {
      const du_zadero_106_t &a = r->p_face[i].face106, &b = before.p_face[i].face106;
      ExpectRect(a.rect, TurnedRect(b.rect, c, W, H));
      for (int k = 0; k < 106; ++k) {
        const gx_pointf_t e = TurnedPoint(b.points_array[k], c, W, H);
        EXPECT_EQ(a.points_array[k].x, e.x);
        EXPECT_EQ(a.points_array[k].y, e.y);
      }
      // The turn moves the points only: their visibilities, stored next to
      // them, stay.
      EXPECT_EQ(std::memcmp(a.visibility_array, b.visibility_array, sizeof(b.visibility_array)), 0);
      const du_zadero_face_t &fa = r->p_face[i], &fb = before.p_face[i];
      for (int k = 0; fa.p_extra_face_points && k < fa.extra_face_points_count; ++k) {
        const gx_pointf_t e = TurnedPoint(fb.p_extra_face_points[k], c, W, H);
        EXPECT_EQ(fa.p_extra_face_points[k].x, e.x);
        EXPECT_EQ(fa.p_extra_face_points[k].y, e.y);
      }
    }
    for (int i = 0; i < r->hand_count; ++i) {
      ExpectRect(r->p_hand[i].rect, TurnedRect(before.p_hand[i].rect, c, W, H));
    }
    for (int i = 0; i < r->feet_count; ++i) {
      ExpectRect(r->p_feet[i].rect, TurnedRect(before.p_feet[i].rect, c, W, H));
      const gx_pointf_t e = TurnedPoint(before.p_feet[i].p_key_points[0], c, W, H);
      EXPECT_EQ(r->p_feet[i].p_key_points[0].x, e.x);
    }
    // Turning back with the frame's new size restores points and boxes.
    const bool swap = c == 1 || c == 3;
    du_zadero_human_action_rotate(swap ? H : W, swap ? W : H, dovoradad::inverse_rotation(c), 0, r);
    for (int i = 0; i < r->face_count; ++i) {
      ExpectRect(r->p_face[i].face106.rect, before.p_face[i].face106.rect);
      EXPECT_EQ(std::memcmp(r->p_face[i].face106.points_array, before.p_face[i].face106.points_array,
                            sizeof(before.p_face[i].face106.points_array)),
                0);
    }
    du_zadero_human_action_delete(&before);
  }
}

TEST(ResultRotate, RollWrapsAndOtherRotateTypesChangeNothing) {
  // The turned roll wraps into -180 to 180: a face turned onto 180 keeps it.
  const float rolls[][3] = {{170, 1, -100}, {90, 1, 180}, {0, 2, 180},
                            {-90, 3, 180},  {-170, 3, 100}, {-190, 0, 170}};
  for (const auto& c : rolls) {
    du_zadero_face_t face{};
    face.face106.roll = c[0];
    dovoradad::rotate_faces(&face, 1, 100, 100, static_cast<int>(c[1]));
    EXPECT_FLOAT_EQ(face.face106.roll, c[2]) << c[0] << " turned " << c[1];
  }

  ResultGenerator gen(5);
  du_zadero_human_action_t* r = gen.Next();
  du_zadero_human_action_t before{};
  ASSERT_EQ(du_zadero_human_action_copy(r, &before), 0);
  for (int c : {-1, 4, 1000}) {
    du_zadero_human_action_rotate(640, 480, c, 1, r);
    EXPECT_EQ(CompareResults(*r, before), "") << c;
  }
  du_zadero_human_action_delete(&before);

  // A stored rotation far outside 0-3 still turns into 0-3.
  gx_segment_entry_t entry{};
  entry.rotate = 2147483645;
  ASSERT_EQ(dovoradad::rotate_segment_result(&entry, 10, 10, 1), 0);
  EXPECT_EQ(entry.rotate, 0);
  entry.rotate = -7;
  ASSERT_EQ(dovoradad::rotate_segment_result(&entry, 10, 10, 3), 0);
  EXPECT_EQ(entry.rotate, 2);
  // No entry, or a turn outside 0-3: refused, the entry as it was.
  EXPECT_EQ(dovoradad::rotate_segment_result(nullptr, 10, 10, 1), -1);
  entry.offset = {3.0f, 4.0f};
  entry.scale = {1.0f, 2.0f};
  for (int c : {-1, 4, 5}) {
    EXPECT_EQ(dovoradad::rotate_segment_result(&entry, 10, 10, c), -1) << c;
    EXPECT_EQ(entry.rotate, 2);
    EXPECT_EQ(entry.offset.x, 3.0f);
    EXPECT_EQ(entry.scale.y, 2.0f);
  }

  gx_pointf_t p{0.0f, 0.0f};
  dovoradad::restore_rect_and_points(nullptr, &p, 1, 100, 50, 2, 1.0f, 1.0f);
  EXPECT_EQ(p.x, 99.0f);
  EXPECT_EQ(p.y, 49.0f);
}

// The library's mask turn against OpenCV's on grey and float masks with
// padded rows.
// Masks with padded rows and masks at stride 0 (packed rows).
TEST(ResultRotate, MaskTurnsMatchOpenCv) {
  ResultGenerator gen(17);
  const int codes[4] = {-1, cv::ROTATE_90_CLOCKWISE, cv::ROTATE_180, cv::ROTATE_90_COUNTERCLOCKWISE};
  for (int format : {GX_PIX_FMT_GRAY8, GX_PIX_FMT_FLOAT}) {
    for (int k = 0; k < 6; ++k) {
      const int c = 1 + k / 2;
      const bool stride_zero = k % 2 == 1;
      SCOPED_TRACE(testing::Message() << format << " " << c << " " << stride_zero);
      gx_segment_entry_t entry = gen.MakeSegmentEntry(format);
      entry.p_segment = gen.MakeMask(23, 11, format, stride_zero ? 0 : 8);
      entry.offset = {5.0f, 7.0f};
      entry.scale = {2.0f, 3.0f};
      entry.rotate = 0;
      const gx_image_t* img = entry.p_segment;
      const int type = format == GX_PIX_FMT_FLOAT ? CV_32FC1 : CV_8UC1;
      cv::Mat src(img->height, img->width, type, img->data, static_cast<size_t>(img->stride));
      if (stride_zero) entry.p_segment->stride = 0;
      cv::Mat expected;
      cv::rotate(src, expected, codes[c]);
      ASSERT_EQ(dovoradad::rotate_segment_result(&entry, 200, 100, c), 0);
      cv::Mat got(entry.p_segment->height, entry.p_segment->width, type, entry.p_segment->data,
                  static_cast<size_t>(entry.p_segment->stride));
      ASSERT_EQ(got.size(), expected.size());
      EXPECT_EQ(cv::norm(got, expected, cv::NORM_INF), 0.0);
      EXPECT_EQ(entry.rotate, (4 - c) % 4);
      const float w = 23, h = 11;
      if (c == 1) {
        EXPECT_FLOAT_EQ(entry.offset.x, 200 - h * 3.0f - 7.0f);
        EXPECT_FLOAT_EQ(entry.offset.y, 5.0f);
        EXPECT_FLOAT_EQ(entry.scale.x, 3.0f);
      } else if (c == 2) {
        EXPECT_FLOAT_EQ(entry.offset.x, 200 - w * 2.0f - 5.0f);
        EXPECT_FLOAT_EQ(entry.offset.y, 100 - h * 3.0f - 7.0f);
      } else {
        EXPECT_FLOAT_EQ(entry.offset.x, 7.0f);
        EXPECT_FLOAT_EQ(entry.offset.y, 100 - w * 2.0f - 5.0f);
      }
    }
  }
}

TEST(ResultRotate, MaskThatCannotTurnLeavesTheEntryUnchanged) {
  ResultGenerator gen(19);
  // Padding as long as a row: the image rotation refuses the stride. Only a
  // grey or float mask's stride of 0 is packed rows: an 8 x 4 NV12 image at
  // stride 0 (in a buffer of its 48 bytes) names no row and is refused.
  gx_image_t* padded = gen.MakeMask(8, 5, GX_PIX_FMT_GRAY8, 8);
  gx_image_t* nv12 = gen.MakeMask(8, 6, GX_PIX_FMT_NV12, 0);
  nv12->height = 4;
  nv12->stride = 0;
  for (gx_image_t* image : {padded, nv12}) {
    SCOPED_TRACE(image->pixel_format);
    gx_segment_entry_t entry = gen.MakeSegmentEntry(GX_PIX_FMT_GRAY8);
    entry.p_segment = image;
    const gx_segment_entry_t before = entry;
    const gx_image_t image_before = *entry.p_segment;
    EXPECT_NE(dovoradad::rotate_segment_result(&entry, 100, 100, 1), 0);
    EXPECT_EQ(std::memcmp(&entry, &before, sizeof(entry)), 0);
    EXPECT_EQ(std::memcmp(entry.p_segment, &image_before, sizeof(image_before)), 0);
  }
}

// The expression coefficients that trade places in a mirror.
const int kCoefficientPairs[20][2] = {{0, 20},  {1, 38},  {15, 2},  {3, 37},  {18, 4},  {5, 41},  {14, 7},
                                      {22, 8},  {9, 30},  {45, 10}, {23, 12}, {27, 13}, {16, 49}, {51, 46},
                                      {44, 17}, {33, 48}, {35, 26}, {42, 28}, {24, 40}, {47, 36}};

// A face symmetric about the frame's centre line under the 106-point pairs,
// the 134-point exchange and the coefficient pairs.
void MakeSymmetricFace(ResultGenerator& gen, int W, du_zadero_face_t* face) {
  gen.FillFace(face, true, 106);
  face->p_face_mesh = nullptr;
  face->p_face_ear = nullptr;
  face->p_forehead = nullptr;
  face->p_tongue_points = nullptr;
  face->p_tongue_points_score = nullptr;
  face->tongue_points_count = 0;
  face->p_gaze_direction = nullptr;
  face->p_gaze_score = nullptr;
  du_zadero_106_t& f = face->face106;
  f.yaw = 0.0f;
  f.roll = 0.0f;
  const float centre = float(W - 1) / 2.0f;
  for (int k = 0; k < 106; ++k) f.points_array[k].x = centre;
  for (const auto& pair : dovoradad::kFacePointPairs106) {
    const float x = float(pair[0] % 17 * 3);
    f.points_array[pair[0]] = {x, float(pair[0])};
    f.points_array[pair[1]] = {float(W - 1) - x, float(pair[0])};
    f.visibility_array[pair[1]] = f.visibility_array[pair[0]];
  }
  const int w = f.rect.right - f.rect.left;
  f.rect.left = (W - 1 - w) / 2;
  f.rect.right = W - 1 - f.rect.left;
  gx_pointf_t* e = face->p_extra_face_points;
  auto pair_up = [&](int a, int b) {
    e[a] = {float(a % 11), float(a)};
    e[b] = {float(W - 1) - float(a % 11), float(a)};
  };
  for (int i = 0; i < 22; ++i) pair_up(i, i + 22);
  for (int i = 44; i <= 56; ++i) pair_up(i, i + 13);
  for (int k = 0; k <= 7; ++k) {
    pair_up(70 + k, 86 - k);
    pair_up(87 + k, 103 - k);
  }
  for (int k = 0; k <= 6; ++k) {
    pair_up(104 + k, 118 - k);
    pair_up(119 + k, 133 - k);
  }
  for (int mid : {78, 95, 111, 126}) e[mid] = {centre, 1.0f};
  face->p_eyeball_center[0] = {10.0f, 4.0f};
  face->p_eyeball_center[1] = {float(W - 11), 4.0f};
  for (int i = 0; i < 19; ++i) {
    face->p_eyeball_contour[i] = {float(i), 2.0f};
    face->p_eyeball_contour[i + 19] = {float(W - 1 - i), 2.0f};
  }
  face->right_eyeball_score = face->left_eyeball_score;
  float* coeff = nullptr;
  int n = 0;
  ASSERT_EQ(dovoradad::get_avatar_coefficients(face, &coeff, &n), 1);
  for (const auto& p : kCoefficientPairs) coeff[p[1]] = coeff[p[0]];
}

TEST(ResultMirror, SymmetricFaceMirrorsToItself) {
  const int W = 301;
  ResultGenerator gen(23);
  du_zadero_face_t face{};
  MakeSymmetricFace(gen, W, &face);
  du_zadero_human_action_t r{};
  r.p_face = &face;
  r.face_count = 1;
  du_zadero_human_action_t before{};
  ASSERT_EQ(du_zadero_human_action_copy(&r, &before), 0);
  du_zadero_human_action_mirror(W, &r);
  // yaw and roll are 0 and turn into -0: compare them by value.
  EXPECT_EQ(face.face106.yaw, 0.0f);
  face.face106.yaw = face.face106.roll = 0.0f;
  EXPECT_EQ(CompareResults(r, before), "");
  du_zadero_human_action_delete(&before);
}

// Each of the 106 points takes its partner's place across the centre line,
// partners written out from the point layout: contour, brows, eyes, nose,
// lips and pupils; the points on the centre line keep their own.
TEST(ResultMirror, FacePointsTradePlacesWithTheirLayoutPartners) {
  int partner[106];
  for (int i = 0; i < 106; ++i) partner[i] = i;
  auto pair = [&](int a, int b) {
    partner[a] = b;
    partner[b] = a;
  };
  for (int i = 0; i < 16; ++i) pair(i, 32 - i);          // contour
  for (int i = 0; i < 5; ++i) pair(33 + i, 42 - i);      // upper brows
  for (int i = 0; i < 4; ++i) pair(64 + i, 71 - i);      // lower brows
  for (int i = 0; i < 4; ++i) pair(52 + i, 61 - i);      // eye rims
  pair(56, 63);
  pair(57, 62);
  for (int i = 0; i < 3; ++i) pair(72 + i, 75 + i);      // eyelids
  pair(47, 51);                                          // nostrils
  pair(48, 50);
  for (int a : {78, 80, 82}) pair(a, a + 1);             // nose wings
  for (int i = 0; i < 3; ++i) pair(84 + i, 90 - i);      // outer lips
  for (int i = 0; i < 2; ++i) pair(91 + i, 95 - i);
  for (int i = 0; i < 2; ++i) pair(96 + i, 100 - i);     // inner lips
  pair(101, 103);
  pair(104, 105);                                        // pupils
  const int W = 640;
  du_zadero_face_t face{};
  for (int i = 0; i < 106; ++i) {
    face.face106.points_array[i] = {float(i), float(1000 + i)};
    face.face106.visibility_array[i] = float(i) / 128.0f;
  }
  const du_zadero_face_t before = face;
  du_zadero_human_action_t r{};
  r.p_face = &face;
  r.face_count = 1;
  du_zadero_human_action_mirror(W, &r);
  for (int i = 0; i < 106; ++i) {
    const int from = partner[i];
    EXPECT_EQ(face.face106.points_array[i].x, float(W - 1) - before.face106.points_array[from].x) << i;
    EXPECT_EQ(face.face106.points_array[i].y, before.face106.points_array[from].y) << i;
    EXPECT_EQ(face.face106.visibility_array[i], before.face106.visibility_array[from]) << i;
  }
}

TEST(ResultMirror, TwiceRestoresEveryMemberButTheMeshInverse) {
  ResultGenerator gen(29);
  for (int round = 0; round < 10; ++round) {
    du_zadero_human_action_t* r = gen.Next();
    du_zadero_human_action_t before{};
    ASSERT_EQ(du_zadero_human_action_copy(r, &before), 0);
    du_zadero_human_action_mirror(640, r);
    du_zadero_human_action_mirror(640, r);
    for (int i = 0; i < r->face_count; ++i) {
      if (du_zadero_face_mesh_t* m = r->p_face[i].p_face_mesh) {
        std::memcpy(m->inverse_reference_matrix, before.p_face[i].p_face_mesh->inverse_reference_matrix,
                    sizeof(m->inverse_reference_matrix));
      }
    }
    EXPECT_EQ(CompareResults(*r, before), "") << round;
    du_zadero_human_action_delete(&before);
  }
}

TEST(ResultMirror, EdgeCases) {
  du_zadero_human_action_mirror(100, nullptr);
  ResultGenerator gen(31);
  du_zadero_face_t face{};
  gen.FillFace(&face, true, 106);
  face.face106.rect = {10, 0, 20, 5};
  // Short arrays, allocated at their counts: no exchange reaches past them.
  auto shorter = [&](gx_pointf_t*& points, int* count, int n) {
    gx_pointf_t* own = gen.store().Array<gx_pointf_t>(static_cast<size_t>(n));
    std::memcpy(own, points, sizeof(gx_pointf_t) * static_cast<size_t>(n));
    points = own;
    *count = n;
  };
  shorter(face.p_extra_face_points, &face.extra_face_points_count, 40);
  shorter(face.p_eyeball_center, &face.eyeball_center_points_count, 1);
  shorter(face.p_tongue_points, &face.tongue_points_count, 4);
  face.p_tongue_points_score = gen.store().Array<float>(4);
  const gx_pointf_t centre = face.p_eyeball_center[0];
  const gx_pointf_t tongue3 = face.p_tongue_points[3];
  du_zadero_human_action_t r{};
  r.p_face = &face;
  r.face_count = 1;
  gx_foot_record_t wrist{};
  du_zadero_pose_t pose{};
  pose.flags = 6;
  wrist.p_pose = &pose;
  wrist.left_right = 1;
  r.p_wrist = &wrist;
  r.wrist_count = 1;
  // A hand's side is exchanged like a wrist's.
  gx_hand_record_t hand{};
  hand.left_right = 2;
  r.p_hand = &hand;
  r.hand_count = 1;
  du_zadero_human_action_mirror(100, &r);
  EXPECT_EQ(hand.left_right, 1);
  EXPECT_EQ(face.face106.rect.left, 79);
  EXPECT_EQ(face.face106.rect.right, 89);
  EXPECT_EQ(face.p_eyeball_center[0].x, 99.0f - centre.x);
  // Pairs 1-2 swap; 3-4 is cut by the count of 4.
  EXPECT_EQ(face.p_tongue_points[3].x, 99.0f - tongue3.x);
  EXPECT_EQ(wrist.left_right, 2);
  EXPECT_EQ(pose.flags, 7);

  // A mesh of 106 vertices: x mirrored, pairs exchanged, reference matrix
  // columns 0 negated and its inverse recomputed.
  du_zadero_face_mesh_t* mesh = face.p_face_mesh;
  const gx_point3f_t v0 = mesh->p_vertices[0], v32 = mesh->p_vertices[32];
  float ref[16];
  std::memcpy(ref, mesh->reference_matrix, sizeof(ref));
  du_zadero_human_action_mirror(100, &r);
  EXPECT_EQ(mesh->p_vertices[0].x, 99.0f - v32.x);
  EXPECT_EQ(mesh->p_vertices[32].z, v0.z);
  for (int k = 0; k < 16; ++k) EXPECT_EQ(mesh->reference_matrix[k], k % 4 == 0 ? -ref[k] : ref[k]);
  float inverse[16];
  dovoradad::invertMatrix4x4(mesh->reference_matrix, inverse);
  EXPECT_EQ(std::memcmp(inverse, mesh->inverse_reference_matrix, sizeof(inverse)), 0);
}

// A mask whose rows, at its stride, reach past the frame limit (2^31 - 1
// bytes) is left as it is: its second row would be 2^30 bytes past the 8
// pixels handed in. A mask within the limit is flipped. The entry, at x 5
// and 2 frame pixels a mask column, a quarter turn clockwise, is mirrored in
// a frame 64 wide and handed back (without its mask).
gx_segment_entry_t MirrorFigureMask(gx_image_t mask) {
  gx_segment_entry_t entry{};
  entry.p_segment = &mask;
  entry.offset = {5.0f, 1.0f};
  entry.scale = {2.0f, 3.0f};
  entry.rotate = 1;
  gx_segment_set_t set{};
  set.p_figure = &entry;
  du_zadero_human_action_t r{};
  r.p_segments = &set;
  du_zadero_human_action_mirror(64, &r);
  entry.p_segment = nullptr;
  return entry;
}

TEST(ResultMirror, MaskPastTheFrameLimitAtItsStrideIsLeftAlone) {
  unsigned char pixels[16] = {1, 2, 3, 4, 5, 6, 7, 8};
  struct Case {
    gx_pixel_format format;
    int width, stride;
  };
  // At stride 0 the rows are packed: a width whose two packed rows pass the
  // limit is left alone too.
  for (const Case& c : {Case{GX_PIX_FMT_GRAY8, 4, 1 << 30}, Case{GX_PIX_FMT_GRAY8, 4, 1073741824 + 1},
                        Case{GX_PIX_FMT_FLOAT, 2, 1 << 30}, Case{GX_PIX_FMT_GRAY8, (1 << 30) + 1, 0},
                        Case{GX_PIX_FMT_FLOAT, (1 << 28) + 1, 0}}) {
    MirrorFigureMask(gx_image_t{pixels, c.format, c.width, 2, c.stride, 0});
    EXPECT_EQ(std::vector<unsigned char>(pixels, pixels + 8),
              (std::vector<unsigned char>{1, 2, 3, 4, 5, 6, 7, 8}))
        << c.stride;
  }
  MirrorFigureMask(gx_image_t{pixels, GX_PIX_FMT_GRAY8, 4, 2, 4, 0});
  EXPECT_EQ(std::vector<unsigned char>(pixels, pixels + 8),
            (std::vector<unsigned char>{4, 3, 2, 1, 8, 7, 6, 5}));
}

// A mask whose flip is refused keeps its entry as it was: pixels, place and
// turn. A flipped one of 4 columns moves from x 5 to 64 - (5 + 2 x 4) = 51
// (of 2 columns to 55), its quarter turn clockwise becoming one
// counter-clockwise.
TEST(ResultMirror, AMaskLeftUnflippedKeepsItsPlaceAndTurn) {
  const unsigned char original[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  const struct {
    const char* what;
    gx_pixel_format format;
    int width, stride;
    bool flips;
  } cases[] = {
      {"grey past the frame limit", GX_PIX_FMT_GRAY8, 4, 1 << 30, false},
      {"RGBA, which has no flip", GX_PIX_FMT_RGBA8888, 2, 8, false},
      {"float rows too short for floats", GX_PIX_FMT_FLOAT, 2, 4, false},
      {"stride short of a row", GX_PIX_FMT_GRAY8, 4, 3, false},
      {"grey", GX_PIX_FMT_GRAY8, 4, 4, true},
      {"grey at stride 0, packed rows", GX_PIX_FMT_GRAY8, 4, 0, true},
      {"float", GX_PIX_FMT_FLOAT, 2, 8, true},
      {"float at stride 0, packed rows", GX_PIX_FMT_FLOAT, 2, 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    unsigned char pixels[16];
    std::memcpy(pixels, original, sizeof(pixels));
    const gx_segment_entry_t entry =
        MirrorFigureMask(gx_image_t{pixels, c.format, c.width, 2, c.stride, 0});
    // Two rows of 4 bytes or of 2 floats, each flipped whole.
    const std::vector<unsigned char> flipped =
        c.format == GX_PIX_FMT_FLOAT ? std::vector<unsigned char>{5, 6, 7, 8, 1, 2, 3, 4, 13, 14, 15, 16, 9, 10, 11, 12}
                                     : std::vector<unsigned char>{4, 3, 2, 1, 8, 7, 6, 5};
    EXPECT_EQ(std::vector<unsigned char>(pixels, pixels + flipped.size()),
              c.flips ? flipped : std::vector<unsigned char>(original, original + flipped.size()));
    EXPECT_EQ(entry.offset.x, c.flips ? 64.0f - (5.0f + 2.0f * c.width) : 5.0f);
    EXPECT_EQ(entry.offset.y, 1.0f);
    EXPECT_EQ(entry.rotate, c.flips ? 3 : 1);
  }
}

TEST(ResultResize, FactorsAndScaling) {
  ResultGenerator gen(37);
  du_zadero_face_t face{};
  gen.FillFace(&face, true, 2422);
  face.face106.rect = {1, 1, 3, 3};
  du_zadero_human_action_t r{};
  r.p_face = &face;
  r.face_count = 1;
  gx_segment_set_t set{};
  gx_segment_entry_t entry = gen.MakeSegmentEntry(GX_PIX_FMT_GRAY8);
  set.p_hair = &entry;
  r.p_segments = &set;
  du_zadero_human_action_t before{};
  ASSERT_EQ(du_zadero_human_action_copy(&r, &before), 0);
  for (float factor : {1.00005f, 0.0f, -2.0f, NAN, INFINITY}) {
    du_zadero_human_action_resize(factor, &r);
    EXPECT_EQ(CompareResults(r, before), "") << factor;
  }
  const gx_image_t mask = *entry.p_segment;
  du_zadero_human_action_resize(2.0f, &r);
  ExpectRect(face.face106.rect, gx_rect_t{2, 2, 6, 6});
  EXPECT_EQ(face.face106.points_array[5].x, before.p_face[0].face106.points_array[5].x * 2.0f);
  EXPECT_EQ(face.face106.eye_dist, before.p_face[0].face106.eye_dist * 2.0f);
  EXPECT_EQ(face.p_face_mesh->p_vertices[9].z, before.p_face[0].p_face_mesh->p_vertices[9].z * 2.0f);
  EXPECT_EQ(face.landmark_transform[0], before.p_face[0].landmark_transform[0] / 2.0f);
  EXPECT_EQ(face.landmark_transform[2], before.p_face[0].landmark_transform[2]);
  // Matrices refitted over the scaled vertices, inverse scale kept; mask
  // pixels untouched, its placement scaled.
  float refit[4][16];
  ASSERT_NE(dovoradad::fit_mesh_reference(face.p_face_mesh->p_vertices, face.p_face_mesh->vertex_count,
                                          refit[0], refit[1], refit[2], refit[3]),
            0.f);
  EXPECT_EQ(std::memcmp(face.p_face_mesh->reference_matrix, refit, sizeof(refit)), 0);
  EXPECT_EQ(face.p_face_mesh->inverse_scale, before.p_face[0].p_face_mesh->inverse_scale);
  EXPECT_EQ(std::memcmp(entry.p_segment, &mask, sizeof(mask)), 0);
  EXPECT_EQ(entry.offset.x, before.p_segments->p_hair->offset.x * 2.0f);
  EXPECT_EQ(entry.scale.y, before.p_segments->p_hair->scale.y * 2.0f);

  // Rounding halves away from zero, saturating far outside the int range.
  gx_foot_record_t half{};
  half.rect = {3, 5, 7, 9};
  dovoradad::scale_feet(&half, 1, 0.5f, 0.5f);
  ExpectRect(half.rect, gx_rect_t{2, 3, 4, 5});
  gx_foot_record_t foot{};
  foot.rect = {-3, 5, 2147483000, 1};
  dovoradad::scale_feet(&foot, 1, 0.5f, 1000.0f);
  ExpectRect(foot.rect, gx_rect_t{-2, 5000, 1073741504, 1000});
  dovoradad::scale_feet(&foot, 1, 4.0f, 1.0e7f);
  EXPECT_EQ(foot.rect.right, 2147483647);
  EXPECT_EQ(foot.rect.top, 2147483647);
  du_zadero_human_action_delete(&before);

  // Just past the identity's tolerance a factor scales.
  gx_foot_record_t near{};
  near.rect = {0, 0, 10000, 10000};
  du_zadero_human_action_t scaled{};
  scaled.p_feet = &near;
  scaled.feet_count = 1;
  du_zadero_human_action_resize(1.0002f, &scaled);
  ExpectRect(near.rect, gx_rect_t{0, 0, 10002, 10002});

  // A mesh of up to 2085 vertices keeps its matrices; a denser one is refitted.
  for (int vertices : {2085, 2086}) {
    du_zadero_face_t dense{};
    gen.FillFace(&dense, true, vertices);
    float matrix[16];
    std::memcpy(matrix, dense.p_face_mesh->reference_matrix, sizeof(matrix));
    dovoradad::scale_faces(&dense, 1, 2.0f, 2.0f);
    EXPECT_EQ(std::memcmp(matrix, dense.p_face_mesh->reference_matrix, sizeof(matrix)) == 0,
              vertices == 2085)
        << vertices;
  }
}

}  // namespace

namespace {

TEST(ResultMirror, HandsSegmentsGazeAndEars) {
  ResultGenerator gen(43);
  du_zadero_face_t face{};
  gen.FillFace(&face, true, 106);
  float gaze[6] = {1, 2, 3, 4, 5, 6};
  face.p_gaze_direction = gaze;
  gx_pointf_t ear[4] = {{1, 0}, {2, 0}, {3, 0}, {4, 0}};
  face.p_face_ear->p_ear_points = ear;
  face.p_face_ear->ear_points_count = 4;
  gx_hand_record_t hand{};
  gx_point3f_t skeleton[1] = {{0.5f, 0.25f, 1.0f}};
  gx_pointf_t key[1] = {{3.0f, 4.0f}};
  hand.p_key_points = key;
  hand.key_points_count = 1;
  hand.p_skeleton_3d_keypoints = skeleton;
  hand.skeleton_3d_keypoints_count = 1;
  hand.dynamic_gesture = 2;
  hand.rect = {10, 0, 20, 5};
  gx_segment_entry_t entry{};
  entry.p_segment = gen.MakeMask(5, 2, GX_PIX_FMT_GRAY8, 3);
  const unsigned char first = entry.p_segment->data[0];
  entry.offset = {7.0f, 1.0f};
  entry.scale = {2.0f, 2.0f};
  entry.rotate = 1;
  gx_segment_set_t set{};
  set.p_cloth = &entry;
  set.cloth_count = 1;
  du_zadero_human_action_t r{};
  r.p_face = &face;
  r.face_count = 1;
  r.p_hand = &hand;
  r.hand_count = 1;
  r.p_segments = &set;
  du_zadero_human_action_mirror(100, &r);
  const float gaze_after[6] = {-4, 5, 6, -1, 2, 3};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(gaze[i], gaze_after[i]) << i;
  EXPECT_EQ(ear[0].x, 99.0f - 3.0f);  // halves exchanged after mirroring
  EXPECT_EQ(ear[3].x, 99.0f - 2.0f);
  EXPECT_EQ(hand.dynamic_gesture, 3);
  EXPECT_EQ(skeleton[0].x, -0.5f);
  EXPECT_EQ(key[0].x, 96.0f);
  ExpectRect(hand.rect, gx_rect_t{79, 0, 89, 5});
  EXPECT_EQ(entry.offset.x, 100.0f - (7.0f + 2.0f * 5.0f));
  EXPECT_EQ(entry.rotate, 3);
  EXPECT_EQ(entry.p_segment->data[4], first);
  // One point per ear trades places as well.
  ear[0] = {1, 0};
  ear[1] = {2, 0};
  face.p_face_ear->ear_points_count = 2;
  du_zadero_human_action_t faces_only{};
  faces_only.p_face = &face;
  faces_only.face_count = 1;
  du_zadero_human_action_mirror(100, &faces_only);
  EXPECT_EQ(ear[0].x, 99.0f - 2.0f);
  EXPECT_EQ(ear[1].x, 99.0f - 1.0f);
}

TEST(ResultRotate, DirectionsSkeletonAndMeshPose) {
  ResultGenerator gen(47);
  du_zadero_face_t face{};
  gen.FillFace(&face, true, 106);
  float gaze[6] = {1, 2, 3, 4, 5, 6};
  face.p_gaze_direction = gaze;
  du_zadero_face_mesh_t* mesh = face.p_face_mesh;
  float ref[16];
  std::memcpy(ref, mesh->reference_matrix, sizeof(ref));
  gx_hand_record_t hand{};
  gx_point3f_t skeleton[1] = {{0.5f, 0.25f, 1.0f}};
  hand.p_skeleton_3d_keypoints = skeleton;
  hand.skeleton_3d_keypoints_count = 1;
  gx_pointf_t keys[1] = {{10.0f, 20.0f}};
  hand.p_key_points = keys;
  hand.key_points_count = 1;
  du_zadero_human_action_t r{};
  r.p_face = &face;
  r.face_count = 1;
  r.p_hand = &hand;
  r.hand_count = 1;
  // A clockwise quarter turn maps back with r = 3: (x, y) -> (-y, x).
  du_zadero_human_action_rotate(640, 480, 1, 0, &r);
  EXPECT_EQ(gaze[0], -2.0f);
  EXPECT_EQ(gaze[1], 1.0f);
  EXPECT_EQ(gaze[2], 3.0f);
  EXPECT_EQ(gaze[3], -5.0f);
  EXPECT_EQ(gaze[4], 4.0f);
  EXPECT_EQ(gaze[5], 6.0f);
  EXPECT_EQ(skeleton[0].x, -0.25f);
  EXPECT_EQ(skeleton[0].y, 0.5f);
  const gx_pointf_t key = TurnedPoint({10.0f, 20.0f}, 1, 640, 480);
  EXPECT_EQ(keys[0].x, key.x);
  EXPECT_EQ(keys[0].y, key.y);
  // reference := reference x R(theta), theta = 3 x 90 degrees with pi as 3.1416.
  const float theta = (270.0f / 180.0f) * 3.1416f;
  const float c = std::cos(theta), s = std::sin(theta);
  const float turn[16] = {c, -s, 0, 0, s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      float sum = 0.0f;
      for (int k = 0; k < 4; ++k) sum += ref[i * 4 + k] * turn[k * 4 + j];
      EXPECT_NEAR(mesh->reference_matrix[i * 4 + j], sum, 1e-5f);
    }
  }
  float inverse[16];
  dovoradad::invertMatrix4x4(mesh->reference_matrix, inverse);
  EXPECT_EQ(std::memcmp(inverse, mesh->inverse_reference_matrix, sizeof(inverse)), 0);
}

}  // namespace

namespace {

// A result over one face, hand, foot and wrist the test owns (null ones
// left out) and the segments.
du_zadero_human_action_t ResultOf(du_zadero_face_t* face, gx_hand_record_t* hand, gx_foot_record_t* foot,
                                  gx_foot_record_t* wrist, gx_segment_set_t* segments = nullptr) {
  du_zadero_human_action_t r{};
  r.p_face = face;
  r.face_count = face != nullptr ? 1 : 0;
  r.p_hand = hand;
  r.hand_count = hand != nullptr ? 1 : 0;
  r.p_feet = foot;
  r.feet_count = foot != nullptr ? 1 : 0;
  r.p_wrist = wrist;
  r.wrist_count = wrist != nullptr ? 1 : 0;
  r.p_segments = segments;
  return r;
}

// A hand with only skeleton and auxiliary points.
template <int N, int M>
gx_hand_record_t HandWith(gx_pointf_t (&skeleton)[N], gx_pointf_t (&aux)[M]) {
  gx_hand_record_t hand{};
  hand.p_skeleton_keypoints = skeleton;
  hand.skeleton_keypoints_count = N;
  hand.p_aux_points = aux;
  hand.aux_points_count = M;
  return hand;
}

// A foot or wrist with only its box and key points.
template <int N>
gx_foot_record_t FootWith(gx_rect_t rect, gx_pointf_t (&points)[N]) {
  gx_foot_record_t foot{};
  foot.rect = rect;
  foot.p_key_points = points;
  foot.key_points_count = N;
  return foot;
}

// x seen in a mirror of a frame W pixels wide.
float MirroredX(float x, int W) { return float(W - 1) - x; }

// Each point of `got` is the mirror image of before[from(i)], y unchanged.
template <typename From>
void ExpectMirroredPoints(const char* what, const gx_pointf_t* got, const gx_pointf_t* before, int n, int W,
                          From from) {
  for (int i = 0; i < n; ++i) {
    EXPECT_EQ(got[i].x, MirroredX(before[from(i)].x, W)) << what << " " << i;
    EXPECT_EQ(got[i].y, before[from(i)].y) << what << " " << i;
  }
}

// One mirror of a fully filled face, hand and foot against the mirror image
// written out member by member: x flipped, yaw and roll negated, left and
// right members and their scores exchanged, the tongue's side pairs swapped.
TEST(ResultMirror, OnceMovesEveryMemberToItsMirrorImage) {
  const int W = 640;
  ResultGenerator gen(53);
  du_zadero_face_t face{};
  gen.FillFace(&face, true, 2422);
  // Scores of the two sides told apart.
  face.left_eyeball_score = 0.25f;
  face.right_eyeball_score = 0.75f;
  face.p_face_ear->left_ear_score = 0.125f;
  face.p_face_ear->right_ear_score = 0.5f;
  face.p_gaze_score[0] = 0.375f;
  face.p_gaze_score[1] = 0.625f;
  gx_pointf_t skeleton[3] = {{1, 2}, {30, 4}, {500, 6}}, aux[2] = {{7, 8}, {9, 10}};
  gx_hand_record_t hand = HandWith(skeleton, aux);
  hand.left_right = 1;
  gx_pointf_t foot_points[2] = {{11, 12}, {600, 14}};
  gx_foot_record_t foot = FootWith({}, foot_points);
  foot.left_right = 1;
  du_zadero_human_action_t r = ResultOf(&face, &hand, &foot, nullptr);
  du_zadero_human_action_t before{};
  ASSERT_EQ(du_zadero_human_action_copy(&r, &before), 0);
  du_zadero_human_action_mirror(W, &r);

  const du_zadero_face_t& b = before.p_face[0];
  EXPECT_EQ(face.face106.yaw, -b.face106.yaw);
  EXPECT_EQ(face.face106.roll, -b.face106.roll);
  EXPECT_EQ(face.face106.pitch, b.face106.pitch);
  for (const auto& pair : dovoradad::kFacePointPairs106) {
    EXPECT_EQ(face.face106.visibility_array[pair[0]], b.face106.visibility_array[pair[1]]) << pair[0];
    EXPECT_EQ(face.face106.visibility_array[pair[1]], b.face106.visibility_array[pair[0]]) << pair[1];
  }
  EXPECT_EQ(face.left_eyeball_score, b.right_eyeball_score);
  EXPECT_EQ(face.right_eyeball_score, b.left_eyeball_score);
  EXPECT_EQ(face.p_face_ear->left_ear_score, b.p_face_ear->right_ear_score);
  EXPECT_EQ(face.p_face_ear->right_ear_score, b.p_face_ear->left_ear_score);
  EXPECT_EQ(face.p_gaze_score[0], b.p_gaze_score[1]);
  EXPECT_EQ(face.p_gaze_score[1], b.p_gaze_score[0]);
  const int ears = b.p_face_ear->ear_points_count;
  ExpectMirroredPoints("ear", face.p_face_ear->p_ear_points, b.p_face_ear->p_ear_points, ears, W,
                       [&](int i) { return (i + ears / 2) % ears; });
  const int foreheads = b.p_forehead->forehead_points_count;
  ExpectMirroredPoints("forehead", face.p_forehead->p_forehead_points, b.p_forehead->p_forehead_points,
                       foreheads, W, [&](int i) { return (i + foreheads / 2) % foreheads; });
  // Tongue points 1-2, 3-4 and 5-6 are the two sides of the tongue.
  const int tongue_from[10] = {0, 2, 1, 4, 3, 6, 5, 7, 8, 9};
  ASSERT_GE(b.tongue_points_count, 7);
  ASSERT_LE(b.tongue_points_count, 10);
  ExpectMirroredPoints("tongue", face.p_tongue_points, b.p_tongue_points, b.tongue_points_count, W,
                       [&](int i) { return tongue_from[i]; });
  for (int i = 0; i < b.tongue_points_count; ++i) {
    EXPECT_EQ(face.p_tongue_points_score[i], b.p_tongue_points_score[tongue_from[i]]) << i;
  }
  float *got = nullptr, *was = nullptr;
  int n = 0;
  ASSERT_EQ(dovoradad::get_avatar_coefficients(&face, &got, &n), 1);
  ASSERT_EQ(dovoradad::get_avatar_coefficients(&b, &was, &n), 1);
  int partner[52];
  for (int k = 0; k < 52; ++k) partner[k] = k;
  for (const auto& p : kCoefficientPairs) {
    partner[p[0]] = p[1];
    partner[p[1]] = p[0];
  }
  for (int k = 0; k < 52; ++k) EXPECT_EQ(got[k], was[partner[k]]) << k;
  // A dense mesh's vertices keep their order: the 106-point pairs are not its.
  const du_zadero_face_mesh_t &mesh = *face.p_face_mesh, &mesh_before = *b.p_face_mesh;
  for (int i = 0; i < mesh.vertex_count; ++i) {
    EXPECT_EQ(mesh.p_vertices[i].x, MirroredX(mesh_before.p_vertices[i].x, W)) << i;
    EXPECT_EQ(mesh.p_vertices[i].y, mesh_before.p_vertices[i].y) << i;
  }

  ExpectMirroredPoints("skeleton", skeleton, before.p_hand[0].p_skeleton_keypoints, 3, W, [](int i) { return i; });
  ExpectMirroredPoints("aux", aux, before.p_hand[0].p_aux_points, 2, W, [](int i) { return i; });
  EXPECT_EQ(hand.left_right, 2);
  ExpectMirroredPoints("foot", foot_points, before.p_feet[0].p_key_points, 2, W, [](int i) { return i; });
  EXPECT_EQ(foot.left_right, 2);
  du_zadero_human_action_delete(&before);
}

// Help information that is not 52 coefficients behind their count (a
// wrong count or a wrong length) is no coefficient set: a mirror leaves it.
TEST(ResultMirror, HelpInfoThatIsNotFiftyTwoCoefficientsStays) {
  const struct {
    float stored;
    int length;
  } cases[] = {{51.0f, 212}, {53.0f, 212}, {52.0f, 208}, {52.0f, 216}};
  for (const auto& c : cases) {
    float values[54];
    values[0] = c.stored;
    for (int i = 1; i < 54; ++i) values[i] = float(i);
    du_zadero_face_t face{};
    face.p_avatar_help_info = reinterpret_cast<unsigned char*>(values);
    face.avatar_help_info_length = c.length;
    float* got = values;
    int n = -1;
    EXPECT_EQ(dovoradad::get_avatar_coefficients(&face, &got, &n), 0) << c.stored;
    EXPECT_EQ(got, nullptr);
    EXPECT_EQ(n, 0);
    du_zadero_human_action_t r = ResultOf(&face, nullptr, nullptr, nullptr);
    du_zadero_human_action_mirror(100, &r);
    for (int i = 1; i < 54; ++i) EXPECT_EQ(values[i], float(i)) << c.stored << " " << i;
  }
}

// Direction (x, y) of a frame turned clockwise by c quarter turns, y down.
gx_pointf_t TurnedDirection(gx_pointf_t d, int c) {
  for (int k = 0; k < c; ++k) d = {-d.y, d.x};
  return d;
}

template <typename P>
void ExpectTurnedPoints(const char* what, const P* got, const P* before, int n, int c, int W, int H) {
  for (int i = 0; i < n; ++i) {
    const gx_pointf_t e = TurnedPoint({before[i].x, before[i].y}, c, W, H);
    EXPECT_EQ(got[i].x, e.x) << what << " " << c << " " << i;
    EXPECT_EQ(got[i].y, e.y) << what << " " << c << " " << i;
  }
}

// A face mesh's normals are directions on its surface: after the mirror and
// each quarter turn every normal must still stand square on the moved mesh
// at its own vertex. The mesh lies on a bowl z = q ((x - cx)^2 + (y - cy)^2),
// which stays a bowl about the moved centre, so its normals are known before
// and after. 106 vertices are the count whose sides the mirror exchanges.
// A mesh handed in without normals moves its vertices all the same.
TEST(ResultTransform, MeshNormalsStaySquareOnTheMovedMesh) {
  const int W = 640, H = 480;
  const float q = 0.002f;
  const gx_pointf_t centre = {300, 200};
  auto normal_at = [&](const gx_point3f_t& p, gx_pointf_t o) {
    const float gx = 2 * q * (p.x - o.x), gy = 2 * q * (p.y - o.y);
    const float len = std::sqrt(gx * gx + gy * gy + 1.0f);
    return gx_point3f_t{gx / len, gy / len, -1.0f / len};
  };
  for (int count : {100, 106}) {
    for (int c = -1; c < 4; ++c) {  // -1: the mirror
      for (const bool with_normals : {true, false}) {
        std::vector<gx_point3f_t> vertices(static_cast<size_t>(count)), normals(vertices.size());
        for (int i = 0; i < count; ++i) {
          const float x = 150.0f + 37.0f * float(i % 11), y = 80.0f + 29.0f * float(i / 11);
          const float dx = x - centre.x, dy = y - centre.y;
          vertices[i] = {x, y, q * (dx * dx + dy * dy)};
          normals[i] = normal_at(vertices[i], centre);
        }
        du_zadero_face_mesh_t mesh{};
        mesh.p_vertices = vertices.data();
        mesh.p_normals = with_normals ? normals.data() : nullptr;
        mesh.vertex_count = count;
        const std::vector<gx_point3f_t> before = vertices;
        mesh.reference_matrix[0] = mesh.reference_matrix[5] = mesh.reference_matrix[10] =
            mesh.reference_matrix[15] = 1.0f;
        du_zadero_face_t face{};
        face.p_face_mesh = &mesh;
        du_zadero_human_action_t r = ResultOf(&face, nullptr, nullptr, nullptr);
        gx_pointf_t moved = centre;
        if (c < 0) {
          du_zadero_human_action_mirror(W, &r);
          moved.x = float(W - 1) - centre.x;
        } else {
          du_zadero_human_action_rotate(W, H, c, 0, &r);
          moved = TurnedPoint(centre, c, W, H);
        }
        for (int i = 0; with_normals && i < count; ++i) {
          const gx_point3f_t want = normal_at(vertices[i], moved);
          EXPECT_NEAR(normals[i].x, want.x, 1e-5f) << count << " turn " << c << " vertex " << i;
          EXPECT_NEAR(normals[i].y, want.y, 1e-5f) << count << " turn " << c << " vertex " << i;
          EXPECT_NEAR(normals[i].z, want.z, 1e-5f) << count << " turn " << c << " vertex " << i;
        }
        // 100 vertices keep their order: each lands where the frame takes it.
        for (int i = 0; !with_normals && count == 100 && i < count; ++i) {
          const gx_pointf_t p = {before[i].x, before[i].y};
          const gx_pointf_t want = c < 0 ? gx_pointf_t{float(W - 1) - p.x, p.y} : TurnedPoint(p, c, W, H);
          EXPECT_NEAR(vertices[i].x, want.x, 1e-3f) << "no normals, turn " << c << " vertex " << i;
          EXPECT_NEAR(vertices[i].y, want.y, 1e-3f) << "no normals, turn " << c << " vertex " << i;
        }
      }
    }
  }
}

// Every point array of a fully filled face, a hand and a wrist turns with
// the frame; directions and hand-centred points turn without moving.
TEST(ResultRotate, EveryPointArrayAndDirectionTurns) {
  const int W = 640, H = 480;
  for (int c = 1; c < 4; ++c) {
    ResultGenerator gen(59 + c);
    du_zadero_face_t face{};
    gen.FillFace(&face, true, 2422);
    gx_pointf_t skeleton[2] = {{1, 2}, {300, 400}}, aux[2] = {{5, 6}, {600, 7}};
    gx_point3f_t deep[2] = {{0.5f, -0.25f, 1.0f}, {-1.0f, 2.0f, 3.0f}};
    gx_hand_record_t hand = HandWith(skeleton, aux);
    hand.p_skeleton_3d_keypoints = deep;
    hand.skeleton_3d_keypoints_count = 2;
    gx_pointf_t wrist_points[2] = {{40, 50}, {630, 470}};
    gx_foot_record_t wrist = FootWith({100, 200, 150, 260}, wrist_points);
    du_zadero_human_action_t r = ResultOf(&face, &hand, nullptr, &wrist);
    du_zadero_human_action_t before{};
    ASSERT_EQ(du_zadero_human_action_copy(&r, &before), 0);
    du_zadero_human_action_rotate(W, H, c, 0, &r);

    const du_zadero_face_t& b = before.p_face[0];
    ExpectTurnedPoints("eyeball centre", face.p_eyeball_center, b.p_eyeball_center, 2, c, W, H);
    ExpectTurnedPoints("eyeball contour", face.p_eyeball_contour, b.p_eyeball_contour, 38, c, W, H);
    ExpectTurnedPoints("ear", face.p_face_ear->p_ear_points, b.p_face_ear->p_ear_points,
                       b.p_face_ear->ear_points_count, c, W, H);
    ExpectTurnedPoints("tongue", face.p_tongue_points, b.p_tongue_points, b.tongue_points_count, c, W, H);
    ExpectTurnedPoints("forehead", face.p_forehead->p_forehead_points, b.p_forehead->p_forehead_points,
                       b.p_forehead->forehead_points_count, c, W, H);
    const du_zadero_face_mesh_t &mesh = *face.p_face_mesh, &mesh_before = *b.p_face_mesh;
    ExpectTurnedPoints("mesh", mesh.p_vertices, mesh_before.p_vertices, mesh.vertex_count, c, W, H);
    for (int i = 0; i < mesh.vertex_count; i += 97) EXPECT_EQ(mesh.p_vertices[i].z, mesh_before.p_vertices[i].z);
    for (int eye = 0; eye < 2; ++eye) {
      const float* g = b.p_gaze_direction + 3 * eye;
      const gx_pointf_t e = TurnedDirection({g[0], g[1]}, c);
      EXPECT_EQ(face.p_gaze_direction[3 * eye], e.x) << c << " " << eye;
      EXPECT_EQ(face.p_gaze_direction[3 * eye + 1], e.y) << c << " " << eye;
      EXPECT_EQ(face.p_gaze_direction[3 * eye + 2], g[2]) << c << " " << eye;
    }
    ExpectTurnedPoints("skeleton", skeleton, before.p_hand[0].p_skeleton_keypoints, 2, c, W, H);
    ExpectTurnedPoints("aux", aux, before.p_hand[0].p_aux_points, 2, c, W, H);
    for (int i = 0; i < 2; ++i) {
      const gx_point3f_t& d = before.p_hand[0].p_skeleton_3d_keypoints[i];
      const gx_pointf_t e = TurnedDirection({d.x, d.y}, c);
      EXPECT_EQ(deep[i].x, e.x) << c << " " << i;
      EXPECT_EQ(deep[i].y, e.y) << c << " " << i;
      EXPECT_EQ(deep[i].z, d.z) << c << " " << i;
    }
    ExpectRect(wrist.rect, TurnedRect(before.p_wrist[0].rect, c, W, H));
    ExpectTurnedPoints("wrist", wrist_points, before.p_wrist[0].p_key_points, 2, c, W, H);
    du_zadero_human_action_delete(&before);
  }
}

// A float map packed as a segment's refine information: its pixels as an
// OpenCV matrix.
cv::Mat RefineMap(gx_segment_entry_t& entry) {
  gx_image_t* tmp = dovoradad::getSegmentTmpImg(entry.p_extra_info, entry.extra_info_length);
  if (tmp == nullptr) return cv::Mat();
  return cv::Mat(tmp->height, tmp->width, CV_32FC1, tmp->data, static_cast<size_t>(tmp->stride));
}

// The refine map a segment entry carries turns and mirrors with its mask,
// through the exported calls, and the mask itself turns only when asked to.
TEST(ResultSegment, RefineMapFollowsTheMirrorAndTheTurns) {
  cv::Mat map(2, 3, CV_32FC1);
  for (int i = 0; i < 6; ++i) map.at<float>(i / 3, i % 3) = 0.5f + float(i);
  cv_image_t image{};
  image.data = map.data;
  image.pixel_format = CV_PIX_FMT_GRAYF32;
  image.width = 3;
  image.height = 2;
  image.stride = 12;
  const std::vector<float> statistics(1024, 0.25f);
  const int codes[4] = {-1, cv::ROTATE_90_CLOCKWISE, cv::ROTATE_180, cv::ROTATE_90_COUNTERCLOCKWISE};
  ResultGenerator gen(61);
  for (int c = 0; c < 4; ++c) {  // c = 0: the mirror
    std::shared_ptr<unsigned char> holder;
    int length = 0;
    ASSERT_EQ(dovoradad::SerializeSegmentRefineParam(statistics.data(), &image, &holder, &length, 0.5f, 0.1f,
                                                     0.9f),
              1);
    gx_segment_entry_t entry{};
    entry.p_segment = gen.MakeMask(5, 4, GX_PIX_FMT_GRAY8, 0);
    entry.p_extra_info = holder.get();
    entry.extra_info_length = length;
    gx_segment_set_t set{};
    set.p_hair = &entry;
    du_zadero_human_action_t r = ResultOf(nullptr, nullptr, nullptr, nullptr, &set);
    cv::Mat expected;
    if (c == 0) {
      cv::flip(map, expected, 1);
      du_zadero_human_action_mirror(100, &r);
    } else {
      // Without the segment flag nothing of the entry moves.
      du_zadero_human_action_rotate(100, 80, c, 0, &r);
      EXPECT_EQ(cv::norm(RefineMap(entry), map, cv::NORM_INF), 0.0);
      EXPECT_EQ(entry.p_segment->width, 5);
      EXPECT_EQ(entry.rotate, 0);
      cv::rotate(map, expected, codes[c]);
      du_zadero_human_action_rotate(100, 80, c, 1, &r);
      EXPECT_EQ(entry.rotate, 4 - c);
      EXPECT_EQ(entry.p_segment->width, c == 2 ? 5 : 4) << c;
    }
    const cv::Mat got = RefineMap(entry);
    ASSERT_EQ(got.size(), expected.size()) << c;
    EXPECT_EQ(cv::norm(got, expected, cv::NORM_INF), 0.0) << c;
  }
}


// Turning the whole result keeps every point over the mask pixel it lay on:
// the turned mask, placed at its turned offset and scale, still holds under
// each foot point the value it held there before, and lies inside the turned
// frame. A 200 x 100 frame tells its sides apart on odd turns.
TEST(ResultRotate, PointsStayOverTheirMaskPixels) {
  const int W = 200, H = 100, mw = 5, mh = 3;
  const gx_pointf_t offset{30.0f, 20.0f}, scale{8.0f, 6.0f};
  ResultGenerator gen(71);
  for (int c = 0; c < 4; ++c) {
    SCOPED_TRACE(c);
    gx_segment_entry_t entry{};
    entry.p_segment = gen.MakeMask(mw, mh, GX_PIX_FMT_GRAY8, 0);
    entry.offset = offset;
    entry.scale = scale;
    gx_pointf_t points[mw * mh];
    uint8_t values[mw * mh];
    for (int j = 0; j < mh; ++j)
      for (int i = 0; i < mw; ++i) {
        const int k = j * mw + i;
        values[k] = static_cast<uint8_t>(10 + 16 * k);
        entry.p_segment->data[j * entry.p_segment->stride + i] = values[k];
        points[k] = {offset.x + (i + 0.5f) * scale.x, offset.y + (j + 0.5f) * scale.y};
      }
    gx_foot_record_t foot = FootWith({}, points);
    gx_segment_set_t set{};
    set.p_figure = &entry;
    du_zadero_human_action_t r = ResultOf(nullptr, nullptr, &foot, nullptr, &set);
    du_zadero_human_action_rotate(W, H, c, 1, &r);
    const gx_image_t& m = *entry.p_segment;
    const bool odd = c % 2 == 1;
    ASSERT_EQ(m.width, odd ? mh : mw);
    const float Wt = odd ? H : W, Ht = odd ? W : H;
    EXPECT_GE(entry.offset.x, 0.0f);
    EXPECT_GE(entry.offset.y, 0.0f);
    EXPECT_LE(entry.offset.x + m.width * entry.scale.x, Wt);
    EXPECT_LE(entry.offset.y + m.height * entry.scale.y, Ht);
    for (int k = 0; k < mw * mh; ++k) {
      const int i = static_cast<int>(std::floor((points[k].x - entry.offset.x) / entry.scale.x));
      const int j = static_cast<int>(std::floor((points[k].y - entry.offset.y) / entry.scale.y));
      ASSERT_TRUE(i >= 0 && i < m.width && j >= 0 && j < m.height) << k << ": " << i << "," << j;
      EXPECT_EQ(m.data[j * m.stride + i], values[k]) << k;
    }
  }
}
}  // namespace

namespace {

// Every point array of a face, a hand, a foot and a wrist doubles with the
// frame, each mask's placement with it; with separate factors x takes sx
// and y takes sy.
TEST(ResultResize, EveryPointArrayAndPlacementScales) {
  ResultGenerator gen(67);
  du_zadero_face_t face{};
  gen.FillFace(&face, true, 106);
  gx_pointf_t key[2] = {{1, 2}, {3, 4}}, skeleton[2] = {{5, 6}, {7, 8}}, aux[1] = {{9, 10}};
  gx_hand_record_t hand = HandWith(skeleton, aux);
  hand.p_key_points = key;
  hand.key_points_count = 2;
  gx_pointf_t foot_points[1] = {{11, 12}}, wrist_points[1] = {{13, 14}};
  gx_foot_record_t foot = FootWith({}, foot_points), wrist = FootWith({1, 2, 3, 4}, wrist_points);
  gx_segment_entry_t entry{};
  entry.offset = {3.0f, 5.0f};
  entry.scale = {1.5f, 2.5f};
  gx_segment_set_t set{};
  set.p_sky = &entry;
  du_zadero_human_action_t r = ResultOf(&face, &hand, &foot, &wrist, &set);
  du_zadero_human_action_t before{};
  ASSERT_EQ(du_zadero_human_action_copy(&r, &before), 0);
  du_zadero_human_action_resize(2.0f, &r);

  auto doubled = [](const char* what, const gx_pointf_t* got, const gx_pointf_t* was, int n) {
    for (int i = 0; i < n; ++i) {
      EXPECT_EQ(got[i].x, 2.0f * was[i].x) << what << " " << i;
      EXPECT_EQ(got[i].y, 2.0f * was[i].y) << what << " " << i;
    }
  };
  const du_zadero_face_t& b = before.p_face[0];
  doubled("extra", face.p_extra_face_points, b.p_extra_face_points, 134);
  doubled("eyeball centre", face.p_eyeball_center, b.p_eyeball_center, 2);
  doubled("eyeball contour", face.p_eyeball_contour, b.p_eyeball_contour, 38);
  doubled("ear", face.p_face_ear->p_ear_points, b.p_face_ear->p_ear_points, b.p_face_ear->ear_points_count);
  doubled("tongue", face.p_tongue_points, b.p_tongue_points, b.tongue_points_count);
  doubled("forehead", face.p_forehead->p_forehead_points, b.p_forehead->p_forehead_points,
          b.p_forehead->forehead_points_count);
  // The linear part of the 3 x 3 landmark transform takes the inverse scale.
  for (int k = 0; k < 9; ++k) {
    const bool linear = k == 0 || k == 1 || k == 3 || k == 4;
    EXPECT_EQ(face.landmark_transform[k], linear ? b.landmark_transform[k] / 2.0f : b.landmark_transform[k]) << k;
  }
  doubled("hand", key, before.p_hand[0].p_key_points, 2);
  doubled("skeleton", skeleton, before.p_hand[0].p_skeleton_keypoints, 2);
  doubled("aux", aux, before.p_hand[0].p_aux_points, 1);
  doubled("foot", foot_points, before.p_feet[0].p_key_points, 1);
  doubled("wrist", wrist_points, before.p_wrist[0].p_key_points, 1);
  ExpectRect(wrist.rect, gx_rect_t{2, 4, 6, 8});
  EXPECT_EQ(entry.offset.x, 6.0f);
  EXPECT_EQ(entry.offset.y, 10.0f);
  EXPECT_EQ(entry.scale.x, 3.0f);
  EXPECT_EQ(entry.scale.y, 5.0f);
  du_zadero_human_action_delete(&before);

  // An unusable factor on either axis leaves a face as it is.
  ASSERT_EQ(du_zadero_human_action_copy(&r, &before), 0);
  for (float bad : {0.0f, -1.0f, NAN, INFINITY}) {
    dovoradad::scale_faces(&face, 1, 2.0f, bad);
    dovoradad::scale_faces(&face, 1, bad, 2.0f);
    EXPECT_EQ(CompareResults(r, before), "") << bad;
  }
  du_zadero_human_action_delete(&before);

  dovoradad::scale_hands(&hand, 1, 0.5f, 4.0f);
  EXPECT_EQ(key[1].x, 3.0f);   // 3 x 2 x 0.5
  EXPECT_EQ(key[1].y, 32.0f);  // 4 x 2 x 4
  EXPECT_EQ(aux[0].y, 80.0f);
  dovoradad::scale_feet(&foot, 1, 0.5f, 4.0f);
  EXPECT_EQ(foot_points[0].x, 11.0f);
  EXPECT_EQ(foot_points[0].y, 96.0f);
  // Under unequal factors the eye distance and the mesh depth follow x.
  ASSERT_NE(face.p_face_mesh, nullptr);
  const float eye = face.face106.eye_dist, depth = face.p_face_mesh->p_vertices[0].z;
  dovoradad::scale_faces(&face, 1, 0.5f, 4.0f);
  EXPECT_EQ(face.face106.eye_dist, eye * 0.5f);
  EXPECT_EQ(face.p_face_mesh->p_vertices[0].z, depth * 0.5f);
}

// The landmark transform maps image points to the aligner's patch: after
// the face is scaled by (sx, sy) it maps each scaled point where the
// unscaled one went.
TEST(ResultResize, LandmarkTransformFollowsEachAxis) {
  du_zadero_face_t face{};
  const float t[9] = {0.5f, 0.125f, 3.0f, -0.25f, 0.75f, 7.0f, 0.0f, 0.0f, 1.0f};
  std::memcpy(face.landmark_transform, t, sizeof(t));
  dovoradad::scale_faces(&face, 1, 2.0f, 4.0f);
  for (const gx_pointf_t p : {gx_pointf_t{10, 20}, gx_pointf_t{-3, 40}}) {
    const float* m = face.landmark_transform;
    const float x = 2.0f * p.x, y = 4.0f * p.y;
    EXPECT_FLOAT_EQ(m[0] * x + m[1] * y + m[2], t[0] * p.x + t[1] * p.y + t[2]);
    EXPECT_FLOAT_EQ(m[3] * x + m[4] * y + m[5], t[3] * p.x + t[4] * p.y + t[5]);
  }
}

// Boxes and points of a turned, reduced image back in the frame: turned
// first, then divided by the reduction, x by sx and y by sy.
TEST(ResultRestore, ReductionDividesEachAxisByItsOwnFactor) {
  gx_rect_t rect{10, 20, 30, 60};
  gx_pointf_t p{8.0f, 12.0f};
  dovoradad::restore_rect_and_points(&rect, &p, 1, 100, 80, 0, 0.5f, 0.25f);
  ExpectRect(rect, gx_rect_t{20, 80, 60, 240});
  EXPECT_EQ(p.x, 16.0f);
  EXPECT_EQ(p.y, 48.0f);
  // Only one factor different from 1 still scales.
  dovoradad::restore_rect_and_points(&rect, &p, 1, 100, 80, 0, 1.0f, 0.5f);
  ExpectRect(rect, gx_rect_t{20, 160, 60, 480});
  EXPECT_EQ(p.y, 96.0f);
  // So does a factor a hundredth from 1.
  dovoradad::restore_rect_and_points(nullptr, &p, 1, 100, 80, 0, 1.0f, 0.99f);
  EXPECT_EQ(p.y, 96.0f / 0.99f);
  // A turn by 2 in a 100 x 80 image, then the reduction.
  rect = {10, 20, 30, 60};
  p = {8.0f, 12.0f};
  dovoradad::restore_rect_and_points(&rect, &p, 1, 100, 80, 2, 0.5f, 0.25f);
  ExpectRect(rect, gx_rect_t{140, 80, 180, 240});  // (100 - 30, 80 - 60) .. (100 - 10, 80 - 20) scaled
  EXPECT_EQ(p.x, 182.0f);                          // (99 - 8) / 0.5
  EXPECT_EQ(p.y, 268.0f);                          // (79 - 12) / 0.25
  // Halves round away from zero.
  rect = {3, 5, 7, 9};
  dovoradad::restore_rect_and_points(&rect, nullptr, 0, 100, 80, 0, 2.0f, 2.0f);
  ExpectRect(rect, gx_rect_t{2, 3, 4, 5});
}

}  // namespace
