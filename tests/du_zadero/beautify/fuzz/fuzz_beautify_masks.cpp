// Bytes -> two detection results with segment entries, mouth entries and
// faces (sizes, strides, placements, thresholds, rotations and points taken
// from the input) -> UpdateSegmentMasks and UpdateMask on a GL context.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "beautify/mask/mask_render.h"
#include "gl/eagl_context.h"

namespace {

class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  template <typename T>
  T take() {
    T value{};
    if (at_ + sizeof(T) <= size_) std::memcpy(&value, data_ + at_, sizeof(T));
    at_ += sizeof(T);
    return value;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

struct Segment {
  std::vector<uint8_t> pixels;
  gx_image_t image{};
  gx_segment_entry_t entry{};
  void fill(Reader& in) {
    image.width = in.take<uint8_t>() % 40 - 2;
    image.height = in.take<uint8_t>() % 40 - 2;
    image.stride = image.width + in.take<int8_t>() % 4;
    const int rows = image.height > 0 ? image.height : 0;
    // A stride of 0 means rows of width bytes, as the mask reader takes it.
    const int stride = image.stride > 0 ? image.stride : (image.stride == 0 && image.width > 0 ? image.width : 0);
    pixels.assign(static_cast<size_t>(rows) * stride + 1, in.take<uint8_t>());
    image.data = in.take<uint8_t>() % 8 ? pixels.data() : nullptr;
    entry.p_segment = in.take<uint8_t>() % 8 ? &image : nullptr;
    entry.min_thres = in.take<float>();
    entry.max_thres = in.take<float>();
    entry.offset = {in.take<float>(), in.take<float>()};
    entry.scale = {in.take<float>(), in.take<float>()};
    entry.rotate = in.take<int8_t>();
    entry.face_id = in.take<int8_t>();
  }
};

struct Result {
  Segment segments[10];
  // Mouth entries are one array (the set's pointer and count walk it), so
  // they are copied out of segments 6..9 rather than pointed into them.
  gx_segment_entry_t mouths[4]{};
  std::vector<du_zadero_face_t> faces;
  gx_segment_set_t set{};
  du_zadero_human_action_t result{};
  void fill(Reader& in) {
    for (Segment& s : segments) s.fill(in);
    faces.resize(in.take<uint8_t>() % 3);
    for (du_zadero_face_t& face : faces) {
      for (gx_pointf_t& p : face.face106.points_array) p = {in.take<uint8_t>() * 0.2f, in.take<uint8_t>() * 0.2f};
      face.face106.score = in.take<uint8_t>();
      face.face106.ID = in.take<int8_t>();
    }
    set.p_figure = &segments[0].entry;
    set.p_sky = &segments[1].entry;
    set.p_skin = &segments[2].entry;
    set.p_hair = &segments[3].entry;
    set.p_head_segment = &segments[4].entry;
    set.head_segment_count = 1;
    set.p_cloth = &segments[5].entry;
    set.cloth_count = 1;
    for (int i = 0; i < 4; ++i) mouths[i] = segments[6 + i].entry;
    set.p_mouth_parse = mouths;
    set.mouth_parse_count = in.take<uint8_t>() % 5;
    result.p_face = faces.data();
    result.face_count = static_cast<int>(faces.size());
    result.p_segments = &set;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static dovoradad::EaglContext context(3);
  static const bool current = context.valid() && context.makeCurrent();
  if (!current) return 0;
  Reader in(data, size);
  Result before, after;
  before.fill(in);
  after.fill(in);
  const int width = in.take<uint8_t>() % 70, height = in.take<uint8_t>() % 70;
  const int rotation = in.take<int8_t>() % 5;
  dovoradad::beautify::MaskRender masks;
  masks.UpdateSegmentMasks(&before.result, width, height, rotation);
  try {
    // Triangulation failures leave UpdateMask as exceptions by design; the
    // exported boundary turns them into -4.
    masks.UpdateMask(&before.result, &after.result, width, height, rotation, nullptr, nullptr);
  } catch (const std::exception&) {
  }
  masks.ClearMaskUpdated();
  masks.UpdateMasksWithInstance(&before.result, &after.result, nullptr, width, height, rotation);
  return 0;
}
