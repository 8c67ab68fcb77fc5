// Pieces the small face-crop models share: their JSON settings document, their
// network entry and one network run over rotated square crops of faces.
#pragma once

#include <array>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "caffe_model.h"
#include "cv_common_image_ops.h"
#include "landmark_helpers.h"

class ModelPackage;

namespace vizov {

// The files of a custom entry merged into one object (a later file's keys
// override an earlier one's); false when the entry is missing or a file is not
// a JSON object.
bool ReadSettingsDocument(ModelPackage* package, const char* entry, nlohmann::json* doc);

// A model whose settings or network do not fit: logged, then
// CV_Common_Exception (-8).
[[noreturn]] void RefuseFaceModel(const char* what);
// A key that must be present (any non-null value, read as a number; a
// non-number reads 0); refused when missing.
float RequiredNumber(const nlohmann::json& doc, const char* key);

// The network model of an entry, or null when the entry is missing or not a
// network.
std::unique_ptr<protector::CaffeModel> TakeNetwork(ModelPackage* package, const std::string& name);

// Input 0 of a crop network: channels 1 or 3 and a square side; throws
// CV_Common_Exception (-8) for other shapes.
struct CropInput {
  int channels = 0;
  int side = 0;
};
CropInput CheckCropInput(protector::CaffeModel& net);

// Crops every box about its centre turned by its roll, its longer side times
// (1 + 2 expand_ratio) spanning the patch, zscore planes, and runs the network
// on all of them. 0 with the outputs and one transform per box; -1 for no box,
// fewer rolls than boxes or an unsupported format (text printed); the code of
// a failed run.
int RunRotatedCrops(protector::CaffeModel& net, const CropInput& input, const cv_image_t* image,
                    const std::vector<cv_rect_t>& boxes, const std::vector<float>& rolls,
                    float expand_ratio, const char* unsupported,
                    std::vector<AlignTransform>& transforms,
                    std::vector<protector::ShadowBlob>& outputs);

// The adjugate inverse of a row-major 3 x 3 matrix; false (out unspecified)
// for a singular or non-finite matrix.
bool InvertMatrixChecked(const float* m, float* inverse);

// (x, y) through a row-major 3 x 3 matrix with the projective divide.
inline void MapPoint(const float* m, float x, float y, float* ox, float* oy) {
  const float w = m[6] * x + m[7] * y + m[8];
  *ox = (m[0] * x + m[1] * y + m[2]) / w;
  *oy = (m[3] * x + m[4] * y + m[5]) / w;
}

// Sends the threshold t to target and keeps 0 and 1, linear on each side. A
// threshold outside (0, 1) would divide by zero on one side: the score is
// then left as it is, as it is when t equals the target.
float RemapScore(float s, float t, float target);

// Index of the largest of n values (the first on ties) and its softmax
// probability.
void ArgmaxSoftmax(const float* values, int n, int* index, float* probability);

}  // namespace vizov
