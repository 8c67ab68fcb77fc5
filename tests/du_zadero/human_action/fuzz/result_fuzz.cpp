// Bytes -> a result whose arrays match their counts (the records' contract)
// but whose values, counts, sizes and flags are arbitrary -> copy, mirror,
// rotate, resize, expressions, dump and delete.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <vector>

#include "du_zadero_human_action.h"
#include "human_action/result_dump.h"
#include "utils/log.h"

namespace {

// Turns the fuzz input into values from front to back and never fails: once the bytes run out,
// each further one reads as 0, so filling always ends.
class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  // Yields 0 to max, so max must not be negative. Only one byte is drawn, so nothing above 255
  // comes out even for a larger max.
  int Small(int max) { return Byte() % (max + 1); }
  bool Coin() { return Byte() & 1; }
  float Float() {
    float v = 0;
    uint8_t b[4] = {Byte(), Byte(), Byte(), Byte()};
    std::memcpy(&v, b, 4);
    return v;
  }
  int Int() { return static_cast<int>(static_cast<uint32_t>(Byte()) << 24 | Byte() << 16 | Byte() << 8 | Byte()); }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

// Owns the memory behind the hand-built result. Growing blocks_ moves the inner vectors but not
// their heap buffers, so pointers handed out earlier stay valid until the Pool is destroyed.
class Pool {
 public:
  template <typename T>
  T* Array(Reader& in, int n) {
    if (n <= 0) return nullptr;
    // The elements are raw input bytes, so a T with pointer members holds junk addresses until the
    // caller overwrites them.
    std::vector<uint8_t> block(sizeof(T) * static_cast<size_t>(n));
    for (auto& b : block) b = in.Byte();
    blocks_.push_back(std::move(block));
    return reinterpret_cast<T*>(blocks_.back().data());
  }

