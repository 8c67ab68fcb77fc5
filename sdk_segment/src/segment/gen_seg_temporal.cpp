// Temporal refinement of the output maps against the previous call: blends,
// de-flicker, the two-frame dense CRF and a spatial box filter; the refined
// maps and the frame become the history of the next call.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "cv_common_image_ops.h"
#include "densecrf/dense_crf_model.h"
#include "dz/saturate.h"
#include "segment/gen_seg.h"

namespace {

int GuideBpp(int format) {
  switch (format) {
    case CV_PIX_FMT_BGRA8888:
    case CV_PIX_FMT_RGBA8888: return 4;
    case CV_PIX_FMT_BGR888:
    case CV_PIX_FMT_RGB888: return 3;
    default: return 1;
  }
}

// Confidence weight of the current value.
float BlendWeight(const float* table, int x, float decay) {
  // A table value of 0.9 or more gives the current value that weight times decay; a lower one
  // splits evenly. With decay 0.8, 0.95 gives 0.76 and 0.6 gives 0.5.
  return static_cast<double>(table[x]) >= 0.9 ? table[x] * decay : 0.5f;
}

// Mean filter in place, restricted to the inclusive window. A summed-area table S of the window is
// built first, so a mean takes at most four lookups whatever the kernel size, and overwriting p
// cannot disturb later means.
template <typename T, typename Acc>
void BoxFilterPlanes(T* planes, int W, int H, int count, const SegPixBox& win, int kernel,
                     bool clamp) {
  // An even size is widened: kernel 2 and kernel 3 both give r = 1 and a 3 x 3 mean.
  const int r = kernel / 2;
  const int ww = win[2] - win[0] + 1, wh = win[3] - win[1] + 1;
  if (ww <= 0 || wh <= 0) return;
  std::vector<Acc> S(static_cast<size_t>(ww) * wh);
  auto at = [&](int y, int x) -> Acc& { return S[static_cast<size_t>(y) * ww + x]; };
  for (int k = 0; k < count; ++k) {
    T* p = planes + static_cast<size_t>(k) * W * H;
    for (int y = 0; y < wh; ++y)
      for (int x = 0; x < ww; ++x) {
        Acc s = static_cast<Acc>(p[static_cast<size_t>(y + win[1]) * W + x + win[0]]);
        if (y > 0) s += at(y - 1, x);
        if (x > 0) s += at(y, x - 1);
        if (y > 0 && x > 0) s -= at(y - 1, x - 1);
        at(y, x) = s;
      }
    for (int y = 0; y < wh; ++y) {
      // Near the window border the box is cut and the divisor shrinks with it: with r = 1 a corner
      // pixel averages 4 values, not 9.
      const int top = std::max(0, y - r), bottom = std::min(wh - 1, y + r);
      for (int x = 0; x < ww; ++x) {
        const int left = std::max(0, x - r), right = std::min(ww - 1, x + r);
        Acc s = at(bottom, right);
        if (top > 0) s -= at(top - 1, right);
        if (left > 0) s -= at(bottom, left - 1);
        if (top > 0 && left > 0) s += at(top - 1, left - 1);
        const Acc area = static_cast<Acc>((right - left + 1) * (bottom - top + 1));
        T& d = p[static_cast<size_t>(y + win[1]) * W + x + win[0]];
        if constexpr (std::is_same_v<T, float>) {
          float v = s / area;
          if (clamp) v = std::min(std::max(v, 0.000001f), 0.999999f);
          d = v;
        } else {
          d = static_cast<T>(static_cast<uint32_t>(s) / static_cast<uint32_t>(area));
        }
      }
    }
  }
}

// Turns scores into per-label probabilities inside win and leaves the rest of out untouched. One
// input plane becomes two output planes, background first, so out must then hold 2 * N values.
void LabelsToProbabilities(float* out, const float* in, int W, int H, int c, const SegPixBox& win,
                           float T, float B) {
  const size_t N = static_cast<size_t>(W) * H;
  for (int y = win[1]; y <= win[3]; ++y)
    for (int x = win[0]; x <= win[2]; ++x) {
      const size_t p = static_cast<size_t>(y) * W + x;
      if (c == 1) {
        const float v = in[p];
        // Only scores between -B and B are divided by T, which flattens undecided pixels. With T =
        // 2 and B = 2.3, score 2 becomes 1 and a probability of 0.73, while score 3 keeps its
        // 0.95.
        const float vv = (v > -B && v < B) ? v / T : v;
        float pr = 1.0f / (1.0f + std::exp(-vv));
        pr = std::isnan(pr) ? 0.5f : std::min(std::max(pr, 0.000001f), 0.999999f);
        out[N + p] = pr;
        out[p] = 1.0f - pr;
        continue;
      }
      // Subtracting the largest scaled score makes the greatest exponent 0, so exp cannot
      // overflow. Scores 100 and 98 with T = 2 give 1 and 0.37, then 0.73 and 0.27 after the
      // division by the sum.
      float m = -INFINITY;
      for (int k = 0; k < c; ++k) m = std::max(m, in[k * N + p] / T);
      float sum = 0.0f;
      for (int k = 0; k < c; ++k) sum += (out[k * N + p] = std::exp(in[k * N + p] / T - m));
      for (int k = 0; k < c; ++k) out[k * N + p] /= sum;
    }
}

}  // namespace

