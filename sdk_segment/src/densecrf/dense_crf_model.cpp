/*
 * Refines the label probabilities of two frames together by iterated message passing. The stored
 * probabilities become per-node energies, one pairwise term smooths over position and frame, and a
 * second compares colours at the selected pixels. Matrices put a pixel p of the previous frame in
 * column p and the same pixel of the current frame in column N + p, an index rule shared by the
 * energies, the features and the result. Probabilities must be stored before nodes are selected or
 * energies assembled, and a new selection takes effect in inference once the second term is
 * rebuilt or replaced.
 */
#include "densecrf/dense_crf_model.h"

#include <cmath>
#include <stdexcept>

namespace {

// Column-wise normalised exponential, the column maximum subtracted first.
Eigen::MatrixXf Softmax(const Eigen::MatrixXf& e) {
  Eigen::MatrixXf q(e.rows(), e.cols());
  for (Eigen::Index n = 0; n < e.cols(); ++n) {
    // With the maximum removed the largest term is exp(0) = 1, so large scores cannot overflow and
    // the sum cannot be zero. Scores 1000 and 999 become 1 and 0.368, then 0.731 and 0.269.
    const float m = e.col(n).maxCoeff();
    float sum = 0.0f;
    for (Eigen::Index l = 0; l < e.rows(); ++l) {
      q(l, n) = std::exp(e(l, n) - m);
      sum += q(l, n);
    }
    q.col(n) /= sum;
  }
  return q;
}

}  // namespace

ProbabilityUnary::ProbabilityUnary(const Eigen::MatrixXf& p) : energies_(p.rows(), p.cols()) {
  for (Eigen::Index i = 0; i < p.size(); ++i) {
    const float v = p.data()[i];
    // The floor limits an energy to about 13.8, so a probability of zero stays finite and messages
    // can still overturn it. A NaN fails the comparison and takes the floor too.
    energies_.data()[i] = -std::log(v > 1e-6f ? v : 1e-6f);
  }
}

void boxMeanFilter(float* v, int W, int H, int window) {
  if (W <= 0 || H <= 0) return;
  // A negative window would turn each box inside out; it averages nothing.
  const int r = std::max(0, window / 2);
  // S(y, x) holds the sum of the values above and left of (y, x), inclusive. It is complete before
  // v is overwritten, which is what lets the filter work in place.
  std::vector<float> S(static_cast<size_t>(W) * H);
  auto at = [&](int y, int x) -> float& { return S[static_cast<size_t>(y) * W + x]; };
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      float s = v[static_cast<size_t>(y) * W + x];
      if (y > 0) s += at(y - 1, x);
      if (x > 0) s += at(y, x - 1);
      if (y > 0 && x > 0) s -= at(y - 1, x - 1);
      at(y, x) = s;
    }
  for (int y = 0; y < H; ++y) {
    const int top = std::max(0, y - r), bottom = std::min(H - 1, y + r);
    for (int x = 0; x < W; ++x) {
      const int left = std::max(0, x - r), right = std::min(W - 1, x + r);
      // Four corners give the box sum at a cost independent of the window; the top-left block is
      // subtracted twice and so added back. The divisor is the clipped area: window 3 gives r = 1,
      // hence 9 pixels inside but 4 at a corner. An even window widens, 4 covering 5 pixels a
      // side.
      float s = at(bottom, right);
      if (top > 0) s -= at(top - 1, right);
      if (left > 0) s -= at(bottom, left - 1);
      if (top > 0 && left > 0) s += at(top - 1, left - 1);
      v[static_cast<size_t>(y) * W + x] =
          s / static_cast<float>((right - left + 1) * (bottom - top + 1));
    }
  }
}

