// Gaussian filtering in feature space on the permutohedral lattice: build
// once from a D x N feature matrix, then convolve any V x N value matrix
// (splat onto the enclosing simplices, blur along the D + 1 lattice
// directions with (1/2, 1, 1/2), slice back). D = 3 and 6 and V <= 3 have
// unrolled paths.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include <Eigen/Core>

class LatticeHashTable {
 public:
  LatticeHashTable(int key_size, int64_t elements);
  // Index of the key; inserts it when `create`, else -1 when absent. KS is
  // the key size when known at compile time (0: read at run time).
  template <int KS = 0>
  int findOrInsert(const int16_t* key, bool create);
  int filled() const { return filled_; }
  const int16_t* key(int index) const { return &keys_[static_cast<size_t>(index) * key_size_]; }
  int64_t capacity() const { return capacity_; }

 private:
  template <int KS = 0>
  uint64_t Hash(const int16_t* key) const;
  void grow();

  int key_size_;
  int filled_ = 0;
  int64_t capacity_;
  std::vector<int16_t> keys_;
  std::vector<int32_t> slots_;
};

class PermutohedralLattice {
 public:
  void build(const Eigen::MatrixXf& features);
  // out takes in's shape; out may be in.
  void convolve(Eigen::MatrixXf& out, const Eigen::MatrixXf& in, bool reverse) const;
  Eigen::MatrixXf convolved(const Eigen::MatrixXf& in, bool reverse) const;

  // The general procedures, also when an unrolled path exists (for tests).
  void buildGeneral(const Eigen::MatrixXf& features);
  void convolveGeneral(Eigen::MatrixXf& out, const Eigen::MatrixXf& in, bool reverse) const;

  std::vector<int32_t> offsets;
  std::vector<float> barycentric;
  std::vector<std::pair<int32_t, int32_t>> blurNeighbours;
  int32_t pointCount = 0;
  int32_t vertexCount = 0;
  int32_t dimension = 0;

  template <int DC>
  void BuildImpl(const Eigen::MatrixXf& features);
  template <int DC, int VC>
  void ConvolveImpl(Eigen::MatrixXf& out, const Eigen::MatrixXf& in, bool reverse) const;
};
