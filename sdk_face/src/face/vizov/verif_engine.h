// Verification feature engine: for each configured network a patch is cut
// out of the face image by fixed rules (centre crop, resize, byte values
// mapped onto -1.6 .. 1.6), every network runs once on the patches of all the
// images of a request, the outputs are concatenated per image and, when the
// package holds a PCA model, projected. One call at a time per engine.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Parallelizer.h"
#include "caffe_model.h"
#include "cv_common_image_ops.h"

class ModelPackage;
namespace protector {
class PCAModel;
}

namespace verif_engine {

class Engine {
 public:
  static constexpr int kMaxNetworks = 200;
  static constexpr int kMaxThreads = 16;

  struct config_entry {
    std::string net_name;
    int crop_size = 0;
    int crop_center_y_offset = 0;
    int final_size = 0;
    int channel = 0;
    int crop_width = 0;
    int final_width = 0;
    bool use_width = false;
    int extra_normalize_offset = 0;
  };

  // Per network and request: height x width x channel floats per image.
  struct Patch {
    std::unique_ptr<float[]> data;
    int height = 0;
    int width = 0;
    int channel = 0;
    int extra_normalize_offset = 0;
  };

  struct NetInfo {
    std::unique_ptr<protector::CaffeModel> net;
    int index = 0;
  };

  Engine();
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // Configuration and networks, then the optional PCA model and the pool
  // (thread_count >= 2: min(thread_count, 16) workers). True at once when
  // already initialised; `source` and `further` are not read.
  bool Init(ModelPackage* package, const Engine* source, void* further, int thread_count);
  // The "param" document and its networks; false (with a log line) for a
  // document that does not parse, no networks, more than 200, a size that is
  // not positive, a channel count above 3, an interleaved patch of 2
  // channels, a version past the int32 range or a missing network.
  bool LoadConfig(ModelPackage* package);
  bool LoadPCA(ModelPackage* package);

  // One patch per network, in order; the image operations' codes on
  // failure.
  int CropPatches(const cv_image_t* image, std::vector<Patch>& patches) const;
  int crop_by_config_batch(const cv_image_t* image, float* out, const config_entry& entry) const;
  // The first image only, as bytes.
  int crop_by_config(const cv_image_t* image, uint8_t* out, const config_entry& entry) const;
  // Runs every network on its patch for `batch` images; out receives batch
  // vectors. -1 when a patch or an output does not fit its network, or the
  // run gives no output.
  int Run(const std::vector<Patch>& patches, int batch, std::vector<std::vector<float>>& out);
  int RunOne(const std::vector<Patch>& patches, std::vector<float>& out);
  void Project(const std::vector<float>& in, std::vector<float>& out) const;
  int FeatureLength() const;
  void ReleaseNetMemory();
  void ReleaseModels();

  // A new engine with the same configuration and PCA model and a clone of
  // each network; null when a network cannot be cloned.
  std::unique_ptr<Engine> Clone() const;

  const std::vector<config_entry>& configs() const { return configs_; }
  bool initialised() const { return initialised_; }
  size_t net_cnt() const { return net_cnt_; }
  int thread_count() const { return thread_count_; }
  const Parallelizer* pool() const { return pool_.get(); }
  int32_t version() const { return version_; }
  bool has_pca() const { return pca_ != nullptr; }
  protector::CaffeModel* net(size_t i) const { return netinfos_[i].net.get(); }

 private:
  void StartPool(int thread_count);

  std::vector<config_entry> configs_;
  // Read-only once loaded: clones share it.
  std::shared_ptr<const protector::PCAModel> pca_;
  bool initialised_ = false;
  size_t net_cnt_ = 0;
  std::vector<NetInfo> netinfos_;
  int thread_count_ = 1;
  std::unique_ptr<Parallelizer> pool_;
  int32_t version_ = 0;
  bool is_int8_ = false;
  int input_tensor_type_ = 0;
};

// L2-normalises in place; a zero vector stays zero.
void l2_normalize(std::vector<float>& v);
void l2_normalize(float* v, size_t n);

}  // namespace verif_engine
