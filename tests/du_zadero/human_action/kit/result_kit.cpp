#include "result_kit.h"

#include <cmath>
#include <cstring>
#include <sstream>

namespace dztest {

ResultGenerator::ResultGenerator(uint32_t seed, ResultOptions options)
    : rng_(seed), options_(options) {
  stores_.emplace_back(new ResultStore());
  store_ = stores_.back().get();
}

// Sixteenths: mirrors and quarter turns of such values are exact, so a
// transform and its inverse restore them bit for bit.
float ResultGenerator::Coord(float limit) {
  return std::floor(std::uniform_real_distribution<float>(0.0f, limit)(rng_) * 16.0f) / 16.0f;
}

bool ResultGenerator::Coin() { return std::uniform_int_distribution<int>(0, 1)(rng_) == 1; }

int ResultGenerator::Count(int max) {
  return max <= 0 ? 0 : std::uniform_int_distribution<int>(0, max)(rng_);
}

gx_pointf_t* ResultGenerator::Points(int n) {
  gx_pointf_t* p = store_->Array<gx_pointf_t>(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    p[i] = gx_pointf_t{Coord(static_cast<float>(options_.frame_width)),
                       Coord(static_cast<float>(options_.frame_height))};
  }
  return p;
}

gx_image_t* ResultGenerator::MakeMask(int width, int height, int pixel_format, int row_padding) {
  const int bpp = pixel_format == GX_PIX_FMT_FLOAT ? 4 : 1;
  gx_image_t* image = store_->One<gx_image_t>();
  image->width = width;
  image->height = height;
  image->pixel_format = static_cast<gx_pixel_format>(pixel_format);
  image->stride = width * bpp + row_padding;
  image->time_stamp = 12.5;
  image->data = store_->Array<unsigned char>(static_cast<size_t>(image->stride) * height);
  for (int y = 0; y < height; ++y) {
    unsigned char* row = image->data + static_cast<size_t>(y) * image->stride;
    for (int x = 0; x < width; ++x) {
      if (bpp == 1) {
        row[x] = static_cast<unsigned char>(rng_() & 0xff);
      } else {
        const float v = Coord(1.0f);
        std::memcpy(row + 4 * x, &v, 4);
      }
    }
    // Padding bytes that a copy must not carry over as pixels.
    std::memset(row + width * bpp, 0xAB, static_cast<size_t>(row_padding));
  }
  return image;
}

gx_segment_entry_t ResultGenerator::MakeSegmentEntry(int pixel_format) {
  gx_segment_entry_t e{};
  const int w = 4 + Count(36), h = 4 + Count(28);
  // Float rows stay 4-byte aligned; padding shorter than a row of pixels.
  const int padding = pixel_format == GX_PIX_FMT_FLOAT ? 4 * Count((w - 1) / 4) : Count(w - 1);
  e.p_segment = MakeMask(w, h, pixel_format, padding);
  e.score = Coord(1.0f);
  e.min_thres = Coord(0.5f);
  e.max_thres = 0.5f + Coord(0.5f);
  e.offset = gx_pointf_t{Coord(100.0f), Coord(100.0f)};
  e.scale = gx_pointf_t{1.0f + Coord(4.0f), 1.0f + Coord(4.0f)};
  e.rotate = Count(3);
  e.face_id = Count(10);
  if (Coin()) {
    e.extra_info_length = 1 + Count(64);
    e.p_extra_info = store_->Array<unsigned char>(static_cast<size_t>(e.extra_info_length));
    for (int i = 0; i < e.extra_info_length; ++i) e.p_extra_info[i] = static_cast<unsigned char>(rng_());
  }
  return e;
}

gx_segment_set_t* ResultGenerator::MakeSegments() {
  gx_segment_set_t* set = store_->One<gx_segment_set_t>();
  auto single = [&]() -> gx_segment_entry_t* {
    if (!Coin()) return nullptr;
    gx_segment_entry_t* e = store_->One<gx_segment_entry_t>();
    *e = MakeSegmentEntry(Coin() ? GX_PIX_FMT_GRAY8 : GX_PIX_FMT_FLOAT);
    return e;
  };
  auto array = [&](int* count) -> gx_segment_entry_t* {
    *count = Count(3);
    gx_segment_entry_t* e = store_->Array<gx_segment_entry_t>(static_cast<size_t>(*count));
    for (int i = 0; i < *count; ++i) e[i] = MakeSegmentEntry(Coin() ? GX_PIX_FMT_GRAY8 : GX_PIX_FMT_FLOAT);
    return e;
  };
  set->p_figure = single();
  set->p_hair = single();
  set->p_multi = single();
  set->p_sky = single();
  set->p_skin = single();
  set->p_depth = single();
  set->p_mouth_parse = array(&set->mouth_parse_count);
  set->p_head_segment = array(&set->head_segment_count);
  set->p_face_occlusion = array(&set->face_occlusion_count);
  set->p_trouser_leg = array(&set->trouser_leg_count);
  set->p_cloth = array(&set->cloth_count);
  return set;
}

du_zadero_face_mesh_t* ResultGenerator::MakeMesh(int vertices) {
  du_zadero_face_mesh_t* mesh = store_->One<du_zadero_face_mesh_t>();
  mesh->vertex_count = vertices;
  mesh->p_vertices = store_->Array<gx_point3f_t>(static_cast<size_t>(vertices));
  mesh->p_normals = store_->Array<gx_point3f_t>(static_cast<size_t>(vertices));
  if (Coin()) mesh->p_texcoords = store_->Array<gx_pointf_t>(static_cast<size_t>(vertices));
  for (int i = 0; i < vertices; ++i) {
    mesh->p_vertices[i] = gx_point3f_t{Coord(640.0f), Coord(480.0f), Coord(50.0f) - 25.0f};
    mesh->p_normals[i] = gx_point3f_t{Coord(1.0f), Coord(1.0f), Coord(1.0f)};
    if (mesh->p_texcoords != nullptr) mesh->p_texcoords[i] = gx_pointf_t{Coord(1.0f), Coord(1.0f)};
  }
  mesh->inverse_scale = 0.5f + Coord(1.0f);
  // Diagonally dominant, hence invertible.
  for (int i = 0; i < 16; ++i) {
    mesh->reference_matrix[i] = Coord(0.5f) + (i % 5 == 0 ? 4.0f : 0.0f);
    mesh->inverse_reference_matrix[i] = Coord(1.0f);
    mesh->matrix_2[i] = Coord(1.0f);
    mesh->matrix_3[i] = Coord(1.0f);
  }
  return mesh;
}

void ResultGenerator::FillFace(du_zadero_face_t* face, bool all, int mesh_vertices) {
  du_zadero_106_t& f = face->face106;
  const int left = static_cast<int>(Coord(300.0f)), top = static_cast<int>(Coord(200.0f));
  f.rect = gx_rect_t{left, top, left + 20 + Count(200), top + 20 + Count(200)};
  f.score = Coord(1.0f);
  for (int i = 0; i < 106; ++i) {
    f.points_array[i] = gx_pointf_t{Coord(640.0f), Coord(480.0f)};
    f.visibility_array[i] = Coord(1.0f);
  }
  f.yaw = Coord(60.0f) - 30.0f;
  f.pitch = Coord(60.0f) - 30.0f;
  f.roll = Coord(360.0f) - 180.0f;
  f.eye_dist = 10.0f + Coord(100.0f);
  f.ID = Count(1000);
  if (all || Coin()) {
    face->extra_face_points_count = 134;
    face->p_extra_face_points = Points(134);
  }
  if (all || Coin()) {
    face->tongue_points_count = 7 + Count(3);
    face->p_tongue_points = Points(face->tongue_points_count);
    if (all || Coin()) {
      face->p_tongue_points_score = store_->Array<float>(static_cast<size_t>(face->tongue_points_count));
      for (int i = 0; i < face->tongue_points_count; ++i) face->p_tongue_points_score[i] = Coord(1.0f);
    }
  }
  if (all || Coin()) face->p_face_mesh = MakeMesh(mesh_vertices > 0 ? mesh_vertices : (Coin() ? 106 : 2422));
  if (all || Coin()) {
    face->eyeball_center_points_count = 2;
    face->p_eyeball_center = Points(2);
  }
  if (all || Coin()) {
    face->eyeball_contour_points_count = 38;
    face->p_eyeball_contour = Points(38);
  }
  face->left_eyeball_score = Coord(1.0f);
  face->right_eyeball_score = Coord(1.0f);
  if (all || Coin()) {
    du_zadero_ear_t* ear = store_->One<du_zadero_ear_t>();
    ear->ear_points_count = 2 * (1 + Count(4));
    ear->p_ear_points = Points(ear->ear_points_count);
    ear->left_ear_score = Coord(1.0f);
    ear->right_ear_score = Coord(1.0f);
    face->p_face_ear = ear;
  }
  if (all || Coin()) {
    face->p_gaze_direction = store_->Array<float>(6);
    for (int i = 0; i < 6; ++i) face->p_gaze_direction[i] = Coord(2.0f) - 1.0f;
  }
  if (all || Coin()) {
    face->p_gaze_score = store_->Array<float>(2);
    face->p_gaze_score[0] = Coord(1.0f);
    face->p_gaze_score[1] = Coord(1.0f);
  }
  face->face_action = rng_() & 0xfe;
  if (all || Coin()) {
    const bool valid = all || Count(3) > 0;
    face->avatar_help_info_length = valid ? 212 : 208;
    float* values = store_->Array<float>(53);
    values[0] = 52.0f;
    for (int i = 1; i < 53; ++i) values[i] = Coord(1.0f);
    face->p_avatar_help_info = reinterpret_cast<unsigned char*>(values);
  }
  face->association_id = Count(5) - 1;
  if (all || Coin()) {
    face->face_action_score_count = 7;
    face->p_face_action_score = store_->Array<float>(7);
    for (int i = 0; i < 7; ++i) face->p_face_action_score[i] = Coord(1.0f);
  }
  if (all || Coin()) {
    du_zadero_forehead_t* forehead = store_->One<du_zadero_forehead_t>();
    forehead->forehead_points_count = 2 * (1 + Count(5));
    forehead->p_forehead_points = Points(forehead->forehead_points_count);
    face->p_forehead = forehead;
  }
  for (int i = 0; i < 4; ++i) face->reserved[i] = static_cast<int>(rng_());
  for (int i = 0; i < 9; ++i) face->landmark_transform[i] = Coord(2.0f);
  face->landmark_extra = static_cast<int>(rng_());
  if (all || Coin()) {
    face->p_pose = store_->One<du_zadero_pose_t>();
    for (float& m : face->p_pose->matrix) m = Coord(1.0f);
    face->p_pose->flags = Count(3);
  }
}

void ResultGenerator::FillHand(gx_hand_record_t* hand) {
  hand->id = Count(100);
  const int left = static_cast<int>(Coord(400.0f)), top = static_cast<int>(Coord(300.0f));
  hand->rect = gx_rect_t{left, top, left + 10 + Count(100), top + 10 + Count(100)};
  hand->key_points_count = Coin() ? 21 : 0;
  hand->p_key_points = Points(hand->key_points_count);
  hand->hand_action = (static_cast<uint64_t>(rng_()) << 32 | rng_()) & DU_ZADERO_MASK_HAND_GROUP;
  hand->score = Coord(1.0f);
  if (Coin()) {
    hand->skeleton_keypoints_count = 21;
    hand->p_skeleton_keypoints = Points(21);
  }
  if (Coin()) {
    hand->skeleton_3d_keypoints_count = 21;
    hand->p_skeleton_3d_keypoints = store_->Array<gx_point3f_t>(21);
    for (int i = 0; i < 21; ++i) {
      hand->p_skeleton_3d_keypoints[i] = gx_point3f_t{Coord(2.0f) - 1.0f, Coord(2.0f) - 1.0f, Coord(1.0f)};
    }
  }
  hand->has_dynamic_gesture = Coin();
  hand->dynamic_gesture = Count(5);
  hand->dynamic_gesture_score = Coord(1.0f);
  if (Coin()) {
    hand->aux_points_count = 1 + Count(8);
    hand->p_aux_points = Points(hand->aux_points_count);
  }
}

void ResultGenerator::FillFoot(gx_foot_record_t* foot, bool with_pose) {
  foot->id = Count(100);
  foot->score = Coord(1.0f);
  const int left = static_cast<int>(Coord(400.0f)), top = static_cast<int>(Coord(300.0f));
  foot->rect = gx_rect_t{left, top, left + 10 + Count(100), top + 10 + Count(100)};
  foot->key_points_count = 11;
  foot->p_key_points = Points(11);
  foot->left_right = Count(2);
  if (with_pose && Coin()) {
    foot->p_pose = store_->One<du_zadero_pose_t>();
    for (float& m : foot->p_pose->matrix) m = Coord(1.0f);
    foot->p_pose->flags = Count(3);
  }
}

du_zadero_human_action_t* ResultGenerator::Next() {
  du_zadero_human_action_t* r = store_->One<du_zadero_human_action_t>();
  r->face_count = Count(options_.max_faces);
  r->p_face = store_->Array<du_zadero_face_t>(static_cast<size_t>(r->face_count));
  for (int i = 0; i < r->face_count; ++i) FillFace(&r->p_face[i], false, 0);
  r->hand_count = Count(options_.max_hands);
  r->p_hand = store_->Array<gx_hand_record_t>(static_cast<size_t>(r->hand_count));
  for (int i = 0; i < r->hand_count; ++i) FillHand(&r->p_hand[i]);
  r->feet_count = Count(options_.max_feet);
  r->p_feet = store_->Array<gx_foot_record_t>(static_cast<size_t>(r->feet_count));
  for (int i = 0; i < r->feet_count; ++i) FillFoot(&r->p_feet[i], false);
  r->wrist_count = Count(options_.max_wrists);
  r->p_wrist = store_->Array<gx_wrist_record_t>(static_cast<size_t>(r->wrist_count));
  for (int i = 0; i < r->wrist_count; ++i) FillFoot(&r->p_wrist[i], true);
  if (options_.segments && Count(3) > 0) r->p_segments = MakeSegments();
  if (options_.unfilled_kinds) {
    r->head_count = Count(2);
    r->p_head = store_->Array<du_zadero_head_t>(static_cast<size_t>(r->head_count));
    for (int i = 0; i < r->head_count; ++i) {
      if (Coin()) {
        r->p_head[i].p_head_info = store_->One<du_zadero_head_info_t>();
        r->p_head[i].p_head_info->info[0] = static_cast<int>(rng_());
        r->p_head[i].p_head_info->extra_2 = static_cast<int>(rng_());
      }
      if (Coin()) r->p_head[i].p_head_mesh = MakeMesh(106);
    }
    r->body_count = Count(2);
    r->p_body = store_->Array<du_zadero_body_t>(static_cast<size_t>(r->body_count));
    for (int i = 0; i < r->body_count; ++i) {
      du_zadero_body_t& b = r->p_body[i];
      b.id = Count(9);
      b.key_points_count = 14;
      b.p_key_points = Points(14);
      b.p_key_points_score = store_->Array<float>(14);
      b.second_points_count = Coin() ? 4 : 0;
      b.p_second_points = Points(b.second_points_count);
      b.key_points_3d_count = 3;
      b.p_key_points_3d = store_->Array<gx_point3f_t>(3);
      b.p_key_points_3d_score = Coin() ? store_->Array<float>(3) : nullptr;
      b.reserved_int = Count(9);
      b.reserved_word = rng_();
    }
    r->nail_count = Count(2);
    r->p_nail = store_->Array<du_zadero_nail_t>(static_cast<size_t>(r->nail_count));
    for (int i = 0; i < r->nail_count; ++i) {
      du_zadero_nail_t& n = r->p_nail[i];
      n.id = Count(9);
      n.reserved_a = 1;
      n.rect = gx_rect_t{1, 2, 3, 4};
      n.key_points_count = 5;
      n.p_key_points = Points(5);
      if (Coin()) n.p_pose = store_->One<du_zadero_pose_t>();
    }
    if (Coin()) {
      r->extra_length = 1 + Count(31);
      r->p_extra = store_->Array<unsigned char>(static_cast<size_t>(r->extra_length));
      for (int i = 0; i < r->extra_length; ++i) r->p_extra[i] = static_cast<unsigned char>(rng_());
    }
  }
  return r;
}

namespace {

class Comparer {
 public:
  std::string diff;

