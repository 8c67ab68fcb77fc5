// Face-anchored regions of the segment kinds.
#include "human_action/segment/FaceRoiTracker.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "dz/saturate.h"
#include "segment/gen_seg.h"

namespace {

// A plain cast of a float outside the int range is undefined, so box edges go through the
// saturating helper.
int RoiTrunc(float v) { return dz::saturate_f32_to_i32(v); }

// A box of integer pixel edges, x1 and y1 inclusive.
struct RoiBox {
  int x0, y0, x1, y1;
};

SegRegion Normalise(const RoiBox& b, int W, int U) {
  // Dividing by the last pixel index maps it to exactly 1: in a frame 640 wide, x1 = 639 gives
  // 1.0. W and U must be at least 2, and the callers test this before they get here.
  const float w = static_cast<float>(W - 1), u = static_cast<float>(U - 1);
  return {b.x0 / w, b.y0 / u, b.x1 / w, b.y1 / u};
}

// Expansion of an upright face by four factors (left, top, right, bottom),
// widened by yaw and pitch, clipped to the upright frame.
RoiBox ExpandFace(const UprightRect& f, const float* k, float yaw, float pitch, int W, int U) {
  const float cx = 0.5f * (f.left + f.right), cy = 0.5f * (f.top + f.bottom);
  // The longer side, counted with both end pixels, is the unit for all four factors, so a narrow
  // face gets as much room sideways as a wide one of the same length.
  const float s = static_cast<float>(std::max(f.right - f.left + 1, f.bottom - f.top + 1));
  // The max calls let yaw and pitch widen a side but not narrow it. With yaw 30 and factors of
  // 0.8, the right side grows to 1.5 * 0.8 = 1.2, while the left would shrink to 0.4 and stays at
  // 0.8. Positive pitch widens the top, negative pitch the bottom.
  RoiBox b{RoiTrunc(cx - s * std::max(k[0], (1 - yaw / 60) * k[0])),
           RoiTrunc(cy - s * std::max(k[1], k[1] + pitch / 60)),
           RoiTrunc(cx + s * std::max(k[2], (1 + yaw / 60) * k[2])),
           RoiTrunc(cy + s * std::max(k[3], k[3] - pitch / 90))};
  // Clipping stops at W - 1 and U - 1 because x1 and y1 are inclusive.
  b.x0 = std::max(b.x0, 0);
  b.y0 = std::max(b.y0, 0);
  b.x1 = std::min(b.x1, W - 1);
  b.y1 = std::min(b.y1, U - 1);
  return b;
}

}  // namespace

// Turns a box into the upright frame, whose size goes to W and U; G and H are the extents along x
// and y before the turn. With rotation 1, G 640 and H 480, a box at left 100, top 50, 80 wide and
// 120 high becomes left 310, top 100, right 430, bottom 180 in a 480 by 640 frame.
UprightRect upright_rect(const gx_rect_t& r, int rotation, int G, int H, int* W, int* U) {
  const int w = r.right - r.left, h = r.bottom - r.top;
  UprightRect o{r.left, r.top, 0, 0};
  int nw = w, nh = h;
  const bool turned = rotation == 1 || rotation == 3;
  if (turned) std::swap(nw, nh);
  // The new corner is computed from the unturned w and h; the swapped nw and nh serve for the far
  // edges below.
  if (rotation == 1) o = {H - r.top - h, r.left, 0, 0};
  else if (rotation == 2) o = {G - r.left - w, H - r.top - h, 0, 0};
  else if (rotation == 3) o = {r.top, G - r.left - w, 0, 0};
  o.right = o.left + nw;
  o.bottom = o.top + nh;
  *W = turned ? H : G;
  *U = turned ? G : H;
  return o;
}

// Picks two sets of expansion factors by segment kind, in the order left, top, right, bottom. The
// first row is the normal region; the second is the smaller one that HeadRegions falls back to
// next to other faces. Kinds other than cloth and head use equal rows.
FaceRoiTracker::FaceRoiTracker(uint64_t kind_bit, bool video_mode, int limit)
    : m_limit(limit), m_video_mode(video_mode) {
  static const float kCloth[2][4] = {{0.5f, 0.5f, 0.5f, 0.5f}, {0, 0, 0, 0}};
  static const float kHead[2][4] = {{1.4f, 1.5f, 1.4f, 2.0f}, {1.0f, 1.2f, 1.0f, 1.5f}};
  static const float kOther[2][4] = {{0.8f, 1.0f, 0.8f, 0.6f}, {0.8f, 1.0f, 0.8f, 0.6f}};
  const float(*k)[4] = kind_bit == DU_ZADERO_SEG_CLOTH  ? kCloth
                       : kind_bit == DU_ZADERO_SEG_HEAD ? kHead
                                                        : kOther;
  std::memcpy(m_outer, k[0], sizeof m_outer);
  std::memcpy(m_inner, k[1], sizeof m_inner);
  Reset();
}

