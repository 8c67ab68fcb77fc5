// Mouth parse: the mouth-mask aligner per face, its float map warped from
// patch space into the grey image (optionally turned upright) as bytes.
#include "human_action/segment/GXMouthParse.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>

#include "WarpPespective.h"
#include "cv_common_face_alignment.h"
#include "dz/saturate.h"
#include "utils/log.h"

namespace {

constexpr int kMouthReserve = 10;

// Row-major 3 x 3 product a * b.
void MouthMatMul(const float* a, const float* b, float* out) {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      out[3 * r + c] = (a[3 * r] * b[c] + a[3 * r + 1] * b[3 + c]) + a[3 * r + 2] * b[6 + c];
}

gx_segment_entry_t MouthEmptyEntry(int rotate, int face_id) {
  gx_segment_entry_t e{};
  e.rotate = rotate;
  e.face_id = face_id;
  return e;
}

}  // namespace

namespace {
std::atomic<const GXMouthMaskCalls*> g_mouth_mask_calls{nullptr};
}  // namespace

const GXMouthMaskCalls& GXDefaultMouthMaskCalls() {
  static const GXMouthMaskCalls calls = {
      cv_common_alignment_landmark_create_mouth_mask, cv_common_alignment_mouth_mask_detect,
      cv_common_alignment_mouth_mask_get_occ_threshold,
      cv_common_alignment_mouth_mask_release_result, cv_common_alignment_mouth_mask_destroy};
  const GXMouthMaskCalls* installed = g_mouth_mask_calls.load();
  return installed != nullptr ? *installed : calls;
}

const GXMouthMaskCalls* GXSetDefaultMouthMaskCalls(const GXMouthMaskCalls* calls) {
  return g_mouth_mask_calls.exchange(calls);
}

GXMouthParse::GXMouthParse(const GXMouthMaskCalls& calls) : m_calls(calls) {
  m_entries.reserve(kMouthReserve);
  m_mask_images.reserve(kMouthReserve);
  m_mask_bytes.reserve(kMouthReserve);
}

GXMouthParse::~GXMouthParse() { ReleaseHandle(); }

int GXMouthParse::Create(cv_common_model_t package) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_created) ReleaseLocked();
  vizov::AlignmentLandmarkBase* aligner = nullptr;
  const int code = m_calls.create(package, &aligner);
  if (code != 0) {
    DZ_LOGE("create mouth mask handle failed: %d\n", code);
    aligner = nullptr;
  }
  m_aligner = aligner;
  // Also after a failed creation: every face then fails in the aligner.
  m_created = true;
  return code;
}

int GXMouthParse::ReleaseHandle() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return ReleaseLocked();
}

int GXMouthParse::ReleaseLocked() {
  if (!m_created) return -31;
  m_created = false;
  if (m_aligner != nullptr) m_calls.destroy(m_aligner);
  m_aligner = nullptr;
  detectCounter = 0;
  return 0;
}