void GenSeg::TemporalBlendU8(const uint8_t* prev, uint8_t* cur, int W, int, const SegPixBox& win) const {
  const float decay = m_seg_params.temporal_decay;
  for (int y = win[1]; y <= win[3]; ++y)
    for (int x = win[0]; x <= win[2]; ++x) {
      const size_t p = static_cast<size_t>(y) * W + x;
      // Maps the byte to a table index from 0 to 200: 255 gives 200 and 128 gives 100.
      const int xi = static_cast<int>(std::min(cur[p] / 255.0f * 200.0f, 200.0f));
      const float w = BlendWeight(m_confidence_table, xi, decay);
      const float v = std::min(cur[p] * w + prev[p] * (1.0f - w), 255.0f);
      cur[p] = dz::saturate_i32_to_u8(dz::saturate_f32_to_i32(v));
    }
}

void GenSeg::ConfidenceTemporalBlend(const float* prev, float* cur, int W, int,
                                     const SegPixBox& win) const {
  const float decay = m_seg_params.temporal_decay;
  for (int y = win[1]; y <= win[3]; ++y)
    for (int x = win[0]; x <= win[2]; ++x) {
      const size_t p = static_cast<size_t>(y) * W + x;
      const float v = cur[p];
      // Scores from -10 to 10 spread over index 0 to 200, so a score of 3 reads entry 130; scores
      // beyond are held at the ends. NaN takes index 0 because casting it to int is undefined.
      const float c = std::isnan(v) ? 0.0f : std::min(std::max(v + 10.0f, 0.0f), 20.0f);
      const float w = BlendWeight(m_confidence_table, static_cast<int>(c * 10.0f), decay);
      cur[p] = v * w + prev[p] * (1.0f - w);
    }
}

void GenSeg::GuidedTemporalBlend(const uint8_t* prev_guide, const uint8_t* guide, const float* prev,
                                 float* cur, int W, int H, int count, int bpp,
                                 const SegPixBox& win) const {
  const float decay = m_seg_params.temporal_decay;
  const size_t N = static_cast<size_t>(W) * H;
  for (int y = win[1]; y <= win[3]; ++y)
    for (int x = win[0]; x <= win[2]; ++x) {
      const size_t p = static_cast<size_t>(y) * W + x;
      int delta = 0;
      // The strongest change among the first three bytes counts; a fourth byte, alpha, is left
      // out.
      for (int b = 0; b < 3; ++b)
        delta = std::max(delta, std::abs(static_cast<int>(guide[p * bpp + b]) - prev_guide[p * bpp + b]));
      const float o = decay * m_range_table[delta];
      // Scales the two weights to a sum of about 1. With decay 0.8, a range entry of 1 weighs
      // current and old 0.2 to 0.8, and an entry of 0 leaves the current value nearly alone. The
      // small term keeps the division defined when decay is 1 and the entry is 0.
      const double t = static_cast<double>((1.0f - decay) + o) + 1e-6;
      const float wc = static_cast<float>((1.0f - decay) / t), wp = static_cast<float>(o / t);
      for (int k = 0; k < count; ++k) cur[k * N + p] = wc * cur[k * N + p] + wp * prev[k * N + p];
    }
}

