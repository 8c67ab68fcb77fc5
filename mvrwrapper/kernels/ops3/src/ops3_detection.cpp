/*
 * Turns raw location offsets and class scores into final detections by decoding boxes from priors,
 * suppressing overlaps within each class and writing rows of seven floats. The first pass picks
 * the surviving prior indices of each image, and the second copies them out once the total is
 * known. Survivors are held as indices, so boxes and scores are looked up again at writing time
 * and the per-image box lists must outlive the first pass. The C entry points check arguments or
 * run the forward routine under a guard, and dims[2] of the output descriptor carries back the
 * number of rows.
 */
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <map>
#include <utility>
#include <vector>

#include "mvr_guard.h"
#include "mvr_op3_detection.h"
#include "ops3_common.h"

namespace {

struct Box {
  float x1, y1, x2, y2;
};

// Offsets move the prior's centre in units of its own size and scale that size exponentially, each
// weighted by its variance. Prior (0.2, 0.2, 0.6, 0.4) with var[0] = 0.1 and offsets (1, 0, 0, 0)
// has its centre x moved from 0.4 to 0.44, which gives (0.24, 0.2, 0.64, 0.4).
Box decode(const float* prior, const float* var, const float* off) {
  const float w = prior[2] - prior[0];
  const float h = prior[3] - prior[1];
  const float cx0 = (prior[0] + prior[2]) * 0.5f;
  const float cy0 = (prior[1] + prior[3]) * 0.5f;
  const float cx = w * (var[0] * off[0]) + cx0;
  const float cy = h * (var[1] * off[1]) + cy0;
  const float bw = std::exp(var[2] * off[2]) * w;
  const float bh = std::exp(var[3] * off[3]) * h;
  const double hw = static_cast<double>(bw) * 0.5, hh = static_cast<double>(bh) * 0.5;
  return Box{static_cast<float>(cx - hw), static_cast<float>(cy - hh), static_cast<float>(cx + hw),
             static_cast<float>(cy + hh)};
}

float area(const Box& b) {
  // An inverted box counts as empty; without this, a box inverted on both axes would multiply two
  // negatives into a positive area.
  if (b.x2 < b.x1 || b.y2 < b.y1) return 0.0f;
  return (b.x2 - b.x1) * (b.y2 - b.y1);
}

// Intersection over union: (0, 0, 2, 2) and (1, 0, 3, 2) share 2 out of 4 + 4 - 2 = 6, so the
// result is about 0.33.
float overlap(const Box& a, const Box& b) {
  if (b.x1 > a.x2 || b.x2 < a.x1 || b.y1 > a.y2 || b.y2 < a.y1) return 0.0f;
  const Box i{std::max(a.x1, b.x1), std::max(a.y1, b.y1), std::min(a.x2, b.x2), std::min(a.y2, b.y2)};
  const float iw = i.x2 - i.x1, ih = i.y2 - i.y1;
  // Boxes that merely touch get past the first test with a zero extent and end here. The negated
  // form also sends a NaN extent to 0.
  if (!(iw > 0.0f && ih > 0.0f)) return 0.0f;
  const float inter = iw * ih;
  return inter / (area(a) + area(b) - inter);
}

// A limit stored as size_t where -1 means "none".
inline bool has_limit(size_t v) { return static_cast<int64_t>(v) >= 0; }

inline float clamp01(float v) {
  if (v > 1.0f) v = 1.0f;
  if (v < 0.0f) v = 0.0f;
  return v;
}

}  // namespace

