#include "object_tracker/exposure.h"

#include <algorithm>
#include <cmath>

namespace dovoradad {

void ScaledLevels(float factor, uint8_t levels[256]) {
  for (int v = 0; v < 256; ++v)
    levels[v] = static_cast<uint8_t>(std::min(255L, std::lround(static_cast<float>(v) * factor)));
}

std::vector<double> ExposureEstimate::CellMeans(const uint8_t* grey, int width, int height, int stride,
                                                int pixelBytes, int step) {
  if (grey == nullptr || width < kColumns || height < kRows || pixelBytes < 1 || step < 1) return {};
  std::vector<double> means(kColumns * kRows, 0.0);
  for (int r = 0; r < kRows; ++r) {
    const int64_t y0 = int64_t{r} * height / kRows, y1 = int64_t{r + 1} * height / kRows;
    for (int c = 0; c < kColumns; ++c) {
      const int64_t x0 = int64_t{c} * width / kColumns, x1 = int64_t{c + 1} * width / kColumns;
      int64_t sum = 0, n = 0;
      for (int64_t y = y0; y < y1; y += step) {
        const uint8_t* row = grey + y * stride;
        for (int64_t x = x0; x < x1; x += step, ++n) sum += row[x * pixelBytes];
      }
      means[static_cast<size_t>(r * kColumns + c)] = static_cast<double>(sum) / static_cast<double>(n);
    }
  }
  return means;
}

namespace {

// Each value's rank among them, ties at their mean rank.
std::vector<double> Ranks(const std::vector<double>& values) {
  std::vector<size_t> order(values.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return values[a] < values[b]; });
  std::vector<double> ranks(values.size());
  for (size_t i = 0; i < order.size();) {
    size_t j = i;
    while (j + 1 < order.size() && values[order[j + 1]] == values[order[i]]) ++j;
    for (size_t k = i; k <= j; ++k) ranks[order[k]] = 0.5 * static_cast<double>(i + j);
    i = j + 1;
  }
  return ranks;
}

// How alike two lists order their values: 1 in the same order, about 0
// where one says nothing of the other (0 where either is all one value).
double RankCorrelation(const std::vector<double>& a, const std::vector<double>& b) {
  const std::vector<double> ra = Ranks(a), rb = Ranks(b);
  const double mean = 0.5 * static_cast<double>(ra.size() - 1);
  double ab = 0.0, aa = 0.0, bb = 0.0;
  for (size_t i = 0; i < ra.size(); ++i) {
    ab += (ra[i] - mean) * (rb[i] - mean);
    aa += (ra[i] - mean) * (ra[i] - mean);
    bb += (rb[i] - mean) * (rb[i] - mean);
  }
  return aa > 0.0 && bb > 0.0 ? ab / std::sqrt(aa * bb) : 0.0;
}

float Kept(double gain) { return static_cast<float>(std::min(std::max(gain, 1.0 / 64.0), 64.0)); }

}  // namespace

bool ExposureEstimate::Change::asBright() const { return measured && std::abs(ratio - 1.0) <= kLeastChange; }

ExposureEstimate::Change ExposureEstimate::Compare(const std::vector<double>& cells, const std::vector<double>& with) {
  std::vector<double> ratios, levels, levelsWith;
  ratios.reserve(cells.size());
  for (size_t i = 0; i < cells.size(); ++i) {
    if (cells[i] >= kDarkestCell && with[i] >= kDarkestCell) {
      ratios.push_back(cells[i] / with[i]);
      levels.push_back(cells[i]);
      levelsWith.push_back(with[i]);
    }
  }
  Change out;
  if (ratios.size() * 2 < cells.size()) return out;
  out.measured = true;
  const auto brighter = std::count_if(ratios.begin(), ratios.end(), [](double q) { return q > 1.0 + kLeastChange; });
  const auto darker = std::count_if(ratios.begin(), ratios.end(), [](double q) { return q < 1.0 - kLeastChange; });
  const double usable = static_cast<double>(ratios.size());
  const double still = usable - static_cast<double>(brighter + darker);
  const auto middle = ratios.begin() + static_cast<std::ptrdiff_t>(ratios.size() / 2);
  std::nth_element(ratios.begin(), middle, ratios.end());
  out.ratio = *middle;
  if (static_cast<double>(std::max(brighter, darker)) >= kAgreeingShare * usable) {
    // A cut in a film's trailer from a girl's face to a chase among bright
    // clouds brightened 94 % of the cells, by 3.4 at the median, and was
    // counted as the light: every frame after was darkened four times, the
    // most taken out, and she was never found again when her shot returned.
    // There the cells' ratios spread widely (10-19 % of them within a tenth
    // of the median) and their order did not keep (rank correlation
    // 0.42-0.46); on the frames of a light coming up in her first shot
    // 48-94 % lay within a tenth, at 0.92-0.99.
    const double alike = static_cast<double>(std::count_if(ratios.begin(), ratios.end(), [&](double q) {
                           return std::abs(q / out.ratio - 1.0) <= kAlikeSpread;
                         })) / usable;
    if (alike >= kAlikeShare || RankCorrelation(levels, levelsWith) >= kRankedAlike) {
      out.kind = Change::kCounted;
    } else {
      out.unlike = true;
    }
  } else if (still >= kAgreeingShare * usable) {
    out.kind = Change::kStill;
  }
  return out;
}

