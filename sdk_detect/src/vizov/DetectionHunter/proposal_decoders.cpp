#include <algorithm>
#include <queue>

#include "rcnnDetect.h"
#include "utils/log.h"

namespace {

using protector::ShadowBlob;

struct Candidate {
  float score;
  int64_t position;  // ((group * widest + column) * tallest + row) * anchors + anchor
  int group, row, col, anchor, cls;
};

// The lower of two heap entries: lower score, or on equal scores the smaller
// position.
struct HigherOnTop {
  bool operator()(const Candidate& a, const Candidate& b) const {
    if (a.score != b.score) return a.score > b.score;
    return a.position > b.position;
  }
};
using MinHeap = std::priority_queue<Candidate, std::vector<Candidate>, HigherOnTop>;

// Every entry out of the heap, highest first.
std::vector<Candidate> Drain(MinHeap& heap) {
  std::vector<Candidate> out;
  out.reserve(heap.size());
  while (!heap.empty()) {
    out.push_back(heap.top());
    heap.pop();
  }
  std::reverse(out.begin(), out.end());
  return out;
}

void PushBounded(MinHeap& heap, const Candidate& c, int64_t bound) {
  heap.push(c);
  while (static_cast<int64_t>(heap.size()) > bound) heap.pop();
}

std::vector<DetectionBox> Suppressed(const std::vector<DetectionBox>& boxes, int mode,
                                     float threshold, int limit) {
  std::vector<int> kept;
  suppressBoxes(boxes.data(), static_cast<int>(boxes.size()), &kept, mode, threshold);
  std::vector<DetectionBox> out;
  for (int k : kept) {
    if (static_cast<int>(out.size()) >= limit) break;
    out.push_back(boxes[k]);
  }
  return out;
}

// The anchor of a cell decoded with its deltas.
DetectionBox DecodeAt(const std::vector<float>& anchor, int sx, int sy, const BlobView& deltas,
                      int a, int row, int col) {
  const float ox = static_cast<float>(sx) * static_cast<float>(col);
  const float oy = static_cast<float>(sy) * static_cast<float>(row);
  DetectionBox box;
  DecodeDeltas(anchor[0] + ox, anchor[1] + oy, anchor[2] + ox, anchor[3] + oy,
               deltas.At(4 * a, row, col), deltas.At(4 * a + 1, row, col),
               deltas.At(4 * a + 2, row, col), deltas.At(4 * a + 3, row, col), &box);
  return box;
}

void MapBox(DetectionBox& box, const DecodeSizes& s) {
  const float mx = static_cast<float>(s.shift_x - s.margin), my = static_cast<float>(s.shift_y - s.margin);
  float x1 = box.x1 + mx, x2 = box.x2 + mx;
  if (s.mirrored) {
    // Box centres are continuous (the anchors centre on (c + 0.5) strides),
    // so the mirror image's x is input_w - x in the input.
    const float w = static_cast<float>(s.input_w);
    const float left = w - x2;
    x2 = w - x1;
    x1 = left;
  }
  box.x1 = MapToFrame(x1, s.frame_w, s.input_w);
  box.x2 = MapToFrame(x2, s.frame_w, s.input_w);
  box.y1 = MapToFrame(box.y1 + my, s.frame_h, s.input_h);
  box.y2 = MapToFrame(box.y2 + my, s.frame_h, s.input_h);
}

bool SameGrid(const BlobView& a, const BlobView& b) { return a.h == b.h && a.w == b.w; }

// One group's score and delta blobs fetched by name and checked.
struct Group {
  BlobView scores, deltas;
  ShadowBlob score_blob, delta_blob;
  int anchors = 0;
};

bool FetchGroups(const DetectorHunterParam& p, protector::CaffeModel& rpn, int score_channels_per,
                 std::vector<Group>* groups, int* classes) {
  const size_t count = p.rpn_output_name.size();
  if (count == 0 || p.anchors.size() < count || p.stride_x.size() < count) return false;
  try {
    for (size_t g = 0; g < count; ++g) {
      if (p.rpn_output_name[g].size() < 2 || p.anchors[g].empty()) return false;
      Group group{BlobView(), BlobView(), rpn.GetBlobByName(p.rpn_output_name[g][0], false),
                  rpn.GetBlobByName(p.rpn_output_name[g][1], false),
                  static_cast<int>(p.anchors[g].size())};
      if (!ViewOf(group.score_blob, &group.scores) || !ViewOf(group.delta_blob, &group.deltas))
        return false;
      groups->push_back(std::move(group));
    }
  } catch (const std::exception&) {
    return false;  // a configured name the network does not have
  }
  int k = score_channels_per;
  if (k == 0) {
    // Class count of the all-in-one layout from the first group.
    const Group& first = (*groups)[0];
    if (first.scores.c % first.anchors != 0) return false;
    k = static_cast<int>(first.scores.c / first.anchors);
    if (k <= 0) return false;
  }
  for (const Group& group : *groups) {
    if (group.scores.c != static_cast<int64_t>(k) * group.anchors ||
        group.deltas.c != 4 * static_cast<int64_t>(group.anchors) ||
        !SameGrid(group.scores, group.deltas))
      return false;
    for (const auto& anchor : p.anchors[&group - groups->data()])
      if (anchor.size() < 4) return false;
  }
  *classes = k;
  return true;
}

// Widest, tallest and largest anchor count over the groups, for positions.
void Extents(const std::vector<Group>& groups, int64_t* w, int64_t* h, int64_t* a) {
  *w = *h = *a = 1;
  for (const Group& g : groups) {
    *w = std::max(*w, g.scores.w);
    *h = std::max(*h, g.scores.h);
    *a = std::max<int64_t>(*a, g.anchors);
  }
}

}  // namespace

