#include "demo_figure.h"

#include <cstdio>

#include "model_package.h"
#include "segment/gen_seg.h"

bool RealFigureMask(const std::string& models, const std::vector<unsigned char>& rgba, int W, int H,
                    std::vector<unsigned char>* mask) {
  const std::string path = models + "/figure_segment.model";
  ModelPackage package;
  if (package.LoadFromFile(path.c_str()) != 0) {
    std::fprintf(stderr, "cannot load %s: run scripts/setup-deps.sh, then build dz_real_models\n", path.c_str());
    return false;
  }
  GenSeg seg;
  if (!seg.Init(&package)) {
    std::fprintf(stderr, "%s is not a segmentation package\n", path.c_str());
    return false;
  }
  cv_image_t frame{};
  frame.data = const_cast<unsigned char*>(rgba.data());
  frame.pixel_format = CV_PIX_FMT_RGBA8888;
  frame.width = W;
  frame.height = H;
  frame.stride = 4 * W;
  protector::ShadowBlob map = seg.Process(&frame, nullptr, nullptr, nullptr);
  if (map.shape_ != std::array<int, 4>{1, 1, H, W} || map.data() == nullptr) {
    std::fprintf(stderr, "the segmentation engine gave no figure map\n");
    return false;
  }
  const float* p = static_cast<const float*>(map.data());
  mask->resize(static_cast<size_t>(W) * H);
  for (size_t i = 0; i < mask->size(); ++i) (*mask)[i] = static_cast<unsigned char>(255.0f - 255.0f * p[i]);
  return true;
}
