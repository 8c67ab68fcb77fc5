// Output composition: maps resampled to the caller's output and turned into a
// binary mask, a probability, a threshold ramp or a label index.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "dz/saturate.h"
#include "segment/gen_seg.h"

// Writes a linear function of y into the bits of a float: the exponent field then yields the power
// of two and the mantissa a straight line between powers. The result is approximate; for y = 0 it
// is about 0.971, not 1.
float seg_fast_exp(float y) {
  // Beyond this range the bit trick leaves the float range.
  y = std::isnan(y) ? 0.0f : std::min(std::max(y, -87.0f), 88.0f);
  const uint32_t bits = dz::saturate_f32_to_u32(12102203.0f * y + 1064866816.0f);
  float out;
  std::memcpy(&out, &bits, sizeof(out));
  return out;
}

// Converts the logit thresholds to the scale of the maps they are compared with. Probability scale
// takes precedence over byte scale, and the CRF flag counts only outside image mode. Logit 0
// becomes 0.5 as a probability; -5 and 5 become 0 and 255 as bytes. Either pointer may be null.
void GenSeg::GetThresholds(float* high, float* low) const {
  float h = m_seg_params.threshold_high, l = m_seg_params.threshold_low;
  const bool crf = (m_flags & SEG_FLAG_CRF) && !(m_flags & SEG_FLAG_IMAGE_MODE);
  if (crf || (m_flags & SEG_FLAG_PROBABILITY_OUTPUT)) {
    auto prob = [](float t) { return static_cast<float>(1.0 / (static_cast<double>(std::exp(-t)) + 1.0)); };
    h = prob(h);
    l = prob(l);
  } else if (m_flags & SEG_FLAG_BYTE_OUTPUT) {
    auto byte = [](float t) {
      return static_cast<float>(dz::saturate_f64_to_i32((static_cast<double>(t) + 5.0) / 10.0 * 255.0));
    };
    h = byte(h);
    l = byte(l);
  }
  if (high != nullptr) *high = h;
  if (low != nullptr) *low = l;
}

namespace {

// Two neighbouring map positions and the weight of b; a gets 1 - f.
struct Taps {
  int a, b;
  float f;
};

// Aligns pixel centres rather than corners and repeats the border. For 4 outputs over 2 map cells,
// X is -0.25, 0.25, 0.75 and 1.25, giving cell 0, then blends of 0.25 and 0.75, then cell 1.
std::vector<Taps> AxisTaps(int n_out, int n_map) {
  std::vector<Taps> t(n_out);
  const float s = static_cast<float>(n_map) / n_out;
  for (int i = 0; i < n_out; ++i) {
    const float X = s * (i + 0.5f) - 0.5f;
    const float fl = std::floor(X);
    const int c = dz::saturate_f32_to_i32(fl);
    if (c < 0) t[i] = {0, 0, 0.0f};
    else if (c >= n_map - 1) t[i] = {n_map - 1, n_map - 1, 0.0f};
    else t[i] = {c, c + 1, X - fl};
  }
  return t;
}

bool UsableImage(const cv_image_t* im) {
  return im != nullptr && im->data != nullptr &&
         (im->pixel_format == CV_PIX_FMT_GRAYF32 || im->pixel_format == CV_PIX_FMT_GRAY8);
}

}  // namespace