std::vector<DetectionBox> DecodeSingleGroup(const DetectorHunterParam& p,
                                            const std::vector<ShadowBlob>& outputs,
                                            const DecodeSizes& sizes) {
  const size_t needed = p.rpn_output_orientation ? 3 : 2;
  if (p.anchors.empty() || p.anchors[0].empty() || p.stride_x.empty()) return {};
  const std::vector<std::vector<float>>& anchors = p.anchors[0];
  const int64_t A = static_cast<int64_t>(anchors.size());
  BlobView deltas, scores, orient;
  bool ok = outputs.size() >= needed && ViewOf(outputs[0], &deltas) &&
            ViewOf(outputs[1], &scores) && deltas.c == 4 * A && scores.c == 2 * A &&
            SameGrid(deltas, scores);
  if (ok && p.rpn_output_orientation)
    ok = ViewOf(outputs[2], &orient) && orient.c == 4 * A && SameGrid(deltas, orient);
  for (const auto& anchor : anchors) ok = ok && anchor.size() >= 4;
  if (!ok) {
    DZ_LOGE("proposal network outputs do not match the configured anchors");
    return {};
  }
  std::vector<Candidate> candidates;
  candidates.reserve(static_cast<size_t>(A * deltas.h * deltas.w));
  for (int r = 0; r < deltas.h; ++r)
    for (int c = 0; c < deltas.w; ++c)
      for (int a = 0; a < A; ++a)
        candidates.push_back(
            {scores.At(A + a, r, c), (static_cast<int64_t>(r) * deltas.w + c) * A + a, 0, r, c, a, 0});
  const size_t n = std::min(candidates.size(), static_cast<size_t>(std::max(p.rpn_pre_topk, 0)));
  std::partial_sort(candidates.begin(), candidates.begin() + static_cast<ptrdiff_t>(n),
                    candidates.end(), [](const Candidate& a, const Candidate& b) {
                      if (a.score != b.score) return a.score > b.score;
                      return a.position < b.position;
                    });
  const float w_in = static_cast<float>(sizes.input_w), h_in = static_cast<float>(sizes.input_h);
  std::vector<DetectionBox> boxes;
  for (size_t i = 0; i < n; ++i) {
    const Candidate& cand = candidates[i];
    const std::vector<float>& anchor = anchors[cand.anchor];
    if (p.rpn_drop_boxes_runoff_image) {
      const float ox = static_cast<float>(p.stride_x[0]) * static_cast<float>(cand.col);
      const float oy = static_cast<float>(p.stride_y[0]) * static_cast<float>(cand.row);
      const float x1 = anchor[0] + ox, x2 = anchor[2] + ox, y1 = anchor[1] + oy, y2 = anchor[3] + oy;
      if (!(x1 >= 0.f && x1 <= w_in && x2 >= 0.f && x2 <= w_in && y1 >= 0.f && y1 <= h_in &&
            y2 >= 0.f && y2 <= h_in))
        continue;
    }
    DetectionBox box = DecodeAt(anchor, p.stride_x[0], p.stride_y[0], deltas, cand.anchor,
                                cand.row, cand.col);
    MapBox(box, sizes);
    box.score = cand.score;
    if (p.rpn_output_orientation) {
      // Groups in the order 0, 3, 2, 1 give rotations 0, 1, 2, 3.
      static const int kGroupOf[4] = {0, 3, 2, 1};
      float best = orient.At(cand.anchor, cand.row, cand.col);
      box.rotation = 0;
      for (int q = 1; q < 4; ++q) {
        const float v = orient.At(kGroupOf[q] * A + cand.anchor, cand.row, cand.col);
        if (v > best) {
          best = v;
          box.rotation = q;
        }
      }
    }
    if (box.score < p.rpn_thres[0]) continue;
    boxes.push_back(box);
  }
  return Suppressed(boxes, 0, p.rpn_nms, p.rpn_aft_topk);
}