  bool Fail(const std::string& what) {
    if (diff.empty()) diff = what;
    return false;
  }

  template <typename T>
  bool Array(const char* name, const T* a, int a_count, const T* b, int b_count) {
    if (a_count != b_count) return Fail(std::string(name) + ": counts differ");
    if ((a == nullptr || a_count <= 0) != (b == nullptr || b_count <= 0)) {
      return Fail(std::string(name) + ": present on one side only");
    }
    if (a == nullptr || a_count <= 0) return true;
    if (std::memcmp(a, b, sizeof(T) * static_cast<size_t>(a_count)) != 0) {
      return Fail(std::string(name) + ": contents differ");
    }
    return true;
  }

  template <typename T>
  bool Presence(const char* name, const T* a, const T* b) {
    if ((a == nullptr) != (b == nullptr)) return Fail(std::string(name) + ": present on one side only");
    return a != nullptr;
  }

  bool Bytes(const char* name, const void* a, const void* b, size_t n) {
    if (std::memcmp(a, b, n) != 0) return Fail(std::string(name) + " differs");
    return true;
  }

  void Mesh(const char* name, const du_zadero_face_mesh_t* a, const du_zadero_face_mesh_t* b) {
    if (!Presence(name, a, b)) return;
    const int n = a->vertex_count;
    if (n != b->vertex_count) {
      Fail(std::string(name) + " vertex count");
      return;
    }
    Array("mesh vertices", a->p_vertices, n, b->p_vertices, n);
    Array("mesh normals", a->p_normals, n, b->p_normals, n);
    Array("mesh texcoords", a->p_texcoords, a->p_texcoords ? n : 0, b->p_texcoords,
          b->p_texcoords ? n : 0);
    Bytes("mesh scale", &a->inverse_scale, &b->inverse_scale, sizeof(float));
    Bytes("mesh matrices", a->reference_matrix, b->reference_matrix, sizeof(float) * 64);
  }

