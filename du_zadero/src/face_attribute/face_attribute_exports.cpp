// The exported face-attribute family over GXFaceAttribute.
#include "color_convert/export_guard.h"
#include "du_zadero_face_attribute.h"
#include "face_attribute/GXFaceAttribute.h"
#include "utils/export_checks.h"
#include "utils/handle_registry.h"
#include "utils/log.h"

using dovoradad::GXFaceAttribute;
using dovoradad::RunExportGuarded;

namespace {

// A call on a live handle, holding it until the call ends.
using LiveCall = dovoradad::HandleCall<GXFaceAttribute>;

// A format outside gx_pixel_format is this family's -6; a frame past the
// frame limit or a stride too short for a row is -1, 0 too: the colour copy
// reads the rows at the stride, so 0 would be refused there without a word.
// The format comes as the int a C caller stored in the enum (read by the
// entries with EnumValue): one outside the enum's range is no value of it
// in C++.
int CheckInput(const char* operation, const unsigned char* image, int format, int width,
               int height, int stride) {
  if (!dovoradad::IsPixelFormat(format)) {
    DZ_LOGE("%s: format %d refused, not a pixel format of 0 to 7", operation, format);
    return -6;
  }
  const int framed = dovoradad::CheckFrameLogged(operation, image, format, width, height, stride);
  if (framed != 0) return framed;
  return dovoradad::StrideGiven(operation, stride) ? 0 : -1;
}

// Makes the object from an opened package and releases the package.
int CreateFromPackage(cv_common_model_t package, du_zadero_handle_t* handle) {
  auto* object = new GXFaceAttribute();
  const int rc = dovoradad::DeclaredPackageCode(object->init(package));
  cv_common_model_destroy(package);
  if (rc != 0) {
    delete object;
    return rc;
  }
  *handle = dovoradad::PublishHandle(object);
  return 0;
}

template <typename Face>
int DetectRecords(const char* operation, du_zadero_handle_t handle, const unsigned char* image,
                  int format, int width, int height, int stride, const Face* faces,
                  int face_count, du_zadero_attributes_t** attributes, int mode) {
  return RunExportGuarded(operation, [&] {
    LiveCall held(handle);
    if (!held) return -2;
    if (image == nullptr || attributes == nullptr) {
      return dovoradad::RefuseMissing(operation, "frame or place for the attributes");
    }
    // Refused or failed calls leave *attributes as it was.
    const int checked = CheckInput(operation, image, format, width, height, stride);
    if (checked != 0) return checked;
    auto* object = static_cast<GXFaceAttribute*>(handle);
    const int rc = object->detect(image, format, width, height, stride, faces, face_count, mode);
    if (rc != 0) return rc;
    const dovoradad::HandedOut<du_zadero_attributes_t*> out(attributes);
    *attributes = object->records();
    return held.handOut(0, [&] { out.withdraw(); });
  });
}

template <typename Face>
int DetectFloats(const char* operation, du_zadero_handle_t handle, const unsigned char* image,
                 int format, int width, int height, int stride, const Face* faces,
                 int face_count, float** attributes, int mode) {
  return RunExportGuarded(operation, [&] {
    // Arguments before the handle, as this entry has always answered.
    if (image == nullptr || attributes == nullptr) {
      return dovoradad::RefuseMissing(operation, "frame or place for the attributes");
    }
    LiveCall held(handle);
    if (!held) return -2;
    // A refused call leaves *attributes as it was. A detect that analysed
    // hands out its block of 32 floats for each of the face_count faces
    // whatever its result (a face that failed, and those after it, zero);
    // one refused before it sized the block hands out nothing.
    const int checked = CheckInput(operation, image, format, width, height, stride);
    if (checked != 0) return checked;
    auto* object = static_cast<GXFaceAttribute*>(handle);
    const int rc = object->detect(image, format, width, height, stride, faces, face_count, mode);
    const dovoradad::HandedOut<float*> out(attributes);
    if (rc == 0 || object->analysedFaces() == face_count) *attributes = object->floats();
    return held.handOut(rc, [&] { out.withdraw(); });
  });
}

}  // namespace

