// The object behind a face-attribute handle: one attribute detector of the
// face library (a whole-attribute network or a label model, told apart by
// the package name) run on an aligned crop of every face, its results turned
// into labelled records or 32 floats per face.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "cv_common_face_analysis.h"
#include "du_zadero_face_attribute.h"
#include "utils/non_copyable.h"

namespace dovoradad {

// The face library's attribute entries; tests install a scripted table.
struct GXAttributeLibrary {
  void (*get_name)(cv_common_model_t package, char* name);
  int (*network_create)(cv_common_model_t package, vizov::AttributeBase** out);
  int (*label_create)(cv_common_model_t package, vizov::AttributeBase** out);
  int (*detect)(vizov::AttributeBase* handle, const cv_image_t* image,
                cv_attribute_category_t** out, int* count);
  int (*detect_labels)(vizov::AttributeBase* handle, const cv_image_t* image,
                       const cv_landmarks_t* face, cv_attribute_category_t** out, int* count);
  void (*release)(cv_attribute_category_t* result, int count);
  void (*label_release)(cv_attribute_category_t* result, int count);
  void (*destroy)(vizov::AttributeBase* handle);
  void (*label_destroy)(vizov::AttributeBase* handle);
  int (*crop)(const cv_image_t* image, const float* points, int count, cv_image_t** out,
              int border_mode);
};

const GXAttributeLibrary& gx_library_attribute_calls();
const GXAttributeLibrary& gx_attribute_calls();
// Installs a table for objects made from now on (null: the library's own);
// returns the one it replaces.
const GXAttributeLibrary* gx_set_attribute_calls(const GXAttributeLibrary* calls);

class GXFaceAttribute : public NonCopyable {
 public:
  // Mode bits of detect.
  static constexpr int kFloatForm = 0x1;
  static constexpr int k106Records = 0x100;

  GXFaceAttribute();
  virtual ~GXFaceAttribute();

  // -8 for a package that is not an attribute model, the creator's code when
  // the detector cannot be made, else 0 (a name of neither kind leaves no
  // detector).
  int init(cv_common_model_t package);
  // faces: 106-point records (mode bit 8) or face records; 0, -1 for null
  // pixels or faces, -6 for grey, a conversion's or the detector's code.
  int detect(const unsigned char* pixels, int pixel_format, int width, int height, int stride,
             const void* faces, int face_count, int mode);

  du_zadero_attributes_t* records() { return records_.data(); }
  float* floats() { return floats_.data(); }
  // The face count the latest detect sized and zeroed its lists for; 0 when
  // it was refused before (null arguments, grey, a frame it cannot convert).
  int analysedFaces() const { return analysedFaces_; }

 private:
  int detectNetwork(const cv_image_t& bgr, const gx_pointf_t* points, int face, int mode);
  int detectLabels(const cv_image_t& bgr, const gx_pointf_t* points, int face, int mode);
  du_zadero_attribute_t* entryArray(int face, int count);
  void releaseDetector();

  std::vector<du_zadero_attributes_t> records_;
  std::vector<float> floats_;
  std::mutex lock_;
  vizov::AttributeBase* detector_ = nullptr;
  bool networkKind_ = true;
  const GXAttributeLibrary* calls_;
  std::vector<int> recordCapacity_;  // attribute array length per entry
  int analysedFaces_ = 0;
};

}  // namespace dovoradad