  void Pose(const char* name, const du_zadero_pose_t* a, const du_zadero_pose_t* b) {
    if (Presence(name, a, b)) Bytes(name, a, b, sizeof(*a));
  }

  void Face(const du_zadero_face_t& a, const du_zadero_face_t& b) {
    Bytes("face106", &a.face106, &b.face106, sizeof(a.face106));
    Array("extra points", a.p_extra_face_points, a.extra_face_points_count, b.p_extra_face_points,
          b.extra_face_points_count);
    Array("tongue", a.p_tongue_points, a.tongue_points_count, b.p_tongue_points, b.tongue_points_count);
    Array("tongue scores", a.p_tongue_points_score, a.p_tongue_points_score ? a.tongue_points_count : 0,
          b.p_tongue_points_score, b.p_tongue_points_score ? b.tongue_points_count : 0);
    Mesh("face mesh", a.p_face_mesh, b.p_face_mesh);
    Array("eyeball centre", a.p_eyeball_center, a.eyeball_center_points_count, b.p_eyeball_center,
          b.eyeball_center_points_count);
    Array("eyeball contour", a.p_eyeball_contour, a.eyeball_contour_points_count,
          b.p_eyeball_contour, b.eyeball_contour_points_count);
    Bytes("eyeball scores", &a.left_eyeball_score, &b.left_eyeball_score, 2 * sizeof(float));
    if (Presence("ear", a.p_face_ear, b.p_face_ear)) {
      Array("ear points", a.p_face_ear->p_ear_points, a.p_face_ear->ear_points_count,
            b.p_face_ear->p_ear_points, b.p_face_ear->ear_points_count);
      Bytes("ear scores", &a.p_face_ear->left_ear_score, &b.p_face_ear->left_ear_score, 8);
    }
    if (Presence("gaze", a.p_gaze_direction, b.p_gaze_direction)) {
      Bytes("gaze", a.p_gaze_direction, b.p_gaze_direction, 6 * sizeof(float));
    }
    // The gaze score travels only with a gaze direction.
    const float* a_score = a.p_gaze_direction != nullptr ? a.p_gaze_score : nullptr;
    const float* b_score = b.p_gaze_direction != nullptr ? b.p_gaze_score : nullptr;
    if (Presence("gaze score", a_score, b_score)) Bytes("gaze score", a_score, b_score, 8);
    if (a.face_action != b.face_action) Fail("face_action");
    Array("avatar help", a.p_avatar_help_info, a.avatar_help_info_length, b.p_avatar_help_info,
          b.avatar_help_info_length);
    if (a.association_id != b.association_id) Fail("association_id");
    Array("action scores", a.p_face_action_score, a.face_action_score_count, b.p_face_action_score,
          b.face_action_score_count);
    if (Presence("forehead", a.p_forehead, b.p_forehead)) {
      Array("forehead points", a.p_forehead->p_forehead_points, a.p_forehead->forehead_points_count,
            b.p_forehead->p_forehead_points, b.p_forehead->forehead_points_count);
    }
    Bytes("reserved", a.reserved, b.reserved, sizeof(a.reserved));
    Bytes("landmark transform", a.landmark_transform, b.landmark_transform,
          sizeof(a.landmark_transform));
    if (a.landmark_extra != b.landmark_extra) Fail("landmark_extra");
    Pose("face pose", a.p_pose, b.p_pose);
  }

