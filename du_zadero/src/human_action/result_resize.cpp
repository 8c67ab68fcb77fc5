// Scaling of a result in place.
#include <cmath>
#include <initializer_list>

#include "dz/saturate.h"
#include "human_action/mesh_reference_fit.h"
#include "human_action/restore_points.h"
#include "human_action/result_walk.h"
#include "utils/export_checks.h"

namespace dovoradad {

namespace {

// Factors within 0.0001 of 1 count as no scaling, which spares the integer boxes a needless
// rounding. NaN fails both comparisons and is therefore left to IsUsableFactor to refuse.
bool IsIdentity(float sx, float sy) {
  return std::fabs(sx - 1.0f) < 0.0001f && std::fabs(sy - 1.0f) < 0.0001f;
}

// std::round takes halves away from zero: 101 at 0.5 gives 50.5 and becomes 51, and -101 becomes
// -51. A large product goes through the saturating conversion because a plain cast out of int
// range is undefined.
int ScaleCoordinate(int v, float s) {
  return dz::saturate_f32_to_i32(std::round(static_cast<float>(v) * s));
}

void ScaleRect(gx_rect_t& r, float sx, float sy) {
  r.left = ScaleCoordinate(r.left, sx);
  r.top = ScaleCoordinate(r.top, sy);
  r.right = ScaleCoordinate(r.right, sx);
  r.bottom = ScaleCoordinate(r.bottom, sy);
}

void ScalePoints(gx_pointf_t* points, int count, float sx, float sy) {
  for (int i = 0; points != nullptr && i < count; ++i) {
    points[i].x *= sx;
    points[i].y *= sy;
  }
}

// A dense face mesh has more vertices than this; smaller meshes keep their
// matrices.
constexpr int kDenseMeshVertices = 2085;

void ScaleFace(du_zadero_face_t* face, float sx, float sy) {
  du_zadero_106_t& f = face->face106;
  ScaleRect(f.rect, sx, sy);
  ScalePoints(f.points_array, 106, sx, sy);
  // A single length has no separate y part, so it follows the horizontal factor.
  f.eye_dist *= sx;
  ScalePoints(face->p_extra_face_points, face->extra_face_points_count, sx, sy);
  ScalePoints(face->p_eyeball_center, face->eyeball_center_points_count, sx, sy);
  ScalePoints(face->p_eyeball_contour, face->eyeball_contour_points_count, sx, sy);
  if (face->p_face_ear != nullptr) {
    ScalePoints(face->p_face_ear->p_ear_points, face->p_face_ear->ear_points_count, sx, sy);
  }
  ScalePoints(face->p_tongue_points, face->tongue_points_count, sx, sy);
  if (face->p_forehead != nullptr) {
    ScalePoints(face->p_forehead->p_forehead_points, face->p_forehead->forehead_points_count, sx,
                sy);
  }
  if (du_zadero_face_mesh_t* mesh = face->p_face_mesh) {
    for (int i = 0; mesh->p_vertices != nullptr && i < mesh->vertex_count; ++i) {
      mesh->p_vertices[i].x *= sx;
      mesh->p_vertices[i].y *= sy;
      // Depth has no factor of its own and is scaled like x.
      mesh->p_vertices[i].z *= sx;
    }
    // The pose is fitted after the loop so that it sees the scaled vertices. A mesh of 2085
    // vertices keeps its matrices, one of 2086 is fitted again.
    if (mesh->p_vertices != nullptr && mesh->vertex_count > kDenseMeshVertices) {
      fit_mesh_reference_pose(mesh);
    }
  }
  // Image to patch: the columns that multiply x and y take 1 / sx and 1 / sy.
  for (int k : {0, 3}) face->landmark_transform[k] /= sx;
  // Dividing cancels the scaling of the points, so the patch position stays the same: a
  // coefficient of 0.5 at x 100 gives 50, and after a scale of 2 it is 0.25 at x 200, again 50.
  // Entries that multiply neither x nor y stay.
  for (int k : {1, 4}) face->landmark_transform[k] /= sy;
}

// Factors that would make coordinates infinite, NaN or flipped are refused.
bool IsUsableFactor(float s) { return std::isfinite(s) && s > 0.0f; }

}  // namespace

void scale_faces(du_zadero_face_t* faces, int count, float sx, float sy) {
  // A zero, negative, infinite or NaN factor leaves the faces as they were, with no report to the
  // caller.
  if (IsIdentity(sx, sy) || !IsUsableFactor(sx) || !IsUsableFactor(sy)) return;
  ForEach(faces, count, [&](du_zadero_face_t* f) { ScaleFace(f, sx, sy); });
}

void scale_hands(gx_hand_record_t* hands, int count, float sx, float sy) {
  if (IsIdentity(sx, sy) || !IsUsableFactor(sx) || !IsUsableFactor(sy)) return;
  ForEach(hands, count, [&](gx_hand_record_t* h) {
    ScaleRect(h->rect, sx, sy);
    ScalePoints(h->p_key_points, h->key_points_count, sx, sy);
    ScalePoints(h->p_skeleton_keypoints, h->skeleton_keypoints_count, sx, sy);
    ScalePoints(h->p_aux_points, h->aux_points_count, sx, sy);
  });
}

void scale_feet(gx_foot_record_t* feet, int count, float sx, float sy) {
  if (IsIdentity(sx, sy) || !IsUsableFactor(sx) || !IsUsableFactor(sy)) return;
  ForEach(feet, count, [&](gx_foot_record_t* f) {
    ScaleRect(f->rect, sx, sy);
    ScalePoints(f->p_key_points, f->key_points_count, sx, sy);
  });
}

void scale_wrists(gx_wrist_record_t* wrists, int count, float sx, float sy) {
  // The wrist record passes as a foot record without a cast, so one body serves both.
  scale_feet(wrists, count, sx, sy);
}

}  // namespace dovoradad

void du_zadero_human_action_resize(float factor, du_zadero_human_action_t* result) {
  using namespace dovoradad;
  // A void entry: the log line is all the caller learns of a refused factor.
  if (result == nullptr || !ScaleTaken("du_zadero_human_action_resize", factor) ||
      IsIdentity(factor, factor))
    return;
  scale_faces(result->p_face, result->face_count, factor, factor);
  scale_hands(result->p_hand, result->hand_count, factor, factor);
  scale_feet(result->p_feet, result->feet_count, factor, factor);
  scale_wrists(result->p_wrist, result->wrist_count, factor, factor);
  ForEachSegmentEntry(result->p_segments, [&](gx_segment_entry_t* e) {
    // A mask pixel p lies at offset + scale * p in the frame, so both parts take the factor. With
    // offset 100 and scale 2, pixel 10 is at 120; at factor 0.5 it is 50 + 1 * 10 = 60. The mask's
    // own pixels need no resampling.
    e->offset.x *= factor;
    e->offset.y *= factor;
    e->scale.x *= factor;
    e->scale.y *= factor;
  });
}