int GXMouthParse::Detect(const cv_image_t* grey, const cv_landmarks_extra_t* const* records,
                         int record_count, const du_zadero_face_t* faces, int face_count,
                         du_zadero_human_action_t* result, int rotation, bool rotate_back,
                         float scale) {
  std::unique_lock<std::mutex> lock(m_mutex, std::try_to_lock);
  if (!lock.owns_lock()) return 0;
  if (!m_created) {
    if (countMissingModelCall())
      DZ_LOGE("cannot detect %s, %s model not in memory\n", "mouth parse", "mouth parse");
    return 0;
  }
  countMissingModelCall();
  gx_segment_set_t* set = result != nullptr ? result->p_segments : nullptr;
  if (set != nullptr) set->mouth_parse_count = 0;
  if (grey == nullptr || grey->pixel_format != CV_PIX_FMT_GRAY8 || grey->data == nullptr) {
    DZ_LOGE("mouth parse: the grey image is missing or not GRAY8");
    return -1;
  }
  // Faces beyond the landmark records have nothing to parse.
  const int n = faces == nullptr || records == nullptr
                    ? 0
                    : std::max(0, std::min(face_count, record_count));
  while (static_cast<int>(m_entries.size()) <= n) m_entries.push_back(gx_segment_entry_t{});
  // Mask records grow before any entry of this frame points at one; entries
  // kept from earlier frames follow their record when the list moves.
  if (static_cast<int>(m_mask_images.size()) < n) {
    m_mask_images.resize(static_cast<size_t>(n), gx_image_t{});
    m_mask_bytes.resize(static_cast<size_t>(n));
    for (size_t j = 0; j < m_entries.size() && j < m_mask_images.size(); ++j)
      if (m_entries[j].p_segment != nullptr) m_entries[j].p_segment = &m_mask_images[j];
  }
  const int turn = rotation == 1 || rotation == 2 || rotation == 3 ? rotation : 0;
  const bool warp_rotate = turn != 0 && !rotate_back;
  const int rotate_value = turn != 0 && rotate_back ? turn : 0;
  const float s = std::isfinite(scale) && scale > 0.0f ? scale : 1.0f;
  int code = 0;
  // Every tracked face is parsed, however confidently it was tracked: the
  // tracker already dropped the faces it does not trust.
  for (int i = 0; i < n; ++i) {
    const du_zadero_106_t& face = faces[i].face106;
    if (records[i] == nullptr) continue;
    code = ParseFace(grey, *records[i], face.ID, i, turn, warp_rotate, rotate_value, s);
  }
  m_face_count = n;
  if (set != nullptr) set->mouth_parse_count = n;
  return code;
}