std::vector<DetectionBox> DecodeAllInOne(const DetectorHunterParam& p, protector::CaffeModel& rpn,
                                         const DecodeSizes& sizes) {
  std::vector<Group> groups;
  int K = 0;
  if (!FetchGroups(p, rpn, 0, &groups, &K)) {
    DZ_LOGE("proposal network outputs do not match the configured groups");
    return {};
  }
  const float t = p.rpn_thres[std::clamp(p.equalize_state, 0, 2)];
  int64_t wmax, hmax, amax;
  Extents(groups, &wmax, &hmax, &amax);
  const int64_t bound = static_cast<int64_t>(groups.size()) * std::max(p.rpn_pre_topk, 0);
  MinHeap heap;
  for (size_t g = 0; g < groups.size() && bound > 0; ++g) {
    const Group& group = groups[g];
    for (int r = 0; r < group.scores.h; ++r)
      for (int c = 0; c < group.scores.w; ++c)
        for (int a = 0; a < group.anchors; ++a) {
          float best = -1.0f;
          int cls = 0;
          for (int k = 0; k < K; ++k) {
            const float v = group.scores.At(static_cast<int64_t>(k) * group.anchors + a, r, c);
            if (v > best) {
              best = v;
              cls = k;
            }
          }
          if (!(best >= t)) continue;
          const int64_t pos = ((static_cast<int64_t>(g) * wmax + c) * hmax + r) * amax + a;
          PushBounded(heap, {best, pos, static_cast<int>(g), r, c, a, cls}, bound);
        }
  }
  std::vector<DetectionBox> boxes;
  for (const Candidate& cand : Drain(heap)) {
    const Group& group = groups[cand.group];
    DetectionBox box = DecodeAt(p.anchors[cand.group][cand.anchor], p.stride_x[cand.group],
                                p.stride_y[cand.group], group.deltas, cand.anchor, cand.row,
                                cand.col);
    MapBox(box, sizes);
    box.score = cand.score;
    if (p.keep_label) {
      box.label = cand.cls;
    } else if (p.class_map.count(cand.cls) != 0) {
      const float h = box.y2 - box.y1;
      const float ratio = h != 0.f ? (box.x2 - box.x1) / h : 0.f;
      box.label = (ratio > 0.8f && ratio < 1.2f) ? 37017 : 221488;
    } else {
      box.label = 1;
    }
    box.rotation = p.ignore_orientation ? 0 : cand.cls;
    if (box.score < t) continue;
    boxes.push_back(box);
  }
  return Suppressed(boxes, 0, p.rpn_nms, p.rpn_aft_topk);
}