 private:
  std::vector<std::vector<uint8_t>> blocks_;
};

// A count for an array of n elements: usually n, sometimes a negative or
// zero count beside a null array.
template <typename T>
T* Member(Reader& in, Pool& pool, int* count, int max) {
  const int n = in.Small(max);
  // One draw in eight gives a null array with a count of 0 to -5. Exhausted input also lands here,
  // with count 0.
  if (in.Small(7) == 0) {
    *count = -in.Small(5);
    return nullptr;
  }
  *count = n;
  return pool.Array<T>(in, n);
}

// Boxes stay within +-2^24: the shared box mirror works in 32 bits and is
// only asked for boxes inside a frame.
void SaneRect(gx_rect_t* r) {
  for (int* v : {&r->left, &r->top, &r->right, &r->bottom}) {
    *v = static_cast<int>(static_cast<int64_t>(*v) % (1 << 24));
  }
}

// Works on a face whose bytes came raw from the pool: only face106 is kept, and the rest starts at
// zero before optional arrays are hung on it.
void FillFace(Reader& in, Pool& pool, du_zadero_face_t* f) {
  // Sub-record pointers must be replaced before anything reads them.
  du_zadero_106_t block;
  std::memcpy(&block, f, sizeof(block));
  std::memset(f, 0, sizeof(*f));
  f->face106 = block;
  SaneRect(&f->face106.rect);
  f->p_extra_face_points = Member<gx_pointf_t>(in, pool, &f->extra_face_points_count, 140);
  int tongue = 0;
  f->p_tongue_points = Member<gx_pointf_t>(in, pool, &tongue, 9);
  f->tongue_points_count = tongue;
  if (f->p_tongue_points && in.Coin()) f->p_tongue_points_score = pool.Array<float>(in, tongue);
  f->p_eyeball_center = Member<gx_pointf_t>(in, pool, &f->eyeball_center_points_count, 3);
  f->p_eyeball_contour = Member<gx_pointf_t>(in, pool, &f->eyeball_contour_points_count, 40);
  if (in.Coin()) {
    f->p_face_mesh = pool.Array<du_zadero_face_mesh_t>(in, 1);
    // Normals and texture coordinates have no count of their own, so they share the vertex count
    // and stay null when there are no vertices.
    int n = 0;
    f->p_face_mesh->p_vertices = Member<gx_point3f_t>(in, pool, &n, 120);
    f->p_face_mesh->vertex_count = n;
    f->p_face_mesh->p_normals = n > 0 && in.Coin() ? pool.Array<gx_point3f_t>(in, n) : nullptr;
    f->p_face_mesh->p_texcoords = n > 0 && in.Coin() ? pool.Array<gx_pointf_t>(in, n) : nullptr;
  }
  if (in.Coin()) {
    f->p_face_ear = pool.Array<du_zadero_ear_t>(in, 1);
    f->p_face_ear->p_ear_points = Member<gx_pointf_t>(in, pool, &f->p_face_ear->ear_points_count, 6);
  }
  if (in.Coin()) f->p_gaze_direction = pool.Array<float>(in, 6);
  if (in.Coin()) f->p_gaze_score = pool.Array<float>(in, 2);
  if (in.Coin()) {
    // Half the blobs are exactly 212 bytes, the rest 0 to 220. Zero bytes give a null pointer, and
    // the length then follows it to 0.
    const int bytes = in.Coin() ? 212 : in.Small(220);
    f->p_avatar_help_info = pool.Array<uint8_t>(in, bytes);
    f->avatar_help_info_length = f->p_avatar_help_info ? bytes : 0;
    if (bytes == 212 && in.Coin()) {
      // Raw bytes would almost never spell 52.0f, so half of the 212-byte blobs get it written at
      // the front.
      const float n = 52.0f;
      std::memcpy(f->p_avatar_help_info, &n, 4);
    }
  }
  f->p_face_action_score = Member<float>(in, pool, &f->face_action_score_count, 7);
  if (in.Coin()) {
    f->p_forehead = pool.Array<du_zadero_forehead_t>(in, 1);
    f->p_forehead->p_forehead_points =
        Member<gx_pointf_t>(in, pool, &f->p_forehead->forehead_points_count, 6);
  }
  if (in.Coin()) f->p_pose = pool.Array<du_zadero_pose_t>(in, 1);
  f->face_action = in.Int();
}

// With n = 0 the result is null and the loop is skipped. The pointers are cleared first, so a coin
// that comes up false leaves null, not raw bytes.
gx_segment_entry_t* Entries(Reader& in, Pool& pool, int n) {
  gx_segment_entry_t* e = pool.Array<gx_segment_entry_t>(in, n);
  for (int i = 0; i < n; ++i) {
    e[i].p_segment = nullptr;
    e[i].p_extra_info = nullptr;
    e[i].extra_info_length = 0;
    if (in.Coin()) {
      gx_image_t* img = pool.Array<gx_image_t>(in, 1);
      const bool is_float = in.Coin();
      img->pixel_format = is_float ? GX_PIX_FMT_FLOAT : GX_PIX_FMT_GRAY8;
      img->width = in.Small(24) - (in.Small(15) == 0 ? 30 : 0);
      img->height = in.Small(24);
      const int row = (img->width > 0 ? img->width : 0) * (is_float ? 4 : 1);
      // Float rows start on float boundaries, as the mask producers make them.
      const int unit = is_float ? 4 : 1;
      // Padding is 0 to 8 units, and one time in ten two units are taken off, so a stride may fall
      // short of its row or below zero. A grey width of 5 without padding gives 5, or 3 after the
      // cut.
      img->stride = row + unit * in.Small(8) - (in.Small(9) == 0 ? 2 * unit : 0);
      const int bytes = img->stride > 0 ? img->stride * img->height : 0;
      img->data = in.Coin() ? pool.Array<uint8_t>(in, bytes) : nullptr;
      e[i].p_segment = img;
    }
    if (in.Coin()) e[i].p_extra_info = Member<uint8_t>(in, pool, &e[i].extra_info_length, 16);
  }
  return e;
}

}  // namespace

