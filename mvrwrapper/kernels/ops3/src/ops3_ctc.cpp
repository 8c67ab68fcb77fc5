/*
 * Decodes frame-by-frame class probabilities into label sequences, with class 0 as the blank. The
 * indicator marks where each sequence lies in its column; the forward checks that run, wraps it in
 * a strided view of the input and a strided output cursor, and hands both to one of three decoders
 * picked by mode. Labels are packed from the slot of the sequence's first frame, and the slots
 * after them keep the -1 written at the start. The exported forward runs all this inside a guard.
 */
#include <cstdio>
#include <queue>
#include <vector>

#include "mvr_guard.h"
#include "mvr_op3_ctc.h"
#include "ops3_common.h"

namespace {

// Where one sequence's results go: slot k is element (start + k) * N + n.
struct Sink {
  float* labels;
  float* offsets;
  float* scores;
  size_t base, step, count;
  void emit(int label, int offset, float score) {
    const size_t at = base + count * step;
    labels[at] = static_cast<float>(label);
    // The decoders count frames from the start of their sequence, so the stored offset is relative
    // to it and not to the whole tensor.
    if (offsets != nullptr) offsets[at] = static_cast<float>(offset);
    if (scores != nullptr) scores[at] = score;
    ++count;
  }
  void emit_label(int label) {
    labels[base + count * step] = static_cast<float>(label);
    ++count;
  }
};

// Frame argmax from (best, index) over classes [first, c): strictly greater
// wins, and the scan stops once the best exceeds 0.5.
inline void frame_argmax(const float* p, int first, int c, float* best, int* index) {
  for (int k = first; k < c; ++k) {
    if (p[k] > *best) {
      *best = p[k];
      *index = k;
      // Where a frame's probabilities sum to 1, no other class can beat one above 0.5.
      if (*best > 0.5f) return;
    }
  }
}

struct Frames {
  const float* prob;
  size_t stride;  // floats between consecutive frames of one sequence
  int c;
  const float* at(int t) const { return prob + static_cast<size_t>(t) * stride; }
};

// Merges equal neighbouring winners and drops blanks, keeping the best frame of each run. Winners
// 0, 3, 3, 0, 3 with scores 0.9, 0.6, 0.8, 0.7, 0.5 give label 3 at offset 2 with 0.8, then label
// 3 again at offset 4 with 0.5: the blank between them keeps them apart.
void best_path(const Frames& f, int len, Sink* out) {
  int label = 0, offset = 0;
  float score = 0.0f;
  for (int t = 0; t < len; ++t) {
    float s = -1.0f;
    int m = -1;
    frame_argmax(f.at(t), 0, f.c, &s, &m);
    if (m == label) {
      if (label != 0 && s > score) {
        score = s;
        offset = t;
      }
    } else {
      if (label != 0) out->emit(label, offset, score);
      label = m;
      score = s;
      offset = t;
    }
  }
  // A label still running at the last frame has no change after it to trigger its output.
  if (label != 0) out->emit(label, offset, score);
}

inline bool separator(const Frames& f, int t, float threshold) {
  return f.c >= 1 && f.at(t)[0] >= threshold;
}

// Yields one label per stretch between separator frames: the class with the highest single
// probability anywhere in the stretch. The offset given is that of the separator that closes it,
// or the last frame if none does.
void best_path_split(const Frames& f, int len, float threshold, Sink* out) {
  int label = -1;
  float score = -1.0f;
  bool open = false;
  for (int t = 0; t < len; ++t) {
    if (separator(f, t, threshold)) {
      if (open) out->emit(label, t, score);
      label = -1;
      score = -1.0f;
      open = false;
      continue;
    }
    // Starts at class 1 so the blank cannot win. score and label carry over from frame to frame,
    // so a later frame replaces them only with a higher probability.
    frame_argmax(f.at(t), 1, f.c, &score, &label);
    open = true;
    if (t == len - 1) out->emit(label, len - 1, score);
  }
}

struct Prefix {
  std::vector<int> labels;
  // p is the probability that the piece decodes to exactly these labels, mass the probability that
  // it decodes to something longer that begins with them.
  float p = 0.0f, mass = 0.0f;
  // For each frame t, the probability of having produced these labels by t with the path ending in
  // a blank (gb) or in the last label (gn).
  std::vector<float> gb, gn;
};

// Prefix search over frames [t0, t0 + len); writes the best labelling.
void prefix_search(const Frames& f, int t0, int len, Sink* out) {
  auto y = [&](int k, int t) { return f.at(t0 + t)[k]; };
  // Classes that never rise above 0.0001 in this piece are left out, which narrows every extension
  // step.
  std::vector<int> cand;
  for (int k = 1; k < f.c; ++k)
    for (int t = 0; t < len; ++t)
      if (y(k, t) > 0.0001f) {
        cand.push_back(k);
        break;
      }
  std::vector<Prefix> pool;
  pool.reserve(64);
  Prefix root;
  root.gb.resize(len);
  root.gn.assign(len, 0.0f);
  float run = 1.0f;
  // The empty labelling is reached only by blanks all the way. len must be at least 1, as the next
  // line reads the last frame.
  for (int t = 0; t < len; ++t) root.gb[t] = run = run * y(0, t);
  root.p = root.gb[len - 1];
  root.mass = 1.0f - root.p;
  pool.push_back(root);
  size_t best = 0;
  float best_p = root.p;
  // No longer labelling can win, so nothing is emitted. Blanks of 0.9 and 0.9 give p = 0.81 and
  // mass 0.19, which ends here.
  if (!(root.mass > best_p)) return;
  auto by_mass = [&pool](size_t a, size_t b) { return pool[a].mass < pool[b].mass; };
  // Holds indices into pool, not pointers, because pool may reallocate as it grows.
  std::priority_queue<size_t, std::vector<size_t>, decltype(by_mass)> heap(by_mass);
  size_t q = 0;
  for (;;) {
    float remaining = pool[q].mass;
    for (int k : cand) {
      Prefix e;
      // Taken anew for each candidate, since the push_back below can move the pool and leave the
      // reference dangling.
      const Prefix& pq = pool[q];
      e.labels = pq.labels;
      e.labels.push_back(k);
      e.gb.assign(len, 0.0f);
      e.gn.assign(len, 0.0f);
      // A label that repeats the previous one needs a blank in between, so only paths ending in a
      // blank may lead to it.
      const bool repeat = !pq.labels.empty() && pq.labels.back() == k;
      e.gn[0] = pq.labels.empty() ? y(k, 0) : 0.0f;
      float m = e.gn[0];
      for (int t = 1; t < len; ++t) {
        const float fresh = pq.gb[t - 1] + (repeat ? 0.0f : pq.gn[t - 1]);
        // With two frames of blank 0.4 and label 1 at 0.6, extending the empty prefix by 1 gives
        // gn = 0.6, 0.6 and gb = 0, 0.24. Then p is 0.84 and mass 0, beating the empty labelling's
        // 0.16.
        e.gn[t] = y(k, t) * (fresh + e.gn[t - 1]);
        e.gb[t] = y(0, t) * (e.gb[t - 1] + e.gn[t - 1]);
        m = m + y(k, t) * fresh;
      }
      e.p = e.gn[len - 1] + e.gb[len - 1];
      e.mass = m - e.p;
      const float e_p = e.p, e_mass = e.mass;
      pool.push_back(std::move(e));
      const size_t id = pool.size() - 1;
      if (e_p > best_p) {
        best = id;
        best_p = e_p;
      }
      // A prefix whose extensions together cannot beat the best labelling is never expanded.
      if (e_mass > best_p) heap.push(id);
      // What is left bounds the share of the labels not yet tried, so the loop can stop early.
      remaining = remaining - e_mass;
      if (!(remaining > best_p)) break;
    }
    if (heap.empty()) break;
    q = heap.top();
    heap.pop();
    // The heap gives the largest mass first, so once this one cannot win, no other can.
    if (!(pool[q].mass > best_p)) break;
  }
  for (int label : pool[best].labels) out->emit_label(label);
}

void prefix_pieces(const Frames& f, int len, float threshold, Sink* out) {
  int t = 0;
  while (t < len) {
    while (t < len && separator(f, t, threshold)) ++t;
    const int start = t;
    while (t < len && !separator(f, t, threshold)) ++t;
    // Trailing separators leave an empty piece, which the search cannot take.
    if (t > start) prefix_search(f, start, t - start, out);
  }
}

}  // namespace