DenseCrfModel::DenseCrfModel(int width, int height, int labelCount, int kernelKind,
                             int normalization, float cs2, float cs1, float cs0, float bsx,
                             float bsy, float bst, float gsx, float gsy, float gst, float bw,
                             float gw)
    : width_(width), height_(height), labelCount_(labelCount),
      selectedCount_(width * height), colourScale2_(cs2), colourScale1_(cs1),
      colourScale0_(cs0), bilateralScaleX_(bsx), bilateralScaleY_(bsy), bilateralScaleT_(bst),
      gaussianScaleX_(gsx), gaussianScaleY_(gsy), gaussianScaleT_(gst), bilateralWeight_(bw),
      gaussianWeight_(gw), kernelKind_(kernelKind), normalization_(normalization) {
  const int N = width * height;
  // With the mask full, a second term built before any selection covers the whole image.
  selectionMask_.assign(N, 1.0f);
  previous_.resize(N, labelCount);
  // Resizing leaves the values unset; storeProbabilities has to fill both matrices before they are
  // read.
  current_.resize(N, labelCount);
  Eigen::MatrixXf f(3, 2 * static_cast<Eigen::Index>(N));
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const int p = y * width + x;
      f(0, p) = f(0, N + p) = x / gsx;
      f(1, p) = f(1, N + p) = y / gsy;
      f(2, p) = 0 / gst;
      // The third feature separates the frames by 1 / gst, so a larger gst couples a pixel more
      // strongly to its counterpart in the other frame.
      f(2, N + p) = 1 / gst;
    }
  // The smoothness term takes slot 0; placeBilateral relies on it being there.
  potentials_.emplace_back(
      new PairwisePotential(f, new PottsCompatibility(gw), kernelKind, normalization));
}

DenseCrfModel::~DenseCrfModel() {
  unary_.reset();
  potentials_.clear();
}

// Copies one plane per label, each in row order: the matrices are N x labels and column-major, so
// label l of pixel p comes from data[l * N + p]. Null data or mismatched sizes leave the stored
// values as they were.
void DenseCrfModel::storeProbabilities(const float* data, int labels, int rows, int cols,
                                       int toPrevious) {
  if (data == nullptr || labels != labelCount_ ||
      static_cast<int64_t>(rows) * cols != static_cast<int64_t>(width_) * height_)
    return;
  Eigen::MatrixXf& m = toPrevious != 0 ? previous_ : current_;
  std::copy(data, data + m.size(), m.data());
}

int DenseCrfModel::selectNodes(int window, float low, float high, float maxNodes) {
  const int W = width_, H = height_, N = W * H;
  std::vector<float> c(N, 0.0f);
  std::fill(selectionMask_.begin(), selectionMask_.end(), 0.0f);
  if (H - 1 > 1 && W - 1 > 1 && labelCount_ >= 2) {
    for (int y = 1; y <= H - 2; ++y)
      for (int x = 1; x <= W - 2; ++x) {
        const int p = y * W + x;
        const float v = current_(p, 1);
        // Uncertain pixels are those whose label 1 probability lies strictly between the bounds.
        // The outermost rows and columns are not marked here, but the box mean below can still
        // spread into them.
        if (low < v && v < high) c[p] = 1.0f;
      }
  }
  boxMeanFilter(c.data(), W, H, window);
  int K = 0;
  // After the mean, a nonzero value means that a marked pixel lies within the window, so the
  // selection is the marked set grown by the window radius.
  for (float v : c) K += v != 0.0f;
  selectedCount_ = K;
  if (maxNodes >= static_cast<float>(K)) {
    selectionMask_ = c;
  } else {
    selectedCount_ = 0;
    const float share = maxNodes / static_cast<float>(K);
    for (int p = 0; p < N; ++p) {
      if (c[p] == 0.0f) continue;
      const int r = static_cast<int>(picks_() % 100);
      // Each candidate is drawn independently, so maxNodes is a target and not a hard limit. With
      // maxNodes 50 and K 200 the share is 0.25, draws 0 to 25 pass, and about 52 pixels remain.
      if (share >= static_cast<float>(r) / 100.0f) {
        selectionMask_[p] = c[p];
        ++selectedCount_;
      }
    }
  }
  return selectedCount_;
}

void DenseCrfModel::assembleUnary() {
  const Eigen::Index N = previous_.rows();
  Eigen::MatrixXf U(labelCount_, 2 * N);
  U.leftCols(N) = previous_.transpose();
  U.rightCols(N) = current_.transpose();
  // The energies are a copy; probabilities stored later need another call here to count.
  setUnaryTerm(new ProbabilityUnary(U));
}