// Builds r from the input, then runs the library on a copy and on r itself. Return codes are
// ignored; what counts is that the run survives. Negative counts simply skip the fill loops.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader in(data, size);
  Pool pool;
  dovoradad::Logger::instance().set_threshold(in.Coin() ? 2 : 5);
  du_zadero_human_action_t r{};
  r.p_face = Member<du_zadero_face_t>(in, pool, &r.face_count, 8);
  for (int i = 0; i < r.face_count; ++i) FillFace(in, pool, &r.p_face[i]);
  r.p_hand = Member<gx_hand_record_t>(in, pool, &r.hand_count, 4);
  for (int i = 0; i < r.hand_count; ++i) {
    gx_hand_record_t& h = r.p_hand[i];
    SaneRect(&h.rect);
    h.p_key_points = Member<gx_pointf_t>(in, pool, &h.key_points_count, 21);
    h.p_skeleton_keypoints = Member<gx_pointf_t>(in, pool, &h.skeleton_keypoints_count, 21);
    h.p_skeleton_3d_keypoints = Member<gx_point3f_t>(in, pool, &h.skeleton_3d_keypoints_count, 21);
    h.p_aux_points = Member<gx_pointf_t>(in, pool, &h.aux_points_count, 4);
  }
  for (auto* feet : {&r.p_feet, &r.p_wrist}) {
    int* count = feet == &r.p_feet ? &r.feet_count : &r.wrist_count;
    *feet = Member<gx_foot_record_t>(in, pool, count, 3);
    for (int i = 0; i < *count; ++i) {
      SaneRect(&(*feet)[i].rect);
      (*feet)[i].p_key_points = Member<gx_pointf_t>(in, pool, &(*feet)[i].key_points_count, 11);
      (*feet)[i].p_pose = in.Coin() ? pool.Array<du_zadero_pose_t>(in, 1) : nullptr;
    }
  }
  if (in.Coin()) {
    gx_segment_set_t* s = pool.Array<gx_segment_set_t>(in, 1);
    // Zeroing removes raw bytes from the members that are not filled below.
    std::memset(s, 0, sizeof(*s));
    s->p_figure = in.Coin() ? Entries(in, pool, 1) : nullptr;
    s->p_sky = in.Coin() ? Entries(in, pool, 1) : nullptr;
    s->cloth_count = in.Small(3);
    s->p_cloth = Entries(in, pool, s->cloth_count);
    s->head_segment_count = in.Small(2);
    s->p_head_segment = Entries(in, pool, s->head_segment_count);
    r.p_segments = s;
  }
  r.p_extra = Member<uint8_t>(in, pool, &r.extra_length, 16);

  du_zadero_human_action_t copy{};
  du_zadero_human_action_copy(&r, &copy);
  // The second call meets a destination that the first has already filled.
  du_zadero_human_action_copy(&r, &copy);
  // Same bound as the boxes, with either sign, so sums of the two stay well inside 32 bits.
  const int width = in.Int() % (1 << 24), height = in.Int() % (1 << 24);
  du_zadero_human_action_mirror(width, &copy);
  du_zadero_human_action_rotate(in.Small(1) ? width : in.Small(300), height, in.Small(5) - 1,
                                in.Coin(), &copy);
  du_zadero_human_action_resize(in.Float(), &copy);
  unsigned char table[128];
  du_zadero_get_expression(&copy, in.Small(4), in.Coin(), table);
  dovoradad::dump_human_action(&copy);
  // r is changed in place but never deleted, because its arrays belong to the pool.
  du_zadero_human_action_mirror(in.Small(500), &r);
  du_zadero_human_action_delete(&copy);
  // Deleting twice checks that the first call left no stale pointers behind.
  du_zadero_human_action_delete(&copy);
  return 0;
}
