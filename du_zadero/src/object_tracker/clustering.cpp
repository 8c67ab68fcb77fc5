/*
 * Joins confident windows into clusters by their pairwise overlap and averages them into boxes.
 * clusterConfident reads the windows from the linked result and writes labels, cluster count and,
 * for a single cluster, the detector box back to it. clusterBoxes later pairs those labels with
 * the confident windows by position, so link must come first and the window list must stay
 * unchanged between the two calls.
 */
#include "object_tracker/clustering.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "object_tracker/box_overlap.h"

namespace dovoradad {
namespace tld {

void Clustering::clusterConfident() {
  const std::vector<int32_t>& confident = result_->confidentWindows;
  const size_t n = confident.size();
  std::vector<float> distances(n > 1 ? n * (n - 1) / 2 : 0);
  std::vector<int32_t>& labels = result_->clusterLabels;
  labels.assign(n, 0);
  std::vector<float> overlaps(n);
  size_t k = 0;
  for (size_t i = 0; i + 1 < n; ++i) {
    // Only later windows are compared, so distances fill in the pair order that cluster expects:
    // (0,1), (0,2), (1,2) for three windows.
    const std::vector<int32_t> rest(confident.begin() + i + 1, confident.end());
    listOverlaps(windows_, confident[i], rest, overlaps.data());
    for (size_t j = 0; j < rest.size(); ++j) distances[k++] = 1.0f - overlaps[j];
  }
  cluster(distances, labels);
  // With no cluster or several, detectorBox is left as it was.
  if (result_->clusterCount == 1) meanBox();
}

// Pairs are taken in ascending distance, the earlier pair first among equal
// distances: the same order as searching the smallest unused pair each time,
// at n log n cost.
void Clustering::cluster(const std::vector<float>& distances, std::vector<int32_t>& labels) {
  const size_t n = labels.size();
  if (n == 0) {
    result_->clusterCount = 0;
    return;
  }
  if (n == 1) {
    labels[0] = 0;
    result_->clusterCount = 1;
    return;
  }
  std::fill(labels.begin(), labels.end(), -1);
  std::vector<int32_t> firstOf, secondOf;
  firstOf.reserve(distances.size());
  secondOf.reserve(distances.size());
  for (size_t i = 0; i + 1 < n; ++i)
    for (size_t j = i + 1; j < n; ++j) {
      firstOf.push_back(static_cast<int32_t>(i));
      secondOf.push_back(static_cast<int32_t>(j));
    }
  std::vector<size_t> order(distances.size());
  std::iota(order.begin(), order.end(), size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&distances](size_t a, size_t b) { return distances[a] < distances[b]; });
  int32_t next = 0, count = 0;
  for (size_t p : order) {
    const int32_t i = firstOf[p], j = secondOf[p];
    // The test is strict: at a cutoff of 0.5, two windows overlapping by exactly 0.5 are not
    // joined by that pair.
    const bool near = distances[p] < cutoff;
    // Near pairs come first, so chains form before far pairs open new clusters. With distances 0.2
    // for (0,1), 0.4 for (1,2) and 0.7 for (0,2), the first pair makes label 0, the second draws
    // point 2 into it, and the third changes nothing: one cluster.
    if (labels[i] == -1 && labels[j] == -1) {
      labels[i] = next;
      labels[j] = near ? next : next + 1;
      next += near ? 1 : 2;
      count += near ? 1 : 2;
    } else if (labels[i] == -1) {
      labels[i] = near ? labels[j] : next++;
      if (!near) ++count;
    } else if (labels[j] == -1) {
      labels[j] = near ? labels[i] : next++;
      if (!near) ++count;
    } else if (labels[i] != labels[j] && near) {
      // Copied because the loop overwrites labels[j] itself. The label given up is not reused, so
      // labels can have gaps and `count`, not `next`, is the number of clusters.
      const int32_t from = labels[j];
      for (int32_t& label : labels)
        if (label == from) label = labels[i];
      --count;
    }
  }
  result_->clusterCount = count;
}

// Runs only for a single cluster, so -1, which takes in every confident window, gives that
// cluster's mean.
void Clustering::meanBox() { result_->detectorBox = std::make_unique<TrackBox>(meanOf(-1)); }

TrackBox Clustering::meanOf(int32_t label) const {
  const std::vector<int32_t>& confident = result_->confidentWindows;
  const std::vector<int32_t>& labels = result_->clusterLabels;
  float x = 0.0f, y = 0.0f, w = 0.0f, h = 0.0f;
  size_t count = 0;
  for (size_t k = 0; k < confident.size(); ++k) {
    if (label != -1 && (k >= labels.size() || labels[k] != label)) continue;
    const int32_t i = confident[k];
    x += static_cast<float>(windows_[i].x);
    y += static_cast<float>(windows_[i].y);
    w += static_cast<float>(windows_[i].width);
    h += static_cast<float>(windows_[i].height);
    ++count;
  }
  TrackBox box;
  if (count == 0) return box;
  const float n = static_cast<float>(count);
  // Halves round up: x values 10 and 11 average 10.5 and give 11.
  box.x = static_cast<float>(std::floor(x / n + 0.5));
  box.y = static_cast<float>(std::floor(y / n + 0.5));
  box.width = static_cast<float>(std::floor(w / n + 0.5));
  box.height = static_cast<float>(std::floor(h / n + 0.5));
  return box;
}

std::vector<TrackBox> Clustering::clusterBoxes() const {
  // Sorting a copy keeps the stored labels in step with the confident windows; the boxes come out
  // in ascending label order.
  std::vector<int32_t> labels = result_->clusterLabels;
  std::sort(labels.begin(), labels.end());
  labels.erase(std::unique(labels.begin(), labels.end()), labels.end());
  std::vector<TrackBox> boxes;
  for (int32_t label : labels) boxes.push_back(meanOf(label));
  return boxes;
}

}  // namespace tld
}  // namespace dovoradad