// A confident pixel updates the history and an uncertain one shows the history, so both buffers
// agree inside win afterwards. That is why prev is written too.
void GenSeg::Deflicker(float* prev, float* cur, int W, int H, int count, const SegPixBox& win) const {
  const float param = m_seg_params.deflickering_param;
  const size_t N = static_cast<size_t>(W) * H;
  for (int y = win[1]; y <= win[3]; ++y)
    for (int x = win[0]; x <= win[2]; ++x) {
      const size_t p = static_cast<size_t>(y) * W + x;
      bool confident;
      if (count == 1) {
        confident = std::fabs(cur[p]) > param;
      } else {
        float m1 = -INFINITY, m2 = -INFINITY;
        for (int k = 0; k < count; ++k) {
          const float v = cur[k * N + p];
          if (v > m1) {
            m2 = m1;
            m1 = v;
          } else if (v > m2) {
            m2 = v;
          }
        }
        // With several labels the lead of the best over the second decides: scores 2.0 and 1.8
        // against a param of 0.5 keep the old values.
        confident = m1 - m2 > param;
      }
      for (int k = 0; k < count; ++k) {
        if (confident) prev[k * N + p] = cur[k * N + p];
        else cur[k * N + p] = prev[k * N + p];
      }
    }
}

void GenSeg::BoxFilter(float* planes, int W, int H, int count, const SegPixBox& win,
                       bool clamp) const {
  BoxFilterPlanes<float, float>(planes, W, H, count, win, m_seg_params.spatial_kernel, clamp);
}

void GenSeg::BoxFilterU8(uint8_t* planes, int W, int H, int count, const SegPixBox& win) const {
  BoxFilterPlanes<uint8_t, int64_t>(planes, W, H, count, win, m_seg_params.spatial_kernel, false);
}

// Without a model this call only creates one and seeds it with the region's probabilities. With a
// model it solves over the previous and the current frame, writes the result to the current map
// and stores it for the next step.
void GenSeg::CrfStep(const uint8_t* guide, int bpp, int c, const SegPixBox& win, int j, int i) {
  const int W = m_post_width, H = m_post_height;
  const size_t N = static_cast<size_t>(W) * H;
  const int L = c == 1 ? 2 : c;
  float* C = m_cur_float_maps[i].data();
  std::vector<float> S(N * L, 0.0f);
  // Pixels outside win are not scored but still need a valid distribution, so they start as label
  // 0 with certainty.
  std::fill(S.begin(), S.begin() + N, 1.0f);
  const bool filter = m_seg_params.spatial_kernel >= 2;
  // A model of another map size or label count cannot read these planes.
  if (m_crf != nullptr && (m_crf->width() != W || m_crf->height() != H || m_crf->labelCount() != L))
    m_crf.reset();
  if (m_crf != nullptr) {
    if (filter) BoxFilter(C, W, H, c, win, false);
    LabelsToProbabilities(S.data(), C, W, H, c, win, 2.0f, 2.3f);
    m_crf->storeProbabilities(S.data(), L, H, W, 0);
    if (m_crf_select_nodes)
      m_crf->selectNodes(m_crf_band_box, m_crf_band_low, m_crf_band_high, m_crf_max_nodes);
    m_crf->assembleUnary();
    m_crf->rebuildBilateralPotential(m_prev_guide.data(), guide, bpp);
    const Eigen::MatrixXf Q = m_crf->runMeanField(m_crf_iterations);
    // The first N columns of Q are skipped; the second N are the ones taken as the current frame.
    for (int l = 0; l < L; ++l)
      for (size_t p = 0; p < N; ++p) S[l * N + p] = Q(l, static_cast<Eigen::Index>(N + p));
    if (filter) BoxFilter(S.data(), W, H, L, win, true);
    m_crf->storeProbabilities(S.data(), L, H, W, 1);
    // From here the current map holds probabilities instead of scores; with one plane it is the
    // foreground, which starts at offset N.
    if (c == 1) std::copy(S.begin() + N, S.begin() + 2 * N, C);
    else std::copy(S.begin(), S.begin() + N * c, C);
  } else {
    if (filter) BoxFilter(C, W, H, c, win, false);
    LabelsToProbabilities(S.data(), C, W, H, c, win, 1.0f, 2.3f);
    const float* s = m_crf_settings;
    m_crf = std::make_unique<DenseCrfModel>(W, H, L, KPARAM_PER_FEATURE, KNORM_BOTH_SQRT, s[0], s[1],
                                            s[2], s[3], s[4], s[5], s[6], s[7], s[8], s[9], s[10]);
    m_crf->storeProbabilities(S.data(), L, H, W, 1);
  }
  if (static_cast<size_t>(j) >= m_prev_float_maps.size()) m_prev_float_maps.resize(j + 1);
  // This history has L planes, so for c = 1 it is twice the size of the map. PostProcess does not
  // overwrite it while the CRF flag is set.
  m_prev_float_maps[j] = std::move(S);
}

