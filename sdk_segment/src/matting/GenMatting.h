// The matting engine: predicts the alpha matte of a crop around a segmented
// region from the crop's colours and a trimap, pastes it into a full-frame
// alpha, optionally smooths it with a fast guided filter and stretches it,
// and can correct a foreground's colours where the matte is partial. One
// thread at a time drives an engine.
#pragma once

#include <istream>
#include <memory>
#include <string>
#include <vector>

#include "caffe_model.h"
#include "cv_common_image_utilities.h"
#include "shadow_blob.h"

class ModelPackage;

struct GenMattingShape {
  int m_fixed_width = 0;
  int m_fixed_height = 0;
};

struct GenMattingRect {
  int x0, x1, y0, y1;  // inclusive
};

class GenMatting {
 public:
  GenMatting();
  ~GenMatting();
  GenMatting(const GenMatting&) = delete;
  GenMatting& operator=(const GenMatting&) = delete;

  bool Init(ModelPackage* package, const char* name);
  bool ParseParam(std::istream& in);

  // The arguments were checked by the C layer; false when the network's
  // outputs do not fit, an allocation or filter fails, or `reserved` is given.
  bool Process(const cv_image_t* image, const cv_image_t* trimap, const cv_image_t* guide, int mode,
               cv_image_t* alpha, cv_image_t** input_copy, void* reserved,
               cv_image_t* foreground, const cv_image_t* background, const int* shape,
               const GenMattingRect* rect);
  // Crop, trimap at the process size and crop rectangle of a frame and its
  // probability mask; false when an allocation or filter fails.
  bool GuidedGenerator(const cv_image_t* frame, const cv_image_t* mask, cv_image_t** crop,
                       cv_image_t** trimap, GenMattingRect* rect);

  // The process size of a W x H image: the longer side near basesize, both
  // multiples of shrink, at least shrink.
  void ProcessSize(int W, int H, int* pw, int* ph) const;

  // --- steps, public for their tests ---
  bool Normalize(const cv_image_t* image, float* planes) const;
  bool PrepareInput(const cv_image_t* image, const cv_image_t* trimap, std::vector<float>* input,
                    int* planes) const;
  bool PrepareFbaInput(const cv_image_t* image, const cv_image_t* trimap, float* planes) const;
  void DecodeAlpha(const float* net, const uint8_t* trimap, int count, float* out) const;
  bool GuidedAlpha(const protector::ShadowBlob& out0, const cv_image_t* image, float* plane,
                   const cv_image_t* trimap);
  bool FinishAlpha(const float* plane, int pw, int ph, const cv_image_t* guide, cv_image_t* alpha,
                   int mode, const int* shape, const GenMattingRect* rect) const;
  bool UpdateForeground(const float* colour, int pw, int ph, const cv_image_t* alpha,
                        const cv_image_t* trimap, cv_image_t* foreground,
                        const GenMattingRect* rect);
  // Guided-filter radius and subsampling for a guide of the given size.
  void GuidedWindow(int width, int height, int* radius, int* subsample) const;

  // --- state (named after the engine's documented members) ---
  std::vector<float> m_coef_planes[4];
  std::vector<float> m_color_plane;
  int m_capacity = 1920 * 1080;
  std::unique_ptr<protector::CaffeModel> m_net;
  float m_reserved0 = 0.2f, m_reserved1 = 0.5f;
  float m_th_post_high = 1.0f, m_th_post_low = 0.0f;
  float m_guided_eps = 7.6893506e-05f;
  int m_guided_subsample = 4;
  int m_guided_radius = 15;
  int m_guided_kernel = -1, m_softguided_kernel = -1;
  int m_th_valid = 0;
  float mean[3] = {123.675f, 116.28f, 103.53f};
  float std[3] = {58.395f, 57.12f, 57.375f};
  int shrink = 32;
  uint8_t pad_value = 0;
  std::string m_name = "NULL";
  std::vector<std::string> output_name;
  int m_mgnet = 0;
  int m_onehot = 0, m_fba = 0, m_fg = 0, m_fg_out = 0, m_bg = 0;
  int m_guided = 1;
  int m_is_guided = 0, m_is_trimap = 0, m_is_matting = 0, m_is_softtri = 0, m_is_whole = 0;
  int m_adaptive_kernel = 0;
  int m_region_found = 1;
  int basesize = 480;
  GenMattingShape m_processhape;
  int m_process_width = 0, m_process_height = 0;

 private:
  bool GrowPlanes(int64_t n);
};

// The region box of a probability mask (values above 0.04), grown and made
// at least 1.34 times longer than wide (or the other way), clamped to the
// mask; false when no value qualifies.
bool mask_bounding_box(const cv_image_t* mask, GenMattingRect* box);

// Trimap transform of F, B, alpha matting (length 320): three planes of
// exp(-d^2 / (2 (k 320)^2)) for k = 0.02, 0.08, 0.16, d the Euclidean distance
// of each pixel to the region where the one-hot plane is 1.
bool fba_trimap_transform(const float* onehot, int width, int height, float* out);