std::vector<DetectionBox> DecodeMultiGroup(const DetectorHunterParam& p,
                                           protector::CaffeModel& rpn, const DecodeSizes& sizes) {
  std::vector<Group> groups;
  int K = 0;
  if (!FetchGroups(p, rpn, 2, &groups, &K)) {
    DZ_LOGE("proposal network outputs do not match the configured groups");
    return {};
  }
  int64_t wmax, hmax, amax;
  Extents(groups, &wmax, &hmax, &amax);
  std::vector<Candidate> all;
  for (size_t g = 0; g < groups.size(); ++g) {
    const Group& group = groups[g];
    MinHeap heap;
    if (p.rpn_pre_topk > 0) {
      for (int r = 0; r < group.scores.h; ++r)
        for (int c = 0; c < group.scores.w; ++c)
          for (int a = 0; a < group.anchors; ++a) {
            const float s = group.scores.At(group.anchors + a, r, c);
            if (!(s >= p.rpn_thres[0])) continue;
            const int64_t pos = ((static_cast<int64_t>(g) * wmax + c) * hmax + r) * amax + a;
            PushBounded(heap, {s, pos, static_cast<int>(g), r, c, a, 0}, p.rpn_pre_topk);
          }
    }
    const std::vector<Candidate> kept = Drain(heap);
    all.insert(all.end(), kept.begin(), kept.end());
  }
  std::stable_sort(all.begin(), all.end(),
                   [](const Candidate& a, const Candidate& b) { return a.score > b.score; });

  std::vector<DetectionBox> boxes;
  boxes.reserve(all.size());
  const float w_in = static_cast<float>(sizes.input_w), h_in = static_cast<float>(sizes.input_h);
  for (const Candidate& cand : all) {
    DetectionBox box = DecodeAt(p.anchors[cand.group][cand.anchor], p.stride_x[cand.group],
                                p.stride_y[cand.group], groups[cand.group].deltas, cand.anchor,
                                cand.row, cand.col);
    if (p.objectflow2) {
      box.label = cand.group;
      box.x1 = std::clamp(box.x1, 0.f, w_in);
      box.x2 = std::clamp(box.x2, 0.f, w_in);
      box.y1 = std::clamp(box.y1, 0.f, h_in);
      box.y2 = std::clamp(box.y2, 0.f, h_in);
    } else {
      MapBox(box, sizes);
    }
    // The heap score travels with the box, so a configuration without a
    // detection stage still reports it.
    box.score = cand.score;
    boxes.push_back(box);
  }

  const float shift = static_cast<float>(std::max(sizes.frame_w, sizes.frame_h));
  auto shifted = [shift](DetectionBox b) {
    const float d = shift * static_cast<float>(b.label);
    b.x1 += d;
    b.x2 += d;
    b.y1 += d;
    b.y2 += d;
    return b;
  };
  std::vector<char> live(boxes.size(), 1);
  std::vector<DetectionBox> out;
  const float min_size = static_cast<float>(p.rpn_min_proposal_size);
  for (size_t i = 0; i < boxes.size() && static_cast<int>(out.size()) < p.rpn_aft_topk; ++i) {
    if (!live[i]) continue;
    for (size_t j = i + 1; j < boxes.size(); ++j) {
      if (!live[j]) continue;
      const bool too_close = p.objectflow2
                                 ? OverlapIoUPlain(shifted(boxes[i]), shifted(boxes[j])) >= p.rpn_nms
                                 : OverlapIoU(boxes[i], boxes[j]) > p.rpn_nms;
      if (too_close) live[j] = 0;
    }
    const DetectionBox& b = boxes[i];
    if (b.x2 - b.x1 + 1.f > min_size && b.y2 - b.y1 + 1.f > min_size) out.push_back(b);
  }
  if (p.objectflow2)
    for (DetectionBox& b : out) b.label = 0;
  return out;
}
