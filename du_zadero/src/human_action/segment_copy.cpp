// Deep copy and release of segment sets: entries, their mask images and
// their refine information.
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <utility>

#include "human_action/result_arrays.h"
#include "human_action/result_copy.h"
#include "utils/export_checks.h"
#include "utils/log.h"
#include "utils/segment_mask.h"

namespace dovoradad {

namespace {

void FreeImage(gx_image_t*& image) {
  if (image == nullptr) return;
  delete[] image->data;
  delete image;
  image = nullptr;
}

void FreeEntryMembers(gx_segment_entry_t& entry) {
  FreeImage(entry.p_segment);
  FreeArray(entry.p_extra_info);
  entry.extra_info_length = 0;
}

void FreeEntries(gx_segment_entry_t*& entries, int count) {
  if (entries == nullptr) return;
  for (int i = 0; i < count; ++i) FreeEntryMembers(entries[i]);
  FreeArray(entries);
}

// Copies a mask row by row at the source stride into a packed destination
// of the source's format. Sizes are 64-bit; negative sizes and strides too
// short for a row are refused (the destination image is released, false).
bool CopyImage(gx_image_t*& dst, const gx_image_t* src) {
  if (src == nullptr) {
    FreeImage(dst);
    return true;
  }
  // Masks are grey or float; any other value a caller stored is refused
  // before the record is read as its enum.
  const int format = EnumValue(src->pixel_format);
  const bool mask_format = format == GX_PIX_FMT_GRAY8 || format == GX_PIX_FMT_FLOAT;
  const int64_t row_bytes = static_cast<int64_t>(src->width) * MaskPixelBytes(format);
  const bool bad_size = !mask_format || src->width < 0 || src->height < 0 ||
                        row_bytes * src->height > kMaxFrameBytes;
  // Rows are read at the stride (0: packed): the mask at its stride is
  // within the frame limit too, or a huge stride would read far past any
  // mask.
  const int64_t stride = MaskRowStride(*src);
  const bool bad_rows = src->data != nullptr && src->height > 0 &&
                        (stride < row_bytes || PlanePastFrameLimit(stride, src->height));
  if (bad_size || bad_rows) {
    DZ_LOGE("segment image refused (masks are grey 0 or float 8, rows within the frame limit): "
            "format %d, width %d, height %d, stride %d",
            format, src->width, src->height, src->stride);
    FreeImage(dst);
    return false;
  }
  if (dst == nullptr) dst = new gx_image_t();
  const int64_t bytes = row_bytes * src->height;
  const bool same_shape = dst->width == src->width && dst->height == src->height &&
                          dst->pixel_format == src->pixel_format;
  if (!same_shape || (dst->data == nullptr && bytes > 0)) {
    delete[] dst->data;
    *dst = *src;
    dst->data = nullptr;
    dst->stride = static_cast<int>(row_bytes);
    if (src->width > 10000 || src->height > 10000) {
      DZ_LOGE("error new %d* %d image ", src->width, src->height);
    }
    if (bytes > 0) dst->data = new unsigned char[static_cast<size_t>(bytes)];
  }
  if (dst->data == nullptr) return true;
  if (src->data == nullptr) {
    std::memset(dst->data, 0, static_cast<size_t>(bytes));
    return true;
  }
  for (int y = 0; y < src->height; ++y) {
    std::memcpy(dst->data + row_bytes * y, src->data + stride * y, static_cast<size_t>(row_bytes));
  }
  return true;
}

bool CopyEntry(gx_segment_entry_t& dst, const gx_segment_entry_t& src) {
  dst.score = src.score;
  dst.min_thres = src.min_thres;
  dst.max_thres = src.max_thres;
  dst.offset = src.offset;
  dst.scale = src.scale;
  dst.rotate = src.rotate;
  dst.face_id = src.face_id;
  const bool copied = CopyImage(dst.p_segment, src.p_segment);
  CopyArray(dst.p_extra_info, dst.extra_info_length, src.p_extra_info, src.extra_info_length);
  return copied;
}

// An entry array of dst_count entries takes src_count source entries; a
// single entry is an array of one. False when an entry's mask was refused.
bool CopyEntries(gx_segment_entry_t*& dst, int& dst_count, const gx_segment_entry_t* src,
                 int src_count) {
  src_count = UsableCount(src, src_count);
  if (src_count == 0) {
    FreeEntries(dst, dst_count);
    dst_count = 0;
    return true;
  }
  if (dst == nullptr || dst_count != src_count) {
    FreeEntries(dst, dst_count);
    dst_count = 0;
    dst = new gx_segment_entry_t[static_cast<size_t>(src_count)]();
  }
  dst_count = src_count;
  bool copied = true;
  for (int i = 0; i < src_count; ++i) copied = CopyEntry(dst[i], src[i]) && copied;
  return copied;
}

bool CopySingle(gx_segment_entry_t*& dst, const gx_segment_entry_t* src) {
  int count = dst != nullptr ? 1 : 0;
  return CopyEntries(dst, count, src, 1);
}

}  // namespace

void free_segment_set(gx_segment_set_t** set) {
  if (set == nullptr || *set == nullptr) return;
  gx_segment_set_t* s = *set;
  for (gx_segment_entry_t** single :
       {&s->p_figure, &s->p_hair, &s->p_multi, &s->p_sky, &s->p_skin, &s->p_depth}) {
    FreeEntries(*single, 1);
  }
  FreeEntries(s->p_mouth_parse, s->mouth_parse_count);
  FreeEntries(s->p_head_segment, s->head_segment_count);
  FreeEntries(s->p_face_occlusion, s->face_occlusion_count);
  FreeEntries(s->p_trouser_leg, s->trouser_leg_count);
  FreeEntries(s->p_cloth, s->cloth_count);
  delete s;
  *set = nullptr;
}

int copy_segment_set(gx_segment_set_t** dst, const gx_segment_set_t* src) {
  if (src == nullptr) {
    free_segment_set(dst);
    return 0;
  }
  if (*dst == nullptr) *dst = new gx_segment_set_t();
  gx_segment_set_t& d = **dst;
  bool copied = true;
  for (auto single : {std::make_pair(&d.p_figure, src->p_figure),
                      std::make_pair(&d.p_hair, src->p_hair),
                      std::make_pair(&d.p_multi, src->p_multi),
                      std::make_pair(&d.p_sky, src->p_sky),
                      std::make_pair(&d.p_skin, src->p_skin),
                      std::make_pair(&d.p_depth, src->p_depth)}) {
    copied = CopySingle(*single.first, single.second) && copied;
  }
  copied = CopyEntries(d.p_mouth_parse, d.mouth_parse_count, src->p_mouth_parse,
                       src->mouth_parse_count) && copied;
  copied = CopyEntries(d.p_head_segment, d.head_segment_count, src->p_head_segment,
                       src->head_segment_count) && copied;
  copied = CopyEntries(d.p_face_occlusion, d.face_occlusion_count, src->p_face_occlusion,
                       src->face_occlusion_count) && copied;
  copied = CopyEntries(d.p_trouser_leg, d.trouser_leg_count, src->p_trouser_leg,
                       src->trouser_leg_count) && copied;
  copied = CopyEntries(d.p_cloth, d.cloth_count, src->p_cloth, src->cloth_count) && copied;
  return copied ? 0 : -1;
}

}  // namespace dovoradad