// Refines region i of the current maps with region j of the previous ones. For float maps at most
// one temporal step runs, chosen in the order guided, CRF, deflicker, confidence, and image mode
// skips all four.
void GenSeg::RefineTemporal(const uint8_t* guide, int bpp, int c, const SegBox& window, int j,
                            int i) {
  const int W = m_post_width, H = m_post_height;
  const size_t N = static_cast<size_t>(W) * H;
  const SegPixBox win = seg_window(window.data(), W, H);
  const bool image_mode = (m_flags & SEG_FLAG_IMAGE_MODE) != 0;
  const float decay = m_seg_params.temporal_decay;
  // A decay outside (0, 1], NaN included, switches the blends off; the CRF branch does not look at
  // it.
  const bool decay_ok = decay > 0.0f && decay <= 1.0f;
  if (m_flags & SEG_FLAG_BYTE_OUTPUT) {
    uint8_t* C = m_cur_byte_maps[i].data();
    const bool has_prev = static_cast<size_t>(j) < m_prev_byte_maps.size() &&
                          m_prev_byte_maps[j].size() == N * c;
    if (decay_ok && has_prev) TemporalBlendU8(m_prev_byte_maps[j].data(), C, W, H, win);
    if (m_seg_params.spatial_kernel >= 2) BoxFilterU8(C, W, H, c, win);
    return;
  }
  float* C = m_cur_float_maps[i].data();
  // History counts only if its size fits. After a restart PostProcess leaves empty vectors, so P
  // is null and the blends are skipped.
  float* P = static_cast<size_t>(j) < m_prev_float_maps.size() && m_prev_float_maps[j].size() == N * c
                 ? m_prev_float_maps[j].data()
                 : nullptr;
  // The colour-guided steps compare three bytes per pixel.
  const bool colour_guide = guide != nullptr && bpp >= 3;
  if ((m_flags & SEG_FLAG_GUIDED_TEMPORAL) && !image_mode) {
    if (decay_ok && colour_guide && P != nullptr)
      GuidedTemporalBlend(m_prev_guide.data(), guide, P, C, W, H, c, bpp, win);
  } else if ((m_flags & SEG_FLAG_CRF) && !image_mode) {
    if (colour_guide) CrfStep(guide, bpp, c, win, j, i);
  } else if ((m_flags & SEG_FLAG_DEFLICKER) && !image_mode) {
    if (decay_ok && P != nullptr) Deflicker(P, C, W, H, c, win);
  } else if ((m_flags & SEG_FLAG_CONFIDENCE_TEMPORAL) && !image_mode) {
    if (decay_ok && P != nullptr) ConfidenceTemporalBlend(P, C, W, H, win);
  }
  if (m_seg_params.resize_type == 0 && (m_flags & SEG_FLAG_SPATIAL_FILTER) &&
      m_seg_params.spatial_kernel >= 2)
    BoxFilter(C, W, H, c, win, false);
}