int du_zadero_face_attribute_create(const char* model_path, du_zadero_handle_t* handle) {
  return RunExportGuarded("du_zadero_face_attribute_create", [&] {
    if (model_path == nullptr || handle == nullptr) {
      return dovoradad::RefuseMissing("du_zadero_face_attribute_create",
                                      "model path or place for the handle");
    }
    *handle = nullptr;
    cv_common_model_t package = nullptr;
    const int rc = dovoradad::DeclaredPackageCode(cv_common_model_load(model_path, &package));
    if (rc != 0) {
      DZ_LOGE("load attribute model failed: %s, code %d\n", model_path, rc);
      return rc;
    }
    return CreateFromPackage(package, handle);
  });
}

int du_zadero_face_attribute_create_from_buffer(const unsigned char* buffer, int length,
                                                du_zadero_handle_t* handle) {
  return RunExportGuarded("du_zadero_face_attribute_create_from_buffer", [&] {
    if (buffer == nullptr || length <= 0 || handle == nullptr) {
      return dovoradad::RefuseMissing("du_zadero_face_attribute_create_from_buffer",
                                      "package bytes or place for the handle");
    }
    *handle = nullptr;
    cv_common_model_t package = nullptr;
    const int rc = dovoradad::DeclaredPackageCode(
        cv_common_model_load_from_memory(buffer, buffer + length, &package));
    if (rc != 0) {
      DZ_LOGE("failed to load attribute buffer %d\n", rc);
      return rc;
    }
    return CreateFromPackage(package, handle);
  });
}

void du_zadero_face_attribute_destroy(du_zadero_handle_t handle) {
  // Freed at once, or as the last call running on it returns.
  dovoradad::RetireHandle<GXFaceAttribute>(handle, &dovoradad::DeleteHandle<GXFaceAttribute>);
}

int du_zadero_face_attribute_detect(du_zadero_handle_t handle, const unsigned char* image,
                                    gx_pixel_format pixel_format, int width, int height, int stride,
                                    const du_zadero_106_t* faces, int face_count,
                                    du_zadero_attributes_t** attributes) {
  return DetectRecords("du_zadero_face_attribute_detect", handle, image,
                       dovoradad::EnumValue(pixel_format), width, height, stride, faces,
                       face_count, attributes, GXFaceAttribute::k106Records);
}

int du_zadero_face_attribute_detect2(du_zadero_handle_t handle, const unsigned char* image,
                                     gx_pixel_format pixel_format, int width, int height,
                                     int stride, const du_zadero_face_t* faces, int face_count,
                                     du_zadero_attributes_t** attributes) {
  return DetectRecords("du_zadero_face_attribute_detect2", handle, image,
                       dovoradad::EnumValue(pixel_format), width, height, stride, faces,
                       face_count, attributes, 0);
}

int du_zadero_face_attribute_detect_ext(du_zadero_handle_t handle, const unsigned char* image,
                                        gx_pixel_format pixel_format, int width, int height,
                                        int stride, const du_zadero_106_t* faces, int face_count,
                                        float** attributes) {
  return DetectFloats("du_zadero_face_attribute_detect_ext", handle, image,
                      dovoradad::EnumValue(pixel_format), width, height, stride, faces,
                      face_count, attributes,
                      GXFaceAttribute::k106Records | GXFaceAttribute::kFloatForm);
}

int du_zadero_face_attribute_detect_ext2(du_zadero_handle_t handle, const unsigned char* image,
                                         gx_pixel_format pixel_format, int width, int height,
                                         int stride, const du_zadero_face_t* faces, int face_count,
                                         float** attributes) {
  return DetectFloats("du_zadero_face_attribute_detect_ext2", handle, image,
                      dovoradad::EnumValue(pixel_format), width, height, stride, faces,
                      face_count, attributes, GXFaceAttribute::kFloatForm);
}