void ExposureEstimate::restart(const uint8_t* grey, int width, int height, int stride, int pixelBytes, int step) {
  cells_ = CellMeans(grey, width, height, stride, pixelBytes, step);
  before_.clear();
  earlier_.clear();
  counted_.clear();
  gain_ = 1.0f;
  unlike_ = false;
  beforeDark_.clear();
  dark_ = false;
}

float ExposureEstimate::update(const uint8_t* grey, int width, int height, int stride, int pixelBytes, int step) {
  std::vector<double> cells = CellMeans(grey, width, height, stride, pixelBytes, step);
  const auto lit = [](const std::vector<double>& c) {
    return std::count_if(c.begin(), c.end(), [](double m) { return m >= kDarkestCell; });
  };
  // A frame mostly dark (a covered lens, a black frame) tells nothing and
  // is not compared with: the next frame is compared with the last one lit,
  // so that a change while the lens was covered still counts.
  unlike_ = false;
  if (cells.empty() || static_cast<size_t>(lit(cells)) * 2 < cells.size()) {
    dark_ = dark_ || !cells_.empty();
    return gain_;
  }
  const bool comparable = cells.size() == cells_.size();
  const Change change = comparable ? Compare(cells, cells_) : Change();
  if (comparable) {
    // The trailer's shots are cut apart by fades to black. Each frame of a
    // fade in scales the last (by 1.05-1.5 there), and counted in turn they
    // took the shot after the black as twelve times as bright as its first
    // faint frame, and the girl's face in it as lit so: none of its windows
    // passed. Measured against that frame instead, a fade in of another
    // shot is unlike it, and the estimate stays as it was before the dark.
    if (dark_) {
      beforeDark_ = cells_;
      gainBeforeDark_ = gain_;
      counted_.clear();
      before_.clear();
      earlier_.clear();
    } else if (!beforeDark_.empty() && change.kind != Change::kCounted) {
      beforeDark_.clear();
    }
    dark_ = false;
    if (!beforeDark_.empty()) {
      const Change since = Compare(cells, beforeDark_);
      gain_ = since.kind == Change::kCounted ? Kept(gainBeforeDark_ * since.ratio) : gainBeforeDark_;
      unlike_ = since.unlike;
      cells_ = std::move(cells);
      return gain_;
    }
  }
  dark_ = false;
  if (!counted_.empty() && ++sinceCount_ > kTakeBackFrames) counted_.clear();
  if (comparable) {
    unlike_ = change.unlike;
    if (change.kind != Change::kStill && counted_.size() == cells.size()) {
      // A change counted on a frame of a film a decoder damaged over three
      // quarters of the picture (Megamind_bugy.avi turned a quarter, 75.6 %
      // of the cells brighter) was not counted back on the frame after it,
      // where a little of the damage was left (56 % of the cells darker):
      // every frame after it was darkened to 0.77 for good, and flow lost a
      // lamp it had followed across the same frame upright. Nor is a change
      // counted back by as much as it was counted: the same frame shaken by
      // a pixel raised the green of three quarters of the cells, by 2.8 at
      // the median against the frame before, and the frame after it lowered
      // as many by 0.51 (not 0.36), so that green was taken as up by 1.44 for
      // good, and the lamp's colours, compared so, as another object's.
      // Where the median cell of a frame that moved at all is as bright as
      // on the frame the change was counted against, the change is taken
      // back.
      if (Compare(cells, counted_).asBright()) {
        gain_ = gainBeforeCount_;
        counted_.clear();
        before_.clear();
        earlier_.clear();
        cells_ = std::move(cells);
        return gain_;
      }
    }
    if (change.kind == Change::kCounted) {
      // A frame unlike the one before it (a decoder's damaged band, a flash)
      // moved otherwise and became the frame compared with: the frame after
      // it, as it was before, is counted against it as a change the other
      // way. A green band over most of one frame of a film left every frame
      // after it with its green taken as halved, and a turtleneck marked in
      // that shot was shown as another object's colours on all its 54
      // frames. Against the frame compared with before, such a frame has not
      // changed, or changed by what it has. Two unlike frames in a row (a
      // flash a rolling shutter caught over part of one frame, then the whole
      // of the next) left the second as that frame, and the scene after the
      // flash, as before it, kept the estimate at two thirds: where the frame
      // compared with before says nothing, the one before it is asked.
      double ratio = change.ratio;
      const std::vector<double>* against = &cells_;
      for (const std::vector<double>* reference : {&before_, &earlier_}) {
        if (against != &cells_ || reference->size() != cells.size()) continue;
        const Change before = Compare(cells, *reference);
        if (before.kind == Change::kCounted) {
          ratio = before.ratio;
          against = reference;
        } else if (before.asBright()) {
          ratio = 1.0;
          against = reference;
        }
      }
      gainBeforeCount_ = gain_;
      gain_ = Kept(gain_ * ratio);
      counted_ = ratio != 1.0 ? *against : std::vector<double>{};
      sinceCount_ = 0;
      before_.clear();
      earlier_.clear();
    } else if (change.kind == Change::kStill) {
      // Nearly every cell within the least change of the frame compared
      // with: that frame stays the one compared with, so that a light
      // fading by less than the least change a frame is counted once it
      // has faded by more.
      return gain_;
    } else {
      earlier_ = std::move(before_);
      before_ = std::move(cells_);
    }
  }
  cells_ = std::move(cells);
  return gain_;
}

}  // namespace dovoradad
