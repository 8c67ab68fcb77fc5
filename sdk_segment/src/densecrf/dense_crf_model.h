// The two-frame fully connected CRF: nodes are the pixels of the previous and
// the current frame; a smoothness term over all nodes and an appearance term
// over the selected pixels; mean-field inference.
#pragma once

#include <memory>
#include <random>
#include <vector>

#include <Eigen/Core>

#include "densecrf/pairwise.h"

class UnaryTerm {
 public:
  virtual ~UnaryTerm() = default;
  // M x 2N energies; lower means more probable.
  virtual Eigen::MatrixXf energies() const = 0;
};

// Energies -log(max(p, 1e-6)) of a probability matrix.
class ProbabilityUnary : public UnaryTerm {
 public:
  explicit ProbabilityUnary(const Eigen::MatrixXf& probabilities);
  Eigen::MatrixXf energies() const override { return energies_; }

 private:
  Eigen::MatrixXf energies_;
};

// In-place box mean over a window clipped to the image, from a
// single-precision integral image.
void boxMeanFilter(float* values, int width, int height, int window);

class DenseCrfModel {
 public:
  DenseCrfModel(int width, int height, int labelCount, int kernelKind, int normalization,
                float colourScale2, float colourScale1, float colourScale0, float bilateralScaleX,
                float bilateralScaleY, float bilateralScaleT, float gaussianScaleX,
                float gaussianScaleY, float gaussianScaleT, float bilateralWeight,
                float gaussianWeight);
  ~DenseCrfModel();

  void storeProbabilities(const float* data, int labels, int rows, int cols, int toPrevious);
  int selectNodes(int window, float low, float high, float maxNodes);
  void assembleUnary();
  void rebuildBilateralPotential(const unsigned char* previousImage,
                                 const unsigned char* currentImage, int bytesPerPixel);
  Eigen::MatrixXf runMeanField(int iterations);
  void setUnaryTerm(UnaryTerm* term);
  void addPairwisePotential(PairwisePotential* potential);
  void replaceBilateralPotential(PairwisePotential* potential);

  int width() const { return width_; }
  int height() const { return height_; }
  int labelCount() const { return labelCount_; }
  int selectedCount() const { return selectedCount_; }
  const std::vector<float>& selectionMask() const { return selectionMask_; }
  size_t potentialCount() const { return potentials_.size(); }
  const Eigen::MatrixXf& previousProbabilities() const { return previous_; }
  const Eigen::MatrixXf& currentProbabilities() const { return current_; }

 private:
  void placeBilateral(PairwisePotential* potential, std::vector<int> nodes);

  int width_, height_, labelCount_;
  int selectedCount_;
  float colourScale2_, colourScale1_, colourScale0_;
  float bilateralScaleX_, bilateralScaleY_, bilateralScaleT_;
  [[maybe_unused]] float gaussianScaleX_, gaussianScaleY_, gaussianScaleT_;
  [[maybe_unused]] float bilateralWeight_, gaussianWeight_;
  int kernelKind_, normalization_;
  std::vector<float> selectionMask_;
  // The subsampled selections' own picks (default seed): the process's
  // rand() sequence is the application's and other code's, never ours.
  std::minstd_rand picks_;
  std::unique_ptr<UnaryTerm> unary_;
  Eigen::MatrixXf previous_, current_;
  std::vector<std::unique_ptr<PairwisePotential>> potentials_;
  // Pixels of the appearance term, in the order of its features.
  std::vector<int> bilateralPixels_;
};