extern "C" {

mvr_status mvr_ctc_check(const mvr_kernel_context* ctx, const mvr_tensor_desc* indicator,
                         const mvr_tensor_desc* probabilities, const mvr_tensor_desc* output) {
  if (ctx == nullptr || indicator == nullptr || probabilities == nullptr || output == nullptr)
    return MVR_INVALID_ARGUMENTS;
  return ops3::is_f32(indicator) ? MVR_SUCCESS : MVR_NOT_SUPPORTED;
}

static mvr_status ctc_forward(const mvr_kernel_context*, int32_t mode,
                              const mvr_tensor_desc* indicator_desc, const float* indicator,
                              const mvr_tensor_desc* probability_desc, const float* probabilities,
                              const mvr_tensor_desc*, float* labels, float threshold,
                              float* offsets, float* scores) {
  if (!ops3::is_f32(indicator_desc)) return MVR_NOT_SUPPORTED;
  const int c = static_cast<int>(probability_desc->dims[0]);
  const size_t n = probability_desc->dims[1];
  const int t_count = static_cast<int>(probability_desc->dims[2]);
  // Only labels is filled; entries of offsets and scores past the last emitted label keep what
  // they held.
  for (size_t i = 0; i < static_cast<size_t>(t_count) * n; ++i) labels[i] = -1.0f;
  for (size_t col = 0; col < n; ++col) {
    int start = 0;
    while (start < t_count) {
      // A sequence opens with minus its length, followed by ones: -3, 1, 1 is three frames. A zero
      // ends the column, and another negative value starts the next sequence.
      const float d = indicator[static_cast<size_t>(start) * n + col];
      if (d == 0.0f) break;
      int j = 1;
      while (start + j < t_count && indicator[static_cast<size_t>(start + j) * n + col] == 1.0f) ++j;
      // The announced length must be exactly the run; anything else (a
      // fraction, NaN, a length past the end) is inconsistent.
      const double len = -static_cast<double>(d);
      if (!(len >= 1.0 && len < static_cast<double>(t_count) + 1.0) || static_cast<int>(len) != j) {
        std::fputs("equence length should be equal\n", stderr);
        return MVR_INVALID_ARGUMENTS;
      }
      // Every decoder reads the blank (class 0) of each frame: probabilities
      // of no classes hold nothing to read.
      if (c < 1) return MVR_INVALID_ARGUMENTS;
      Frames f{probabilities + (static_cast<size_t>(start) * n + col) * static_cast<size_t>(c),
               n * static_cast<size_t>(c), c};
      Sink sink{labels, offsets, scores, static_cast<size_t>(start) * n + col, n, 0};
      if (mode == 0) best_path(f, j, &sink);
      else if (mode == 1) best_path_split(f, j, threshold, &sink);
      else {
        // Every mode other than 0 and 1 lands here. The search finds a whole labelling, with no
        // frame or score for its single labels.
        sink.offsets = sink.scores = nullptr;
        prefix_pieces(f, j, threshold, &sink);
      }
      start += j;
    }
  }
  return MVR_SUCCESS;
}

mvr_status mvr_ctc_forward(const mvr_kernel_context* ctx, int32_t mode,
                           const mvr_tensor_desc* indicator_desc, const float* indicator,
                           const mvr_tensor_desc* probability_desc, const float* probabilities,
                           const mvr_tensor_desc* output, float* labels, float threshold,
                           float* offsets, float* scores) {
  // The prefix search keeps every prefix it extends: its memory grows with
  // the probabilities.
  return mvr_guard::run("mvr_ctc_forward", [&] {
    return ctc_forward(ctx, mode, indicator_desc, indicator, probability_desc, probabilities,
                       output, labels, threshold, offsets, scores);
  });
}

}  // extern "C"