// Slot IDs and histories share one index. An ID of -1 marks a free slot, and a negative limit
// gives no slots.
void FaceRoiTracker::Reset() {
  const int n = std::max(m_limit, 0);
  m_slot_ids.assign(static_cast<size_t>(n), -1);
  m_history.assign(static_cast<size_t>(n), {});
}

// One region per face, in input order and regardless of the slot limit. Yaw and pitch are passed
// as 0, so the factors apply as they are, and no history is used.
int FaceRoiTracker::FaceRegions(const du_zadero_face_t* faces, int count, int G, int H,
                                int rotation) {
  m_regions.clear();
  if (faces == nullptr || count < 1) return -1;
  for (int i = 0; i < count; ++i) {
    int W = 0, U = 0;
    const UprightRect f = upright_rect(faces[i].face106.rect, rotation, G, H, &W, &U);
    if (W < 2 || U < 2) return -1;  // regions are normalised by W - 1 and U - 1
    const RoiBox b = ExpandFace(f, m_outer, 0.0f, 0.0f, W, U);
    m_regions.push_back(Normalise(b, W, U));
  }
  return 0;
}

int FaceRoiTracker::HeadRegions(const du_zadero_face_t* faces, int count, int G, int H,
                                int rotation, cv_segmenting_param_t* param) {
  // Outside video mode the calls are unrelated images, so slots and histories from the previous
  // call must not carry over.
  if (!m_video_mode) Reset();
  if (faces == nullptr || count < 1) {
    Reset();
    return -4;
  }
  m_regions.clear();
  std::vector<UprightRect> up(static_cast<size_t>(count));
  int W = 0, U = 0;
  for (int i = 0; i < count; ++i)
    up[i] = upright_rect(faces[i].face106.rect, rotation, G, H, &W, &U);
  if (W < 2 || U < 2) return -4;
  auto outer = [&](int i) {
    return ExpandFace(up[i], m_outer, faces[i].face106.yaw, faces[i].face106.pitch, W, U);
  };

  // A lone face has no neighbours to avoid and takes its region without averaging. The histories
  // are cleared so that a later call with several faces starts its averages afresh.
  if (count == 1) {
    for (auto& h : m_history) h.clear();
    m_regions.push_back(Normalise(outer(0), W, U));
    if (m_slot_ids.empty()) m_slot_ids.push_back(faces[0].face106.ID);
    else m_slot_ids[0] = faces[0].face106.ID;
    return 0;
  }

  if (param != nullptr) {
    param->flags |= SEG_FLAG_LARGEST_REGION;
    param->flags_set = 1;
  }
  // Faces already holding a slot keep it; the others are ranked by score per
  // distance from the centre and fill the free slots.
  const int slots = static_cast<int>(m_slot_ids.size());
  // chosen maps a slot to a face index, with -1 for none; placed marks faces already given a slot.
  // The mark keeps two faces with the same ID from being matched to one slot twice over.
  std::vector<int> chosen(static_cast<size_t>(slots), -1);
  std::vector<bool> placed(static_cast<size_t>(count), false);
  for (int s = 0; s < slots; ++s)
    for (int i = 0; i < count; ++i)
      if (!placed[i] && m_slot_ids[s] != -1 && faces[i].face106.ID == m_slot_ids[s]) {
        chosen[s] = i;
        placed[i] = true;
        break;
      }
  const float cx0 = (W - 1) / 2.0f, cy0 = (U - 1) / 2.0f;
  std::vector<std::pair<float, int>> ranked;
  for (int i = 0; i < count; ++i) {
    if (placed[i]) continue;
    const UprightRect& f = up[i];
    // The distance of the box side furthest from the centre, where 0 is the centre and 1 the frame
    // edge. A large box therefore counts as further out than a small one at the same place.
    const float d = std::max({std::fabs(f.left - cx0) / cx0, std::fabs(f.right - cx0) / cx0,
                              std::fabs(f.top - cy0) / cy0, std::fabs(f.bottom - cy0) / cy0});
    // A score of 0.9 at distance 0.5 gives 1.8 and ranks above the same score at 0.9, which gives
    // 1. A distance of 0 would divide by zero and ranks first instead.
    const float key = d > 0 ? faces[i].face106.score / d : std::numeric_limits<float>::infinity();
    // Inserts in descending order. The strict comparison puts equal keys behind those already
    // there, so input order decides a tie.
    auto at = std::find_if(ranked.begin(), ranked.end(),
                           [key](const std::pair<float, int>& e) { return e.first < key; });
    ranked.insert(at, {key, i});
  }
  int taken = static_cast<int>(std::count_if(chosen.begin(), chosen.end(), [](int c) { return c >= 0; }));
  size_t next = 0;
  // Free slots are filled from the best key down; slots held by a known face were settled above
  // and are passed over.
  for (int s = 0; s < slots && taken < m_limit && next < ranked.size(); ++s)
    if (chosen[s] < 0) {
      chosen[s] = ranked[next++].second;
      ++taken;
    }

  // Regions are pushed in slot order, so a face that keeps its slot keeps its place relative to
  // the other held slots from call to call.
  for (int s = 0; s < slots; ++s) {
    const int i = chosen[s];
    if (i < 0) continue;
    RoiBox b = outer(i);
    const RoiBox inner =
        ExpandFace(up[i], m_inner, faces[i].face106.yaw, faces[i].face106.pitch, W, U);
    const float cy_this = 0.5f * (up[i].top + up[i].bottom);
    for (int j = 0; j < count; ++j) {
      if (j == i) continue;
      const UprightRect& o = up[j];
      // The other face is taken to reach higher than its box: for top 100 and bottom 199 the
      // centre is 149.5, less 0.8 * 100 gives 69, about 30 pixels above the box. The result is not
      // allowed below 0.
      const int raised = std::max(
          RoiTrunc(0.5f * (o.top + o.bottom) - 0.8f * (o.bottom - o.top + 1)), 0);
      const int ix0 = std::max(b.x0, o.left), ix1 = std::min(b.x1, o.right);
      const int iy0 = std::max(b.y0, raised), iy1 = std::min(b.y1, o.bottom);
      if (ix1 < ix0 || iy1 < iy0) continue;
      const double area = static_cast<double>(o.bottom - raised) * (o.right - o.left);
      if (area <= 0) continue;  // a face without area crowds nothing
      const double overlap = static_cast<double>(ix1 - ix0 + 1) * (iy1 - iy0 + 1);
      // A neighbour matters once more than a tenth of its own raised box lies inside this region.
      // The test uses b as it stands, so changes made for earlier neighbours count.
      if (overlap / area <= 0.1) continue;
      // The sides fall back to the inner box, extended outwards only as far as the neighbour's
      // near edge. With an inner left edge of 200, a neighbour ending at 180 gives 180 and one
      // ending at 250 gives 200, so the inner box is not cut.
      b.x0 = std::min(inner.x0, o.right);
      b.x1 = std::max(inner.x1, o.left);
      // The bottom edge is drawn in only for a neighbour whose centre is lower, and then to its
      // raised top but no higher than the inner box.
      if (0.5f * (o.top + o.bottom) > cy_this) b.y1 = std::max(inner.y1, raised);
    }
    const SegRegion r = Normalise(b, W, U);
    // A region with no width or height is dropped: nothing is pushed and the history stays as it
    // was, though the slot still keeps its face.
    if (std::fabs(r[2] - r[0]) <= 1e-6f || std::fabs(r[3] - r[1]) <= 1e-6f) continue;
    std::vector<SegRegion>& h = m_history[s];
    // Newest first, with at most three entries.
    h.insert(h.begin(), r);
    if (h.size() > 3) h.resize(3);
    SegRegion mean{0, 0, 0, 0};
    for (const SegRegion& e : h)
      for (int k = 0; k < 4; ++k) mean[k] += e[k];
    for (int k = 0; k < 4; ++k) mean[k] /= static_cast<float>(h.size());
    // The mean replaces the raw value, so older regions go on having an effect through it. An edge
    // at 0.3, then 0.5, then 0.6 yields 0.3, then 0.4, then (0.6 + 0.4 + 0.3) / 3 = 0.433.
    h[0] = mean;
    m_regions.push_back(mean);
  }
  // Written last because the matching at the top needs the IDs of the previous call. Slots left
  // without a face become free again.
  for (int s = 0; s < slots; ++s) m_slot_ids[s] = chosen[s] >= 0 ? faces[chosen[s]].face106.ID : -1;
  return 0;
}

