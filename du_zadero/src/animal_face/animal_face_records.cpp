// The exported operations on arrays of cat and dog face records: copy,
// delete, mirror, rotate and resize. They take no lock and report only
// through the log.
#include <cmath>
#include <utility>

#include "animal_face/animal_face_records.h"
#include "dz/saturate.h"
#include "human_action/animal_face_helpers.h"
#include "color_convert/export_guard.h"
#include "human_action/restore_points.h"
#include "human_action/result_arrays.h"
#include "utils/image/utils_image.h"
#include "utils/export_checks.h"
#include "utils/log.h"

namespace dovoradad {

// No index appears twice, so the order of the swaps does not matter and applying the table twice
// restores the points. Points 0, 13, 14 and 15 are not listed and keep their index. The highest
// index is 17, hence the test for 18 points in the mirror.
const int kCatPointPairs[7][2] = {{1, 8}, {2, 7}, {3, 6}, {4, 5}, {9, 12}, {10, 11}, {16, 17}};

// Again no index repeats. The last twelve pairs join i and i + 12, from 78 and 90 to 89 and 101,
// so a record needs 102 points before this table may be applied.
const int kDogPointPairs[44][2] = {
    {0, 16},  {1, 15},  {2, 14},  {3, 13},  {4, 12},  {5, 11},  {6, 10},  {7, 9},   {17, 27},
    {18, 26}, {19, 25}, {20, 24}, {21, 23}, {65, 67}, {64, 68}, {63, 69}, {62, 70}, {71, 77},
    {72, 76}, {73, 75}, {52, 54}, {51, 55}, {56, 58}, {59, 61}, {35, 43}, {34, 42}, {33, 41},
    {38, 46}, {39, 47}, {40, 48}, {37, 45}, {36, 44}, {78, 90}, {79, 91}, {80, 92}, {81, 93},
    {82, 94}, {83, 95}, {84, 96}, {85, 97}, {86, 98}, {87, 99}, {88, 100}, {89, 101}};

namespace {

// Does no bounds check: the caller must make sure that points reaches the highest index in the
// table.
template <size_t N>
void ExchangeAnimalPairs(gx_pointf_t* points, const int (&pairs)[N][2]) {
  for (const auto& pair : pairs) std::swap(points[pair[0]], points[pair[1]]);
}

void MirrorAnimalRecord(int width, gx_animal_face_t& face) {
  gx_pointf_t* points = face.p_key_points;
  const int count = face.key_points_count;
  if (points != nullptr) mirror_points(width, points, count, nullptr);
  // The cast relies on the record's box having the same layout as utils_rect_t, so a change to the
  // fields of either one must be made in both.
  flip_rect_horizontal(width, reinterpret_cast<utils_rect_t*>(&face.rect));
  std::swap(face.side_values[0], face.side_values[1]);
  // A record of another type stops here: its coordinates, box and side values are mirrored, but
  // its point order, yaw and roll stay as they were, because no pair table is known for it.
  if (face.animal_type != GX_ANIMAL_CAT && face.animal_type != GX_ANIMAL_DOG) return;
  // Mirroring moves coordinates but not indices, so a point of one side now lies on the other.
  // Exchanging partners makes each index name the same side again. With fewer points than the
  // table needs, the exchange is skipped rather than read past the array.
  if (points != nullptr && face.animal_type == GX_ANIMAL_DOG && count >= 102) {
    ExchangeAnimalPairs(points, kDogPointPairs);
  }
  if (points != nullptr && face.animal_type == GX_ANIMAL_CAT && count >= 18) {
    ExchangeAnimalPairs(points, kCatPointPairs);
    // The cat tracker's eye centres, 18 between corners 9 and 10 and 19
    // between 11 and 12, follow their eyes' corners to the other side.
    if (count >= 20) std::swap(points[18], points[19]);
  }
  // A left-right mirror reverses the turn and the tilt of the head but not its nod, so pitch is
  // left alone.
  face.yaw = -face.yaw;
  face.roll = -face.roll;
}

}  // namespace

float turn_roll(float roll, int orientation) {
  // Each orientation step takes off 90 degrees. Roll -170 with orientation 1 gives -260, which
  // wraps to 100. For a roll within -180 to 180 and orientations 0 to 3 the lowest value is -450,
  // so one correction is enough; exactly -180 or 180 is kept.
  float r = roll - 90.0f * static_cast<float>(orientation);
  if (r > 180.0f) r -= 360.0f;
  if (r < -180.0f) r += 360.0f;
  return r;
}

namespace {

void CopyAnimalRecords(const gx_animal_face_t* src, int src_count, gx_animal_face_t* dst,
                 int dst_count) {
  if (src == nullptr || dst == nullptr) {
    DZ_LOGE("src or dst is null, dst need you malloc own");
    return;
  }
  // Negative counts stand for empty arrays.
  src_count = src_count < 0 ? 0 : src_count;
  dst_count = dst_count < 0 ? 0 : dst_count;
  // Compared after clamping, so -3 and 0 count as equal. The loop indexes both arrays by one
  // count, so a mismatch copies nothing instead of a part.
  if (src_count != dst_count) {
    DZ_LOGE("srccnt must euqal to dstcnt");
    return;
  }
  for (int i = 0; i < src_count; ++i) copy_animal_face(src[i], dst[i]);
}

void RotateAnimalRecords(int width, int height, int o, gx_animal_face_t* faces, int count) {
  if (o < 0 || o > 3) return;
  for (int i = 0; faces != nullptr && i < count; ++i) {
    gx_animal_face_t& face = faces[i];
    const int n = UsableCount(face.p_key_points, face.key_points_count);
    // Box and points are turned by the inverse of o at scale 1, while turn_roll below takes o
    // itself, because it already subtracts the angle. With o = 1, a roll of 30 becomes -60.
    restore_rect_and_points(&face.rect, face.p_key_points, n, width, height, inverse_rotation(o),
                            1.0f, 1.0f);
    face.roll = turn_roll(face.roll, o);
  }
}

void ResizeAnimalRecords(gx_animal_face_t* faces, int count, float scale) {
  // As for the human-action results: a factor that is not a positive number
  // changes nothing.
  if (!(scale > 0.0f) || !std::isfinite(scale)) return;
  for (int i = 0; faces != nullptr && i < count; ++i) {
    gx_animal_face_t& face = faces[i];
    int* edges[4] = {&face.rect.left, &face.rect.top, &face.rect.right, &face.rect.bottom};
    // Box edges are integers, so halves round away from zero: 15 at scale 0.5 gives 7.5 and is
    // stored as 8. Scaling back by 2 gives 16, so resizing is not exactly reversible for the box.
    // Key points stay in float and are not rounded.
    for (int* e : edges) *e = dz::saturate_f32_to_i32(std::round(static_cast<float>(*e) * scale));
    for (int k = 0; face.p_key_points != nullptr && k < face.key_points_count; ++k) {
      face.p_key_points[k].x *= scale;
      face.p_key_points[k].y *= scale;
    }
  }
}

}  // namespace

}  // namespace dovoradad

