/*
 * Writes a detection result to the log as text: faces first, then hands, then the segment entries.
 * The two public functions ask the logger whether the level is written and return at once if it is
 * not, so a disabled dump walks no arrays. Both then use one helper for segment entries, which
 * treats a single entry as an array of one. Absent faces, hands or segments are reported in a line
 * of their own, and nothing in the result is changed.
 */
#include "human_action/result_dump.h"

#include "utils/log.h"

namespace dovoradad {

namespace {

#define DUMP(...) DZ_LOG(::dovoradad::LOG_LEVEL_HUMAN_ACTION_INFO, __VA_ARGS__)

// A message is written when the threshold is at or below its level, so a threshold of 2 lets this
// dump through and 3 stops it.
bool DumpWritten() { return Logger::instance().threshold() <= LOG_LEVEL_HUMAN_ACTION_INFO; }

void DumpSegments(const char* name, const gx_segment_entry_t* entries, int count) {
  // A null array prints nothing at all, while a valid pointer with a count of 0 still prints the
  // heading line.
  if (entries == nullptr || count < 0) return;
  DUMP("%s segment info", name);
  for (int i = 0; i < count; ++i) {
    const gx_segment_entry_t& e = entries[i];
    DUMP("score: %f, min_thres: %f, max_thres: %f, offset: [%f, %f], scale: [%f, %f], rotate: %d, "
         "face_id: %d, extra_info_length: %d",
         e.score, e.min_thres, e.max_thres, e.offset.x, e.offset.y, e.scale.x, e.scale.y, e.rotate,
         e.face_id, e.extra_info_length);
    // The mask is optional, and its geometry alone is logged; no pixel is read.
    if (const gx_image_t* image = e.p_segment) {
      DUMP("seg pixel_format: %d, width: %d, height: %d, stride: %d",
           static_cast<int>(image->pixel_format), image->width, image->height, image->stride);
    }
  }
}

void DumpFace(const du_zadero_face_t& face) {
  const du_zadero_106_t& f = face.face106;
  DUMP("%d face rect: [%d, %d, %d, %d], face score: %f, roll: %f, pitch: %f, yaw: %f, eye_dist: "
       "%f\n",
       f.ID, f.rect.left, f.rect.top, f.rect.right, f.rect.bottom, f.score, f.roll, f.pitch, f.yaw,
       f.eye_dist);
  if (face.p_face_ear != nullptr) {
    DUMP("score left ear: %f, right ear: %f", face.p_face_ear->left_ear_score,
         face.p_face_ear->right_ear_score);
  }
  if (face.p_tongue_points != nullptr) DUMP("p_tongue_points: %d", face.tongue_points_count);
  if (face.p_face_mesh != nullptr) DUMP("face mesh count: %d", face.p_face_mesh->vertex_count);
  // The gaze scores are a separate array that may be absent.
  if (face.p_gaze_direction != nullptr && face.p_gaze_score != nullptr) {
    // Reads two scores, so a non-null array must hold at least two floats.
    DUMP("score gaze direction: %f, %f", face.p_gaze_score[0], face.p_gaze_score[1]);
  }
  if (face.p_forehead != nullptr) DUMP("forehead_points_count: %d", face.p_forehead->forehead_points_count);
  DUMP("face_action: %d", static_cast<int>(face.face_action));
}

}  // namespace

void dump_segment_images(const char* name, const gx_segment_entry_t* entries, int count) {
  if (DumpWritten()) DumpSegments(name, entries, count);
}

void dump_human_action(const du_zadero_human_action_t* result) {
  if (!DumpWritten()) return;
  if (result == nullptr) {
    DUMP("the p_human is nullptr");
    return;
  }
  // A missing or empty face list does not end the dump; hands and segments still follow. A
  // negative count is reported the same way as 0.
  if (result->p_face == nullptr || result->face_count <= 0) {
    DUMP("p_face is null or face_count is 0");
  } else {
    DUMP("total face count: %d", result->face_count);
    for (int i = 0; i < result->face_count; ++i) DumpFace(result->p_face[i]);
  }
  if (result->p_hand == nullptr || result->hand_count <= 0) {
    DUMP("p_hand is null or hand_count is 0");
  } else {
    DUMP("total hand count: %d", result->hand_count);
    for (int i = 0; i < result->hand_count; ++i) {
      const gx_hand_record_t& h = result->p_hand[i];
      DUMP("%d hand rect: [%d, %d, %d, %d], score: %f, left_right: %d, hand_action", i, h.rect.left,
           h.rect.top, h.rect.right, h.rect.bottom, h.score, h.left_right);
      DUMP("hand dynamic gesture has_dynamic_gesture: %d, dynmic gesture: %d, score: %f",
           h.has_dynamic_gesture, h.dynamic_gesture, h.dynamic_gesture_score);
    }
  }
  const gx_segment_set_t* s = result->p_segments;
  if (s == nullptr) {
    DUMP("no segment result");
    return;
  }
  // The six single entries carry no count, so 1 is passed and the helper's null test drops the
  // absent ones. The arrays below pass their stored counts.
  DumpSegments("figure", s->p_figure, 1);
  DumpSegments("hair", s->p_hair, 1);
  DumpSegments("multi", s->p_multi, 1);
  DumpSegments("sky", s->p_sky, 1);
  DumpSegments("skin", s->p_skin, 1);
  DumpSegments("depth", s->p_depth, 1);
  DumpSegments("mouth parse", s->p_mouth_parse, s->mouth_parse_count);
  DumpSegments("head", s->p_head_segment, s->head_segment_count);
  DumpSegments("face occlusion", s->p_face_occlusion, s->face_occlusion_count);
  DumpSegments("trouser leg", s->p_trouser_leg, s->trouser_leg_count);
  DumpSegments("cloth", s->p_cloth, s->cloth_count);
}

}  // namespace dovoradad