// Refines the maps in place, composes output from them, then saves the history. The argument
// checks come first, so a call they reject leaves maps and history untouched.
bool GenSeg::PostProcess(const cv_image_t* frame, cv_image_t** maps, int map_count,
                         const cv_segmenting_bbox_t* bbox, cv_image_t* output) {
  const bool bytes = (m_flags & SEG_FLAG_BYTE_OUTPUT) != 0;
  const bool per_region = (m_flags & SEG_FLAG_PER_REGION_OUTPUT) != 0;
  const bool image_mode = (m_flags & SEG_FLAG_IMAGE_MODE) != 0;
  const int W = m_map_width, H = m_map_height;
  if (map_count < 0 || (map_count > 0 && maps == nullptr) || W < 1 || H < 1) return false;
  if (per_region && bbox == nullptr) return false;
  const int map_format = bytes ? CV_PIX_FMT_GRAY8 : CV_PIX_FMT_GRAYF32;
  for (int m = 0; m < map_count; ++m)
    if (maps[m] == nullptr || maps[m]->data == nullptr || maps[m]->width != W ||
        maps[m]->height != H || maps[m]->pixel_format != map_format)
      return false;
  // At least 1, so the division that gives c is defined for an empty region list.
  const int K = per_region ? std::max<int>(static_cast<int>(bbox->count), 1) : 1;
  // The output records are checked before anything changes.
  for (int s = 0; output != nullptr && s < K; ++s) {
    const cv_image_t& o = output[s];
    if (o.data == nullptr || o.width < 2 || o.height < 2 || o.width != output[0].width ||
        o.height != output[0].height ||
        (o.pixel_format != CV_PIX_FMT_GRAYF32 && o.pixel_format != CV_PIX_FMT_GRAY8) ||
        (o.pixel_format == CV_PIX_FMT_GRAYF32 && bytes && map_count > 0))
      return false;
  }

  float hi = 0, lo = 0;
  GetThresholds(&hi, &lo);
  // Maps come region by region: six maps for three regions give c = 2, and region 1 owns maps 2
  // and 3. With fewer maps than regions c is 0, and refinement and history are skipped while
  // output is still composed.
  const int c = map_count / K;
  const size_t N = static_cast<size_t>(W) * H;
  const size_t elem = bytes ? 1 : 4;

  // Guide: the frame at the map size, rows packed.
  int bpp = 1;
  std::vector<uint8_t> guide;
  if ((m_flags & (SEG_FLAG_GUIDED_TEMPORAL | SEG_FLAG_CRF)) && !image_mode && frame != nullptr &&
      frame->data != nullptr && frame->width >= 1 && frame->height >= 1) {
    bpp = GuideBpp(frame->pixel_format);
    const cv_image_t* src = frame;
    cv_image_t* resized = nullptr;
    if (frame->width != W || frame->height != H) {
      if (cv_image_allocate(W, H, frame->pixel_format, &resized) != 0 ||
          cv_common_resize(frame, resized, 0) != 0) {
        // A failed resize does not fail the call: it goes on without a guide, and the
        // colour-guided steps are skipped.
        cv_image_release(resized);
        resized = nullptr;
        bpp = 1;
      }
      src = resized;
    }
    if (src != nullptr && bpp >= 3) {
      guide.resize(N * bpp);
      const int64_t step = cv_image_row_step(src);
      // Copied row by row because the source step may exceed the bytes of a row, while the blends
      // index the guide as p * bpp.
      for (int y = 0; y < H; ++y)
        std::memcpy(guide.data() + static_cast<size_t>(y) * W * bpp, src->data + step * y,
                    static_cast<size_t>(W) * bpp);
    } else {
      bpp = 1;
    }
    cv_image_release(resized);
  }
  const uint8_t* g = guide.empty() ? nullptr : guide.data();

  if (c >= 1) {
    auto fill_current = [&]() {
      if (bytes) m_cur_byte_maps.resize(K);
      else m_cur_float_maps.resize(K);
      for (int i = 0; i < K; ++i) {
        if (bytes) m_cur_byte_maps[i].assign(N * c, 0);
        else m_cur_float_maps[i].assign(N * c, 0.0f);
        for (int k = 0; k < c; ++k) {
          const cv_image_t* m = maps[i * c + k];
          const int64_t step = cv_image_row_step(m);
          char* dst = bytes ? reinterpret_cast<char*>(m_cur_byte_maps[i].data())
                            : reinterpret_cast<char*>(m_cur_float_maps[i].data());
          for (int y = 0; y < H; ++y)
            std::memcpy(dst + (k * N + static_cast<size_t>(y) * W) * elem, m->data + step * y, W * elem);
        }
      }
    };
    const bool prev_nonempty = bytes ? !m_prev_byte_maps.empty() : !m_prev_float_maps.empty();
    // Must be read before fill_current, which sizes the current buffers and would make this true
    // at once.
    const bool cur_nonempty = bytes ? !m_cur_byte_maps.empty() : !m_cur_float_maps.empty();
    // A change of map size, plane count or guide depth restarts the history. A frame without a
    // usable guide has bpp 1, so it restarts after a coloured one too.
    const bool match = prev_nonempty && cur_nonempty && m_has_prev_guide && m_post_guide_bpp == bpp &&
                       m_post_channels == c && m_post_width == W && m_post_height == H;
    static const float kWhole[4] = {0, 0, 1, 1};
    const float* rect = bbox != nullptr ? bbox->rect : kWhole;
    const bool regions = per_region && bbox->count != 0 && bbox->ids != nullptr && bbox->boxes != nullptr;
    auto box_of = [&](int i) {
      const float* b = regions ? bbox->boxes + 4 * i : rect;
      return SegBox{b[0], b[1], b[2], b[3]};
    };
    if (match) {
      fill_current();
      if (regions) {
        for (int i = 0; i < K; ++i) {
          // Regions are paired by id, not by position, so one may move from slot j to slot i. A
          // region whose id was not there before stays as delivered.
          if (bbox->ids[i] == -1) continue;
          for (size_t j = 0; j < m_prev_instance_ids.size(); ++j)
            if (m_prev_instance_ids[j] == bbox->ids[i]) RefineTemporal(g, bpp, c, box_of(i), static_cast<int>(j), i);
        }
        m_prev_instance_ids.assign(bbox->ids, bbox->ids + K);
      } else {
        RefineTemporal(g, bpp, c, box_of(0), 0, 0);
      }
    } else {
      // Restart: the slots are created but stay empty, so this call has nothing to blend with and
      // the next one can match. With the CRF flag, one region, a colour guide and no model yet,
      // the second call seeds the model and the third is the first to solve.
      m_post_channels = c;
      m_post_guide_bpp = bpp;
      m_post_width = W;
      m_post_height = H;
      if (bytes) {
        m_prev_byte_maps.assign(K, {});
      } else {
        m_prev_float_maps.assign(K, {});
      }
      m_prev_guide.assign(N * bpp, 0);
      m_has_prev_guide = true;
      fill_current();
      if (!bytes && image_mode && (m_flags & SEG_FLAG_SPATIAL_FILTER)) {
        if (regions)
          for (int i = 0; i < K; ++i) RefineTemporal(g, bpp, c, box_of(i), 0, i);
        else
          RefineTemporal(g, bpp, c, box_of(0), 0, 0);
      }
      if (regions) m_prev_instance_ids.assign(bbox->ids, bbox->ids + K);
    }
    // Write back.
    for (int i = 0; i < K; ++i)
      for (int k = 0; k < c; ++k) {
        const cv_image_t* m = maps[i * c + k];
        const int64_t step = cv_image_row_step(m);
        const char* src = bytes ? reinterpret_cast<const char*>(m_cur_byte_maps[i].data())
                                : reinterpret_cast<const char*>(m_cur_float_maps[i].data());
        for (int y = 0; y < H; ++y)
          std::memcpy(m->data + step * y, src + (k * N + static_cast<size_t>(y) * W) * elem, W * elem);
      }
  }

  // ComposeOutput is handed maps, so the refined values have to be written back before this call.
  if (output != nullptr && !ComposeOutput(maps, map_count, bbox, output, hi, lo)) return false;

  if (c >= 1) {
    // Saved this late because the refinement above still compares against the guide of the
    // previous call.
    if (!image_mode && (m_flags & (SEG_FLAG_CRF | SEG_FLAG_GUIDED_TEMPORAL)) && g != nullptr &&
        m_prev_guide.size() == guide.size())
      m_prev_guide = guide;
    if (bytes) {
      m_prev_byte_maps = m_cur_byte_maps;
    } else if (!(m_flags & SEG_FLAG_CRF)) {
      m_prev_float_maps = m_cur_float_maps;
    }
  }
  return true;
}