using namespace dovoradad;

// Nothing here throws; the guard keeps it so for every entry.
extern "C" {

void du_zadero_animal_face_copy(const gx_animal_face_t* src, int src_count, gx_animal_face_t* dst,
                                int dst_count) {
  RunExportGuarded("du_zadero_animal_face_copy", [&] {
    CopyAnimalRecords(src, src_count, dst, dst_count);
    // The value just satisfies the guard; the entry is void, so the caller receives no code.
    return 0;
  });
}

void du_zadero_animal_face_delete(gx_animal_face_t* faces, int count) {
  RunExportGuarded("du_zadero_animal_face_delete", [&] {
    free_animal_face_points(faces, count);
    return 0;
  });
}

void du_zadero_animal_face_mirror(int width, gx_animal_face_t* faces, int count) {
  RunExportGuarded("du_zadero_animal_face_mirror", [&] {
    for (int i = 0; faces != nullptr && i < count; ++i) MirrorAnimalRecord(width, faces[i]);
    return 0;
  });
}

void du_zadero_animal_face_rotate(int width, int height, gx_rotate_type orientation,
                                  gx_animal_face_t* faces, int count) {
  RunExportGuarded("du_zadero_animal_face_rotate", [&] {
    // An orientation outside 0 to 3 is not reported here; RotateAnimalRecords returns and leaves
    // the records unchanged.
    RotateAnimalRecords(width, height, rotation_value(&orientation), faces, count);
    return 0;
  });
}

void du_zadero_animal_face_resize(gx_animal_face_t* faces, int count, float scale) {
  if (!dovoradad::ScaleTaken("du_zadero_animal_face_resize", scale)) return;
  RunExportGuarded("du_zadero_animal_face_resize", [&] {
    ResizeAnimalRecords(faces, count, scale);
    return 0;
  });
}

}  // extern "C"