int FaceRoiTracker::ChooseFace(const du_zadero_face_t* faces, int count, int G, int H,
                               int rotation, const cv_image_t* mask, int* face_id) {
  if (face_id == nullptr) return -1;
  *face_id = -1;
  // Choosing one face makes sense for a limit of 1 alone; with other limits the call succeeds and
  // the ID stays -1.
  if (m_limit != 1) return 0;
  if (faces == nullptr || count < 1) return -1;
  // No mask is needed for one face. The ID comes from slot 0, which the single-face path of
  // HeadRegions fills, so that call has to come first.
  if (count == 1) {
    if (!m_slot_ids.empty()) *face_id = m_slot_ids[0];
    return 0;
  }
  if (mask == nullptr || mask->data == nullptr || mask->pixel_format != CV_PIX_FMT_GRAY8 ||
      mask->width < 1 || mask->height < 1)
    return -4;
  const int mw = mask->width, mh = mask->height;
  const int64_t step = cv_image_row_step(mask);
  int64_t best_sum = 0;
  int best = -1;
  for (int i = 0; i < count; ++i) {
    int W = 0, U = 0;
    const UprightRect f = upright_rect(faces[i].face106.rect, rotation, G, H, &W, &U);
    if (std::max(W, U) < 1) return -4;
    // Brings frame coordinates to mask size by the longer sides: a 640 by 480 frame and a mask 256
    // long give 0.4.
    const float o = static_cast<float>(std::max(mw, mh)) / std::max(W, U);
    const int l = std::max(RoiTrunc(f.left * o), 0), t = std::max(RoiTrunc(f.top * o), 0);
    const int r = std::min(RoiTrunc(f.right * o), mw - 1), b = std::min(RoiTrunc(f.bottom * o), mh - 1);
    if (r - l <= 0 || b - t <= 0) continue;
    int64_t sum = 0;
    for (int y = t; y < b; ++y) {
      const unsigned char* row = mask->data + step * y;
      // Low mask values count most, a 0 adding 255 and a 255 adding nothing. The face whose box
      // collects the largest sum wins, and the strict comparison below keeps the earlier face on a
      // tie.
      for (int x = l; x < r; ++x) sum += 255 - row[x];
    }
    if (sum > best_sum) {
      best_sum = sum;
      best = i;
    }
  }
  // Reached when no box overlaps the mask or the mask is 255 throughout the boxes; the ID is then
  // still -1.
  if (best < 0) return -4;
  *face_id = faces[best].face106.ID;
  if (m_slot_ids.empty()) m_slot_ids.push_back(-1);
  // When the choice moves to another face, the old face's regions must not be averaged into the
  // new one's.
  if (*face_id != m_slot_ids[0]) {
    m_slot_ids[0] = *face_id;
    for (auto& h : m_history) h.clear();
  }
  return 0;
}