  void Image(const gx_image_t* a, const gx_image_t* b) {
    if (!Presence("mask", a, b)) return;
    if (a->width != b->width || a->height != b->height || a->pixel_format != b->pixel_format) {
      Fail("mask shape");
      return;
    }
    const size_t row = static_cast<size_t>(a->width) * (a->pixel_format == GX_PIX_FMT_FLOAT ? 4 : 1);
    if (!Presence("mask pixels", a->data, b->data)) return;
    for (int y = 0; y < a->height; ++y) {
      if (std::memcmp(a->data + static_cast<size_t>(y) * a->stride,
                      b->data + static_cast<size_t>(y) * b->stride, row) != 0) {
        Fail("mask row " + std::to_string(y));
        return;
      }
    }
  }

  void Entries(const char* name, const gx_segment_entry_t* a, int an, const gx_segment_entry_t* b,
               int bn) {
    const int ac = a ? an : 0, bc = b ? bn : 0;
    if (ac != bc) {
      Fail(std::string(name) + ": entry counts");
      return;
    }
    for (int i = 0; i < ac; ++i) {
      const gx_segment_entry_t &x = a[i], &y = b[i];
      if (x.score != y.score || x.min_thres != y.min_thres || x.max_thres != y.max_thres ||
          x.offset.x != y.offset.x || x.offset.y != y.offset.y || x.scale.x != y.scale.x ||
          x.scale.y != y.scale.y || x.rotate != y.rotate || x.face_id != y.face_id) {
        Fail(std::string(name) + ": entry fields");
      }
      Image(x.p_segment, y.p_segment);
      Array("extra info", x.p_extra_info, x.extra_info_length, y.p_extra_info, y.extra_info_length);
    }
  }