void DenseCrfModel::rebuildBilateralPotential(const unsigned char* prev, const unsigned char* cur,
                                              int bpp) {
  const int N = width_ * height_;
  std::vector<int> pixels;
  // Ascending pixel order fixes the feature columns: selected pixel j sits in column j for the
  // previous frame and S + j for the current one. Both images need tightly packed rows and at
  // least three bytes per pixel.
  for (int p = 0; p < N; ++p)
    if (selectionMask_[p] != 0.0f) pixels.push_back(p);
  const Eigen::Index S = static_cast<Eigen::Index>(pixels.size());
  Eigen::MatrixXf f = Eigen::MatrixXf::Zero(6, 2 * S);
  for (Eigen::Index j = 0; j < S; ++j) {
    const int p = pixels[j];
    const float x = static_cast<float>(p % width_), y = static_cast<float>(p / width_);
    const unsigned char* a = prev + static_cast<size_t>(p) * bpp;
    const unsigned char* b = cur + static_cast<size_t>(p) * bpp;
    for (int t = 0; t < 2; ++t) {
      const unsigned char* px = t == 0 ? a : b;
      const Eigen::Index col = t == 0 ? j : S + j;
      f(0, col) = x / bilateralScaleX_;
      f(1, col) = y / bilateralScaleY_;
      f(2, col) = static_cast<float>(t) / bilateralScaleT_;
      f(3, col) = px[0] / colourScale0_;
      f(4, col) = px[1] / colourScale1_;
      f(5, col) = px[2] / colourScale2_;
    }
  }
  placeBilateral(new PairwisePotential(f, new PottsCompatibility(bilateralWeight_), kernelKind_,
                                       normalization_),
                 std::move(pixels));
}

void DenseCrfModel::placeBilateral(PairwisePotential* potential, std::vector<int> pixels) {
  // Ownership is taken first so that the potential is freed if the check below throws.
  std::unique_ptr<PairwisePotential> owned(potential);
  if (potentials_.empty()) throw std::out_of_range("potentials");
  if (potentials_.size() == 1) {
    potentials_.push_back(std::move(owned));
  } else {
    potentials_[1] = std::move(owned);
    // Potentials beyond slot 1 are dropped, so extra ones have to be added again after a
    // replacement.
    potentials_.resize(2);
  }
  bilateralPixels_ = std::move(pixels);
}

// The caller's potential must have 2S feature columns in the order of the current mask: selected
// pixels ascending, previous frame first.
void DenseCrfModel::replaceBilateralPotential(PairwisePotential* potential) {
  std::vector<int> pixels;
  for (int p = 0; p < width_ * height_; ++p)
    if (selectionMask_[p] != 0.0f) pixels.push_back(p);
  placeBilateral(potential, std::move(pixels));
}

void DenseCrfModel::setUnaryTerm(UnaryTerm* term) { unary_.reset(term); }

void DenseCrfModel::addPairwisePotential(PairwisePotential* potential) {
  potentials_.emplace_back(potential);
}

Eigen::MatrixXf DenseCrfModel::runMeanField(int iterations) {
  const Eigen::Index N = static_cast<Eigen::Index>(width_) * height_;
  const Eigen::Index S = static_cast<Eigen::Index>(bilateralPixels_.size());
  Eigen::MatrixXf U = Eigen::MatrixXf::Zero(labelCount_, 2 * N);
  if (unary_ != nullptr) {
    Eigen::MatrixXf e = unary_->energies();
    // A missing or wrongly sized unary term leaves zero energies, which start the labels out
    // uniform.
    if (e.rows() == U.rows() && e.cols() == U.cols()) U = e;
  }
  Eigen::MatrixXf Q = Softmax(-U);
  Eigen::MatrixXf msg, sub(labelCount_, 2 * S), submsg;
  for (int it = 0; it < iterations; ++it) {
    // Each iteration restarts from the unary energies, and its messages all read the Q of the
    // previous iteration, so the order of the potentials does not affect the update.
    Eigen::MatrixXf E = -U;
    for (size_t k = 0; k < potentials_.size(); ++k) {
      // When S equals N the pixel list is the identity and Q can be passed whole; otherwise the
      // columns are gathered, filtered and scattered back, and unselected pixels receive nothing
      // from this term.
      if (k == 1 && S < N) {
        // The appearance term covers the selected pixels of both frames.
        for (Eigen::Index j = 0; j < S; ++j) {
          sub.col(j) = Q.col(bilateralPixels_[j]);
          sub.col(S + j) = Q.col(N + bilateralPixels_[j]);
        }
        potentials_[k]->message(submsg, sub);
        for (Eigen::Index j = 0; j < S; ++j) {
          E.col(bilateralPixels_[j]) -= submsg.col(j);
          E.col(N + bilateralPixels_[j]) -= submsg.col(S + j);
        }
      } else {
        potentials_[k]->message(msg, Q);
        E -= msg;
      }
    }
    Q = Softmax(E);
  }
  return Q;
}