int FaceRoiTracker::SetGuidance(const cv_target_t* targets, int count, int G, int H, int cw,
                                int ch, int rotation) {
  if (targets == nullptr || count < 1) return -1;
  const size_t n = static_cast<size_t>(count);
  // Both lists grow but do not shrink, so entries past count are left over from earlier calls.
  // They are sized before the loop because the targets will point into the stored arrays.
  if (m_guidance.size() < n) m_guidance.resize(n, cv_target_t{});
  if (m_guidance_storage.size() < n) m_guidance_storage.resize(n);
  const bool turned = rotation == 1 || rotation == 3;
  const int uw = turned ? ch : cw, uh = turned ? cw : ch;
  const int longest = std::max(G, H);
  // Scale from the upright frame to the working size, each side of which is capped at m_max_size.
  // With a longest side of 641 and a capped size of 320 it is 0.5. A frame of one pixel or less
  // gives 0 instead of a division by zero.
  const float v = longest > 1 ? static_cast<float>(std::max(std::min(m_max_size, uw),
                                                            std::min(m_max_size, uh))) /
                                    (longest - 1)
                              : 0.0f;
  for (size_t i = 0; i < n; ++i) {
    cv_target_t t = targets[i];
    GuidanceArrays& a = m_guidance_storage[i];
    const int pc = std::max(t.landmarks.point_count, 0);
    const cv_landmarks_t& src = targets[i].landmarks;
    // The landmark arrays are copied so that the turn and scale below leave the caller's data
    // unchanged. A negative point count is treated as 0.
    a.points.assign(src.points != nullptr ? src.points : nullptr,
                    src.points != nullptr ? src.points + 3 * static_cast<size_t>(pc) : nullptr);
    a.occlusion.assign(src.occlusion, src.occlusion != nullptr ? src.occlusion + pc : nullptr);
    a.values.assign(src.point_values, src.point_values != nullptr ? src.point_values + pc : nullptr);
    // The copied target still points at the caller's arrays and has to be redirected. An empty
    // copy becomes null, since data() of an empty vector need not be.
    t.landmarks.points = a.points.empty() ? nullptr : a.points.data();
    t.landmarks.occlusion = a.occlusion.empty() ? nullptr : a.occlusion.data();
    t.landmarks.point_values = a.values.empty() ? nullptr : a.values.data();

    const gx_rect_t rect{t.detection.rect.left, t.detection.rect.top, t.detection.rect.right,
                         t.detection.rect.bottom};
    int W = 0, U = 0;
    const UprightRect u = upright_rect(rect, rotation, G, H, &W, &U);
    t.detection.rect.left = RoiTrunc(u.left * v);
    t.detection.rect.top = RoiTrunc(u.top * v);
    t.detection.rect.right = RoiTrunc(u.right * v);
    t.detection.rect.bottom = RoiTrunc(u.bottom * v);
    // Points are stored as three floats; x and y are turned and scaled, the third is left as it
    // came.
    for (size_t p = 0; p < a.points.size() / 3; ++p) {
      float& x = a.points[3 * p];
      float& y = a.points[3 * p + 1];
      const float ox = x, oy = y;
      if (rotation == 1) {
        // Points are pixel positions, hence the extra - 1 that the box edges do not have: with H
        // 480, the point (10, 20) becomes (459, 10).
        x = H - 1 - oy;
        y = ox;
      } else if (rotation == 2) {
        x = G - 1 - ox;
        y = H - 1 - oy;
      } else if (rotation == 3) {
        x = oy;
        y = G - 1 - ox;
      }
      x *= v;
      y *= v;
    }
    m_guidance[i] = t;
  }
  return 0;
}