  void Segments(const gx_segment_set_t* a, const gx_segment_set_t* b) {
    if (!Presence("segments", a, b)) return;
    Entries("figure", a->p_figure, 1, b->p_figure, 1);
    Entries("hair", a->p_hair, 1, b->p_hair, 1);
    Entries("multi", a->p_multi, 1, b->p_multi, 1);
    Entries("sky", a->p_sky, 1, b->p_sky, 1);
    Entries("skin", a->p_skin, 1, b->p_skin, 1);
    Entries("depth", a->p_depth, 1, b->p_depth, 1);
    Entries("mouth", a->p_mouth_parse, a->mouth_parse_count, b->p_mouth_parse, b->mouth_parse_count);
    Entries("head", a->p_head_segment, a->head_segment_count, b->p_head_segment, b->head_segment_count);
    Entries("occlusion", a->p_face_occlusion, a->face_occlusion_count, b->p_face_occlusion,
            b->face_occlusion_count);
    Entries("trouser", a->p_trouser_leg, a->trouser_leg_count, b->p_trouser_leg, b->trouser_leg_count);
    Entries("cloth", a->p_cloth, a->cloth_count, b->p_cloth, b->cloth_count);
  }

  template <typename T, typename F>
  void Elements(const char* name, const T* a, int an, const T* b, int bn, F each) {
    const int ac = a ? an : 0, bc = b ? bn : 0;
    if (ac != bc) {
      Fail(std::string(name) + ": counts");
      return;
    }
    for (int i = 0; i < ac; ++i) each(a[i], b[i]);
  }
};

}  // namespace

std::string CompareResults(const du_zadero_human_action_t& a, const du_zadero_human_action_t& b) {
  Comparer c;
  c.Elements("faces", a.p_face, a.face_count, b.p_face, b.face_count,
             [&](const du_zadero_face_t& x, const du_zadero_face_t& y) { c.Face(x, y); });
  c.Elements("hands", a.p_hand, a.hand_count, b.p_hand, b.hand_count,
             [&](const gx_hand_record_t& x, const gx_hand_record_t& y) {
               if (x.id != y.id || x.left_right != y.left_right || x.hand_action != y.hand_action ||
                   x.score != y.score || x.has_dynamic_gesture != y.has_dynamic_gesture ||
                   x.dynamic_gesture != y.dynamic_gesture ||
                   x.dynamic_gesture_score != y.dynamic_gesture_score ||
                   std::memcmp(&x.rect, &y.rect, sizeof(x.rect)) != 0) {
                 c.Fail("hand fields");
               }
               c.Array("hand points", x.p_key_points, x.key_points_count, y.p_key_points, y.key_points_count);
               c.Array("skeleton", x.p_skeleton_keypoints, x.skeleton_keypoints_count,
                       y.p_skeleton_keypoints, y.skeleton_keypoints_count);
               c.Array("skeleton 3d", x.p_skeleton_3d_keypoints, x.skeleton_3d_keypoints_count,
                       y.p_skeleton_3d_keypoints, y.skeleton_3d_keypoints_count);
               c.Array("aux", x.p_aux_points, x.aux_points_count, y.p_aux_points, y.aux_points_count);
             });
  auto foot = [&](const gx_foot_record_t& x, const gx_foot_record_t& y) {
    if (x.id != y.id || x.score != y.score || x.left_right != y.left_right ||
        std::memcmp(&x.rect, &y.rect, sizeof(x.rect)) != 0) {
      c.Fail("foot or wrist fields");
    }
    c.Array("foot points", x.p_key_points, x.key_points_count, y.p_key_points, y.key_points_count);
    c.Pose("foot pose", x.p_pose, y.p_pose);
  };
  c.Elements("feet", a.p_feet, a.feet_count, b.p_feet, b.feet_count, foot);
  c.Elements("wrists", a.p_wrist, a.wrist_count, b.p_wrist, b.wrist_count, foot);
  c.Elements("heads", a.p_head, a.head_count, b.p_head, b.head_count,
             [&](const du_zadero_head_t& x, const du_zadero_head_t& y) {
               if (c.Presence("head info", x.p_head_info, y.p_head_info)) {
                 c.Bytes("head info", x.p_head_info, y.p_head_info, sizeof(du_zadero_head_info_t));
               }
               c.Mesh("head mesh", x.p_head_mesh, y.p_head_mesh);
             });
  c.Elements("bodies", a.p_body, a.body_count, b.p_body, b.body_count,
             [&](const du_zadero_body_t& x, const du_zadero_body_t& y) {
               if (x.id != y.id || x.reserved_int != y.reserved_int || x.reserved_word != y.reserved_word) {
                 c.Fail("body fields");
               }
               c.Array("body points", x.p_key_points, x.key_points_count, y.p_key_points, y.key_points_count);
               c.Array("body scores", x.p_key_points_score, x.p_key_points_score ? x.key_points_count : 0,
                       y.p_key_points_score, y.p_key_points_score ? y.key_points_count : 0);
               c.Array("second points", x.p_second_points, x.second_points_count, y.p_second_points,
                       y.second_points_count);
               c.Array("3d points", x.p_key_points_3d, x.key_points_3d_count, y.p_key_points_3d,
                       y.key_points_3d_count);
               c.Array("3d scores", x.p_key_points_3d_score,
                       x.p_key_points_3d_score ? x.key_points_3d_count : 0, y.p_key_points_3d_score,
                       y.p_key_points_3d_score ? y.key_points_3d_count : 0);
             });
  c.Elements("nails", a.p_nail, a.nail_count, b.p_nail, b.nail_count,
             [&](const du_zadero_nail_t& x, const du_zadero_nail_t& y) {
               if (x.id != y.id || x.reserved_a != y.reserved_a || x.reserved_b != y.reserved_b ||
                   std::memcmp(&x.rect, &y.rect, sizeof(x.rect)) != 0) {
                 c.Fail("nail fields");
               }
               c.Array("nail points", x.p_key_points, x.key_points_count, y.p_key_points, y.key_points_count);
               c.Pose("nail pose", x.p_pose, y.p_pose);
             });
  c.Segments(a.p_segments, b.p_segments);
  c.Array("extra buffer", a.p_extra, a.extra_length, b.p_extra, b.extra_length);
  return c.diff;
}

}  // namespace dztest
