// Pieces every C entry of the hand library uses: the package handle, a
// package opened from a file for one create call, guarded deletion and an
// image released on scope exit.
#pragma once

#include "cv_common_guard.h"
#include "cv_common_image_utilities.h"
#include "cv_common_model.h"

class ModelPackage;

namespace handsdk {

inline ModelPackage* AsPackage(cv_common_model_t package) {
  return static_cast<ModelPackage*>(package);
}

// Opens the package, runs create on it and closes it whatever the outcome;
// the loader's code when it cannot be opened.
template <typename F>
int WithPackageFile(const char* path, F&& create) {
  cv_common_model_t package = nullptr;
  const int code = cv_common_model_load(path, &package);
  if (code != 0) return code;
  const int result = create(package);
  cv_common_model_destroy(package);
  return result;
}

// Deletes an object of the hand library; nothing leaves a destroy entry.
template <typename T>
void GuardedDelete(const char* what, T* object) {
  cv_common_guarded(what, [&] {
    delete object;
    return 0;
  });
}

struct ScopedImage {
  cv_image_t* image = nullptr;
  ScopedImage() = default;
  ScopedImage(const ScopedImage&) = delete;
  ScopedImage& operator=(const ScopedImage&) = delete;
  ~ScopedImage() { cv_image_release(image); }
};

}  // namespace handsdk