// The checks all run before the first write, so a false return leaves the outputs untouched. Maps
// are ordered region by region: 6 maps for 2 regions make n = 3, and region 1 starts at maps[3].
bool GenSeg::ComposeOutput(cv_image_t** maps, int map_count, const cv_segmenting_bbox_t* bbox,
                           cv_image_t* outputs, float hi, float lo) const {
  const bool per_region = (m_flags & SEG_FLAG_PER_REGION_OUTPUT) != 0;
  if (outputs == nullptr || map_count < 0 || (map_count > 0 && maps == nullptr)) return false;
  if (per_region && bbox == nullptr) return false;
  const int K = per_region ? std::max<int>(static_cast<int>(bbox->count), 1) : 1;
  const int n = map_count / K;
  const int Wo = outputs[0].width, Ho = outputs[0].height;
  // The outputs must share one size because the tap tables are built once and used for each of
  // them.
  for (int s = 0; s < K; ++s) {
    const cv_image_t& o = outputs[s];
    if (!UsableImage(&o) || o.width < 2 || o.height < 2 || o.width != Wo || o.height != Ho)
      return false;
  }
  int Wm = 0, Hm = 0;
  for (int i = 0; i < n * K; ++i) {
    const cv_image_t* m = maps[i];
    if (!UsableImage(m)) return false;
    if (i == 0) {
      Wm = m->width;
      Hm = m->height;
    }
    if (m->width != Wm || m->height != Hm || Wm < 1 || Hm < 1) return false;
    // A float output reads its maps as floats.
    if (outputs[i / std::max(n, 1)].pixel_format == CV_PIX_FMT_GRAYF32 &&
        m->pixel_format != CV_PIX_FMT_GRAYF32)
      return false;
  }
  const bool resample = n > 0 && (Wm != Wo || Hm != Ho);
  const std::vector<Taps> tx = resample ? AxisTaps(Wo, Wm) : std::vector<Taps>();
  const std::vector<Taps> ty = resample ? AxisTaps(Ho, Hm) : std::vector<Taps>();
  // The small term keeps the slope finite when hi equals lo.
  const float g = 1.0f / (hi - lo + 0.000001f);
  // The limit also catches the -infinity that ParseParam stores for a temperature of 0, which
  // times a score of 0 would give NaN.
  const float k = std::max(m_seg_params.prob_temperature, -5.0f);
  std::vector<float> values(std::max(n, 1));
  for (int s = 0; s < K; ++s) {
    cv_image_t& out = outputs[s];
    const bool out_float = out.pixel_format == CV_PIX_FMT_GRAYF32;
    const int64_t ostep = cv_image_row_step(&out);
    // The loops below write inside the window only, so this is what makes the rest of the image 0,
    // and the whole image when there are no maps.
    for (int y = 0; y < Ho; ++y) std::memset(out.data + ostep * y, 0, out_float ? 4 * Wo : Wo);
    if (n == 0) continue;
    const float* rect = nullptr;
    static const float kWhole[4] = {0, 0, 1, 1};
    if (bbox == nullptr) rect = kWhole;
    else if (bbox->count != 0 && bbox->boxes != nullptr && s < static_cast<int>(bbox->count))
      rect = bbox->boxes + 4 * s;
    else rect = bbox->rect;
    // Both ends of the window are inclusive in the loops below.
    const SegPixBox win = seg_window(rect, Wo, Ho);
    cv_image_t* const* group = maps + static_cast<int64_t>(s) * n;
    const bool maps_float = group[0]->pixel_format == CV_PIX_FMT_GRAYF32;
    auto sample = [&](int m, int x, int y) -> float {
      const cv_image_t* im = group[m];
      const int64_t step = cv_image_row_step(im);
      if (maps_float) {
        auto at = [&](int r, int c) { return reinterpret_cast<const float*>(im->data + step * r)[c]; };
        if (!resample) return at(y, x);
        const Taps& X = tx[x];
        const Taps& Y = ty[y];
        const float a = at(Y.a, X.a) + X.f * (at(Y.a, X.b) - at(Y.a, X.a));
        const float b = at(Y.b, X.a) + X.f * (at(Y.b, X.b) - at(Y.b, X.a));
        return a + Y.f * (b - a);
      }
      auto at = [&](int r, int c) { return static_cast<int>(im->data[step * r + c]); };
      if (!resample) return static_cast<float>(at(y, x));
      const Taps& X = tx[x];
      const Taps& Y = ty[y];
      // Byte maps drop the fraction at each step: between 10 and 13 at weight 0.5, 1.5 becomes 1
      // and the result is 11.
      const int a = at(Y.a, X.a) + static_cast<int>(X.f * (at(Y.a, X.b) - at(Y.a, X.a)));
      const int b = at(Y.b, X.a) + static_cast<int>(X.f * (at(Y.b, X.b) - at(Y.b, X.a)));
      return static_cast<float>(a + static_cast<int>(Y.f * (b - a)));
    };
    for (int y = win[1]; y <= win[3]; ++y) {
      unsigned char* row = out.data + ostep * y;
      for (int x = win[0]; x <= win[2]; ++x) {
        float result = 0.0f;
        if (n == 1) {
          const float v = sample(0, x, y);
          if (m_flags & SEG_FLAG_BINARY_OUTPUT) {
            result = v >= hi ? (out_float ? 1.0f : 255.0f) : 0.0f;
          } else if (m_flags & SEG_FLAG_PROBABILITY_OUTPUT) {
            // Undoes the byte scale of GetThresholds: 0 reads as -5 and 255 as 5.
            const float vv = maps_float ? v : -5.0f + v * 10.0f / 255.0f;
            // k is -1 / temperature, so with a positive temperature a higher score shrinks e and
            // raises the probability.
            const float e = seg_fast_exp(k * vv) + 1.0f;
            result = out_float ? 1.0f / e : static_cast<float>(dz::saturate_f32_to_i32(255.0f / e));
          } else if (v > hi) {
            result = out_float ? 1.0f : 255.0f;
          } else if (v > lo) {
            // Ramp between the thresholds: with lo 0 and hi 1, a score of 0.25 gives about 0.25 in
            // a float output.
            result = out_float ? (v - lo) * g
                               : static_cast<float>(dz::saturate_f32_to_i32((v - lo) * g * 255.0f));
          }
        } else {
          // Starting at or just above 0 makes index 0 the answer when no map has a larger score; a
          // tie keeps the lower index.
          float best = maps_float ? 1.1754944e-38f : 0.0f;
          int index = 0;
          for (int m = 0; m < n; ++m) {
            const float v = sample(m, x, y);
            if (v > best) {
              best = v;
              index = m;
            }
          }
          result = static_cast<float>(index);
        }
        if (out_float) reinterpret_cast<float*>(row)[x] = result;
        else row[x] = dz::saturate_i32_to_u8(dz::saturate_f32_to_i32(result));
      }
    }
  }
  return true;
}