// Replaces the list with one region that covers the feet together. Null or empty input leaves the
// list as it was, while a frame with a side below 2 clears it.
void FootRegion(std::vector<SegRegion>* regions, const gx_foot_record_t* feet, int count,
                int F, int E) {
  if (regions == nullptr || feet == nullptr || count < 1) return;
  regions->clear();
  if (F < 2 || E < 2) return;
  // Starts inside out, with the minimum at the far corner and the maximum at the origin, so the
  // first foot sets the edges it reaches.
  RoiBox u{F - 1, E - 1, 0, 0};
  for (int i = 0; i < count; ++i) {
    const gx_rect_t& r = feet[i].rect;
    // 64-bit sums keep extreme box values from overflowing int. Each box becomes a square around
    // its centre with half the longer side to each direction: left 100, right 199, top 50, bottom
    // 109 gives centre (149, 79) and half 50, so x runs from 99 to 199 and y from 29 to 129.
    const int64_t cy = (static_cast<int64_t>(r.top) + r.bottom) / 2;
    const int64_t cx = (static_cast<int64_t>(r.left) + r.right) / 2;
    const int64_t half = std::max<int64_t>(static_cast<int64_t>(r.bottom) - r.top + 1,
                                           static_cast<int64_t>(r.right) - r.left + 1) / 2;
    // The square is clipped to the frame before it is merged, which also makes the cast back to
    // int fit.
    u.x0 = static_cast<int>(std::min<int64_t>(u.x0, std::max<int64_t>(cx - half, 0)));
    u.y0 = static_cast<int>(std::min<int64_t>(u.y0, std::max<int64_t>(cy - half, 0)));
    u.x1 = static_cast<int>(std::max<int64_t>(u.x1, std::min<int64_t>(cx + half, F - 1)));
    u.y1 = static_cast<int>(std::max<int64_t>(u.y1, std::min<int64_t>(cy + half, E - 1)));
  }
  regions->push_back(Normalise(u, F, E));
}