int GXMouthParse::ParseFace(const cv_image_t* grey, const cv_landmarks_extra_t& record,
                            int face_id, int i, int rotation, bool warp_rotate, int rotate_value,
                            float scale) {
  // The record's matrix maps face tracker coordinates into its frame; the
  // grey image's pixels are `scale` tracker units each.
  cv_landmarks_extra_t copy = record;
  for (int r = 0; r < 3; ++r) {
    copy.transform[3 * r] *= scale;
    copy.transform[3 * r + 1] *= scale;
  }
  cv_image_t map{};
  float forward[9] = {0}, inverse[9] = {0};
  int code = m_calls.detect(m_aligner, grey, &copy, face_id, &map, forward, inverse);
  if (code != 0) return code;
  struct MapRelease {
    const GXMouthMaskCalls& calls;
    cv_image_t* map;
    ~MapRelease() { calls.release(map); }
  } release{m_calls, &map};
  if (map.data == nullptr) return 0;  // the aligner found nothing
  float low = 0.0f, high = 0.0f;
  code = m_calls.thresholds(m_aligner, &low, &high);
  if (code != 0) return code;
  const int D = map.width, F = map.height;
  const int64_t map_step = map.stride > 0 ? map.stride : static_cast<int64_t>(D) * 4;
  if (map.pixel_format != CV_PIX_FMT_GRAYF32 || D < 1 || F < 1 || map_step < int64_t{D} * 4) {
    DZ_LOGE("mouth parse: the aligner's map is not a float map");
    return 0;
  }

  // The map's extent in the grey image.
  const float corners[4][2] = {{0.0f, 0.0f},
                               {0.0f, static_cast<float>(F)},
                               {static_cast<float>(D), static_cast<float>(F)},
                               {static_cast<float>(D), 0.0f}};
  float min_x = std::numeric_limits<float>::infinity(), min_y = min_x;
  float max_x = -min_x, max_y = -min_x;
  for (const auto& c : corners) {
    const float w = inverse[6] * c[0] + inverse[7] * c[1] + inverse[8];
    const float x = (inverse[0] * c[0] + inverse[1] * c[1] + inverse[2]) / w;
    const float y = (inverse[3] * c[0] + inverse[4] * c[1] + inverse[5]) / w;
    min_x = std::min(min_x, x);
    min_y = std::min(min_y, y);
    max_x = std::max(max_x, x);
    max_y = std::max(max_y, y);
  }
  const int GW = grey->width, GH = grey->height;
  if (!std::isfinite(min_x) || !std::isfinite(min_y) || !std::isfinite(max_x) ||
      !std::isfinite(max_y)) {
    DZ_LOGE("mouth parse: the mask box of face %d is not finite", face_id);
    return 0;
  }
  const int O = dz::saturate_f32_to_i32(min_x), N = dz::saturate_f32_to_i32(min_y);
  const int S = dz::saturate_f32_to_i32(max_x - static_cast<float>(O));
  const int R = dz::saturate_f32_to_i32(max_y - static_cast<float>(N));
  // A mouth larger than the whole grey image is a broken transform.
  if (S < 1 || R < 1 || static_cast<int64_t>(S) * R > static_cast<int64_t>(GW) * GH) {
    DZ_LOGE("mouth parse: mask box %d x %d of face %d is empty or oversized", S, R, face_id);
    return 0;
  }

  // Destination pixel -> patch position.
  const float* a = forward;
  float to_patch[9] = {a[0], a[1], a[2] + static_cast<float>(O) * a[0] + static_cast<float>(N) * a[1],
                       a[3], a[4], a[5] + static_cast<float>(O) * a[3] + static_cast<float>(N) * a[4],
                       0.0f, 0.0f, 1.0f};
  int left = O, top = N, width = S, height = R;
  if (warp_rotate) {
    const float theta = static_cast<float>(rotation) * 90.0f * 3.1415927f / 180.0f;
    const float c = std::cos(theta), sn = std::sin(theta);
    const float fs = static_cast<float>(S), fr = static_cast<float>(R);
    // The turn is about the centres: the turned box's (R x S after a
    // quarter turn) goes to the box's. Taking S x R for both would shift a
    // non-square mask by (S - R) / 2 along each axis. The warp reads pixel
    // i at position i, so a box of S pixels has its centre at (S - 1) / 2;
    // S / 2 would shift the turned pixels one place against the box.
    const bool quarter = rotation == 1 || rotation == 3;
    const float tw = quarter ? fr : fs, th = quarter ? fs : fr;
    const float cx = (fs - 1) / 2, cy = (fr - 1) / 2, ux = (tw - 1) / 2, uy = (th - 1) / 2;
    const float tx = cx - (ux * c + uy * sn);
    const float ty = cy - (uy * c - ux * sn);
    const float turn[9] = {c, sn, tx, -sn, c, ty, 0.0f, 0.0f, 1.0f};
    float turned[9];
    MouthMatMul(to_patch, turn, turned);
    std::copy(turned, turned + 9, to_patch);
    if (rotation == 1) {
      left = GH - R - N;
      top = O;
      std::swap(width, height);
    } else if (rotation == 2) {
      left = GW - S - O;
      top = GH - R - N;
    } else {
      left = N;
      top = GW - S - O;
      std::swap(width, height);
    }
  }

  // The map warped into the box; positions outside the patch read 1.
  std::vector<float> warped(static_cast<size_t>(width) * static_cast<size_t>(height));
  const imgbase::CImageRef<float> src(map.data, D, F, static_cast<int>(map_step));
  imgbase::CImageRef<float> dst(warped.data(), width, height);
  const float outside = 1.0f;
  imgbase::warpPerspectiveBilinear<float, float>(src, dst, to_patch, imgbase::WARP_BORDER_CONSTANT,
                                                 &outside);

  gx_image_t& image = m_mask_images[static_cast<size_t>(i)];
  std::vector<uint8_t>& bytes = m_mask_bytes[static_cast<size_t>(i)];
  if (image.width != width || image.height != height || image.data == nullptr) {
    bytes.assign(warped.size(), 0);
    image = gx_image_t{};
    image.data = bytes.data();
    image.pixel_format = GX_PIX_FMT_GRAY8;
    image.width = width;
    image.height = height;
    image.stride = width;
  }
  for (size_t k = 0; k < warped.size(); ++k)
    bytes[k] = dz::saturate_i32_to_u8(dz::saturate_f32_to_i32(255.0f * warped[k]));

  gx_segment_entry_t& e = m_entries[static_cast<size_t>(i)];
  e = MouthEmptyEntry(rotate_value, face_id);
  e.p_segment = &image;
  e.score = 1.0f;
  e.min_thres = low;
  e.max_thres = high;
  e.offset = {static_cast<float>(left), static_cast<float>(top)};
  e.scale = {1.0f, 1.0f};
  return 0;
}