extern "C" {

mvr_status mvr_detection_output_check(const mvr_kernel_context* ctx,
                                      const mvr_detection_output_param* param,
                                      const mvr_tensor_desc* location,
                                      const mvr_tensor_desc* confidence,
                                      const mvr_tensor_desc* prior, const mvr_tensor_desc* output) {
  if (ctx == nullptr || param == nullptr || location == nullptr || confidence == nullptr ||
      prior == nullptr || output == nullptr)
    return MVR_INVALID_ARGUMENTS;
  return ops3::is_f32(confidence) ? MVR_SUCCESS : MVR_NOT_SUPPORTED;
}

static mvr_status detection_output_forward(const mvr_kernel_context*,
                                           const mvr_detection_output_param* param,
                                           const mvr_tensor_desc* location, const float* loc,
                                           const mvr_tensor_desc* confidence, const float* conf,
                                           const mvr_tensor_desc* prior, const float* prior_data,
                                           mvr_tensor_desc* output, float* out) {
  if (!ops3::is_f32(confidence)) return MVR_NOT_SUPPORTED;
  const int64_t images = static_cast<int64_t>(location->dims[1]);
  const size_t priors = prior->dims[0] / 4;
  const size_t classes = param->num_classes;
  const int64_t background = static_cast<int64_t>(param->background_label_id);
  // Set before the early return, so an empty input reports zero rows instead of whatever the
  // descriptor held.
  output->dims[2] = 0;
  // With no locations, scores or priors there is nothing to detect, and the
  // empty tensors' data may be null.
  if (images < 1 || location->count == 0 || confidence->count == 0 || prior->count == 0) return MVR_SUCCESS;
  // The prior buffer holds the corners of all priors first and then four variances per prior, so
  // it must span priors * 8 floats.
  const float* prior_var = prior_data + priors * 4;

  // Per image: kept prior indices by ascending label.
  std::vector<std::map<int64_t, std::vector<size_t>>> kept(static_cast<size_t>(images));
  std::vector<std::vector<Box>> boxes(static_cast<size_t>(images));
  // Candidates of each class: (score, prior) by ascending prior, gathered in
  // one pass over the scores (a pass per class read the whole score block
  // with a stride of `classes` each time).
  std::vector<std::vector<std::pair<float, size_t>>> cand(classes);
  std::vector<unsigned char> wanted(priors);
  uint64_t total = 0;
  for (int64_t img = 0; img < images; ++img) {
    const float* l = loc + static_cast<size_t>(img) * priors * 4;
    const float* c = conf + static_cast<size_t>(img) * priors * classes;
    for (auto& list : cand) list.clear();
    std::fill(wanted.begin(), wanted.end(), 0);
    for (size_t p = 0; p < priors; ++p)
      for (size_t cls = 0; cls < classes; ++cls) {
        const float s = c[p * classes + cls];
        // The threshold is strict: a score equal to it is dropped, and so is NaN. The signed
        // comparison lets a background label of -1 match no class.
        if (static_cast<int64_t>(cls) != background && s > param->confidence_threshold) {
          cand[cls].emplace_back(s, p);
          wanted[p] = 1;
        }
      }
    // With no background class (-1) every class still decodes against the
    // shared location set. Only priors some class may keep are decoded.
    std::vector<Box>& decoded = boxes[static_cast<size_t>(img)];
    // The zero boxes are placeholders that keep the list indexed by prior. They are not read
    // later, since an index enters a candidate list only together with its wanted mark.
    decoded.assign(priors, Box{0, 0, 0, 0});
    for (size_t p = 0; p < priors; ++p)
      if (wanted[p]) decoded[p] = decode(prior_data + 4 * p, prior_var + 4 * p, l + 4 * p);
    auto& per_label = kept[static_cast<size_t>(img)];
    size_t count = 0;
    for (size_t cls = 0; cls < classes; ++cls) {
      if (static_cast<int64_t>(cls) == background) continue;
      // Highest score first, the lower prior first among equal scores (the
      // order a stable sort of the ascending list gives), and only the first
      // top_k of that order are placed.
      std::vector<std::pair<float, size_t>>& list = cand[cls];
      const auto first_ranked = [](const auto& a, const auto& b) {
        return a.first > b.first || (a.first == b.first && a.second < b.second);
      };
      size_t n = list.size();
      if (has_limit(param->top_k) && param->top_k < n) n = param->top_k;
      // Entries past n stay in unspecified order and are not visited. With top_k = 2 and scores
      // 0.6, 0.9, 0.9 at priors 0, 1, 2, the loop below sees prior 1 and then prior 2.
      std::partial_sort(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(n), list.end(),
                        first_ranked);
      std::vector<size_t>& keep = per_label[static_cast<int64_t>(cls)];
      for (size_t i = 0; i < n; ++i) {
        const size_t p = list[i].second;
        bool ok = true;
        // Greedy suppression relies on the ranking above: a candidate is compared only with
        // better-ranked boxes already kept in its class, so a suppressed box suppresses nothing
        // itself. An overlap equal to the threshold is kept, while a NaN overlap fails the
        // comparison and drops the candidate.
        for (size_t k : keep)
          if (!(overlap(decoded[p], decoded[k]) <= param->nms_threshold)) {
            ok = false;
            break;
          }
        if (ok) keep.push_back(p);
      }
      count += keep.size();
    }
    // This limit covers all classes of one image together, unlike top_k, which applies per class
    // before suppression. Zero is a real limit and empties the image.
    if (has_limit(param->keep_top_k) && count > param->keep_top_k) {
      struct Det {
        float score;
        int64_t label;
        size_t index;
      };
      std::vector<Det> all;
      for (const auto& kv : per_label)
        for (size_t p : kv.second) all.push_back(Det{c[p * classes + kv.first], kv.first, p});
      std::sort(all.begin(), all.end(), [](const Det& a, const Det& b) { return a.score > b.score; });
      all.resize(param->keep_top_k);
      for (auto& kv : per_label) kv.second.clear();
      // Refilling from the score-sorted list leaves each label's indices in descending score, and
      // the map still yields labels in ascending order.
      for (const Det& d : all) per_label[d.label].push_back(d.index);
      count = param->keep_top_k;
    }
    total += count;
  }

  // Only rows that fit are written, and only those are reported.
  const uint64_t capacity = output->dims[1];
  // With 12 detections and room for 10, dims[2] becomes 10, and the two left out are the last in
  // image and label order, whatever their scores.
  const uint64_t rows = std::min<uint64_t>(total, capacity);
  output->dims[2] = rows;
  uint64_t written = 0;
  for (int64_t img = 0; img < images && written < rows; ++img) {
    const float* c = conf + static_cast<size_t>(img) * priors * classes;
    for (const auto& kv : kept[static_cast<size_t>(img)]) {
      for (size_t p : kv.second) {
        // Leaves only the current label's list; later labels stop here at once, and the outer
        // condition then ends the images.
        if (written >= rows) break;
        const Box& b = boxes[static_cast<size_t>(img)][p];
        float* r = out + written * 7;
        r[0] = static_cast<float>(img);
        r[1] = static_cast<float>(kv.first);
        r[2] = c[p * classes + static_cast<size_t>(kv.first)];
        // Clamping is applied only to the written row, so suppression has compared boxes that may
        // reach outside 0 to 1.
        r[3] = clamp01(b.x1);
        r[4] = clamp01(b.y1);
        r[5] = clamp01(b.x2);
        r[6] = clamp01(b.y2);
        ++written;
      }
    }
  }
  return MVR_SUCCESS;
}

mvr_status mvr_detection_output_forward(const mvr_kernel_context* ctx,
                                        const mvr_detection_output_param* param,
                                        const mvr_tensor_desc* location, const float* loc,
                                        const mvr_tensor_desc* confidence, const float* conf,
                                        const mvr_tensor_desc* prior, const float* prior_data,
                                        mvr_tensor_desc* output, float* out) {
  // Per-image and per-prior lists sized from the descriptors.
  return mvr_guard::run("mvr_detection_output_forward", [&] {
    return detection_output_forward(ctx, param, location, loc, confidence, conf, prior, prior_data,
                                    output, out);
  });
}

}  // extern "C"
