// Feature blobs, the verification engine handle and the feature-search
// handle.
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <vector>

#include "FeatureDatabase.h"
#include "cv_common_face_analysis.h"
#include "face_entry_helpers.h"
#include "feature_blob.h"
#include "imgproc/cv_common_guard.h"
#include "model_package.h"
#include "utils/base64.h"
#include "utils/log.h"
#include "verif_engine.h"

namespace fb = vizov::feature;

namespace {

void DeleteBlob(cv_feature_header_t* blob) { delete[] reinterpret_cast<unsigned char*>(blob); }

struct BlobDeleter {
  void operator()(cv_feature_header_t* b) const { DeleteBlob(b); }
};
using BlobPtr = std::unique_ptr<cv_feature_header_t, BlobDeleter>;

// A blob whose header states a usable length.
bool ValidBlob(const cv_feature_header_t* blob) {
  return blob != nullptr && fb::ValidLength(fb::Header(blob).len);
}


// Features of every image of the record (0 images read as 1); on success
// *out is a new[] array of n blobs.
int extract_features(verif_engine::Engine* engine, const cv_image_t* image, int compress,
                     cv_feature_header_t*** out) {
  std::vector<verif_engine::Engine::Patch> patches;
  int code = engine->CropPatches(image, patches);
  if (code != 0) return code;
  const int n = image->number > 0 ? image->number : 1;
  std::vector<std::vector<float>> vectors;
  if ((code = engine->Run(patches, n, vectors)) != 0) return code;
  std::vector<BlobPtr> blobs;
  for (int i = 0; i < n; ++i) {
    std::vector<float> v;
    engine->Project(vectors[static_cast<size_t>(i)], v);
    if (v.empty()) {
      DZ_LOGE("extract_features: the projection gave no values");
      return -4;
    }
    cv_feature_header_t* blob = fb::NewBlob(static_cast<int64_t>(v.size()));
    if (blob == nullptr) return -3;
    blobs.emplace_back(blob);
    blob->flags = static_cast<uint32_t>(engine->version()) & fb::kKindMask;
    blob->reserved = 0;
    std::memcpy(fb::Values(blob), v.data(), v.size() * sizeof(float));
  }
  cv_feature_header_t** list = new cv_feature_header_t*[static_cast<size_t>(n)];
  for (int i = 0; i < n; ++i) list[i] = blobs[static_cast<size_t>(i)].release();
  *out = list;
  if (compress) {
    for (int i = 0; i < n; ++i) {
      if ((code = fb::Normalize(list[i])) != 0) return code;  // the array is the caller's now
      fb::Compress(list[i]);
    }
  }
  return 0;
}

}  // namespace

extern "C" {

int cv_common_feature_to_string(const cv_feature_header_t* feature, char* out) {
  if (feature == nullptr || out == nullptr) return -1;
  if (!ValidBlob(feature)) return -1;
  const int len = fb::Header(feature).len;
  int capacity = ((len + 2) / 3) * 4;
  if (!dovoradad::base64_encode(reinterpret_cast<const unsigned char*>(feature), len, out, &capacity))
    return -1;
  out[capacity] = '\0';
  return 0;
}

cv_feature_header_t* cv_common_feature_from_string(const char* text) {
  if (text == nullptr) return nullptr;
  try {
    const size_t length = std::strlen(text);
    if (length == 0 || length > static_cast<size_t>(std::numeric_limits<int>::max())) return nullptr;
    unsigned char header[fb::kHeaderBytes] = {};
    int got = fb::kHeaderBytes;
    if (!dovoradad::base64_decode(text, static_cast<int>(std::min<size_t>(length, 16)), header, &got))
      return nullptr;
    cv_feature_header_t h;
    std::memcpy(&h, header, sizeof h);
    const int64_t L = h.len;
    // The whole text decodes to at most 3/4 of its length: a stated length
    // beyond that is refused before anything of that size is allocated.
    const int64_t most = (3 * static_cast<int64_t>(length) + 3) / 4;
    if (!fb::ValidLength(L) || L > most) return nullptr;
    std::vector<unsigned char> scratch(static_cast<size_t>(most));
    int written = static_cast<int>(most);
    if (!dovoradad::base64_decode(text, static_cast<int>(length), scratch.data(), &written) ||
        written != L)
      return nullptr;
    unsigned char* blob = new unsigned char[static_cast<size_t>(L)];
    std::memcpy(blob, scratch.data(), static_cast<size_t>(L));
    return reinterpret_cast<cv_feature_header_t*>(blob);
  } catch (const std::exception& e) {
    DZ_LOGE("cv_common_feature_from_string: %s", e.what());
    return nullptr;
  }
}

float* cv_common_feature_get_data(cv_feature_header_t* feature) {
  return feature == nullptr ? nullptr : fb::Values(feature);
}

int cv_common_release_buffer(void* buffer) {
  delete[] static_cast<unsigned char*>(buffer);
  return 0;
}

int cv_common_feature_release_array(cv_feature_header_t** features, int count) {
  if (features == nullptr) return 0;
  for (int i = 0; i < count; ++i) DeleteBlob(features[i]);
  delete[] features;
  return 0;
}

int cv_common_feature_normalize(cv_feature_header_t* feature) {
  if (!ValidBlob(feature) || fb::IsPacked(fb::Header(feature))) return -1;
  return fb::Normalize(feature);
}

int cv_common_feature_compress(cv_feature_header_t* feature) {
  if (!ValidBlob(feature) || fb::IsPacked(fb::Header(feature))) return -1;
  fb::Compress(feature);
  return 0;
}

int cv_common_feature_decompress(const cv_feature_header_t* feature, cv_feature_header_t** out) {
  if (feature == nullptr || out == nullptr || !ValidBlob(feature)) return -1;
  const cv_feature_header_t h = fb::Header(feature);
  if (!fb::IsPacked(h) || h.len <= fb::kHeaderBytes) return -1;
  int code = 0;
  cv_feature_header_t* copy = fb::UnpackedCopy(feature, &code);
  if (copy == nullptr) return code;
  *out = copy;
  return 0;
}

int cv_common_feature_compare(const cv_feature_header_t* a, const cv_feature_header_t* b,
                              float* score) {
  if (a == nullptr || b == nullptr || score == nullptr || !ValidBlob(a) || !ValidBlob(b)) return -1;
  const cv_feature_header_t ha = fb::Header(a);
  const cv_feature_header_t hb = fb::Header(b);
  if (((ha.flags ^ hb.flags) & fb::kKindMask) != 0 || ha.len != hb.len) return -1;
  return cv_common_guarded("cv_common_feature_compare", [&]() -> int {
    if (fb::IsPacked(ha) && fb::IsPacked(hb)) {
      if (ha.len < 16) {
        *score = 0.f;
        return 0;
      }
      const int n = fb::ValueCount(ha);
      const float* va = fb::Values(a);
      const float* vb = fb::Values(b);
      const int32_t* table = fb::ProductTable();
      float sum = 0.f;
      for (int i = 0; i < n; ++i) {
        const int c = fb::CodeOf(va[i]);
        const int d = fb::CodeOf(vb[i]);
        if (c < 0 || d < 0) return fb::kBadCode;
        sum += static_cast<float>(table[c * fb::kCodeCount + d]);
      }
      *score = sum * (1.f / 65536.f);
      return 0;
    }
    BlobPtr ua;
    BlobPtr ub;
    int code = 0;
    if (fb::IsPacked(ha)) {
      ua.reset(fb::UnpackedCopy(a, &code));
      if (ua == nullptr) return code;
    }
    if (fb::IsPacked(hb)) {
      ub.reset(fb::UnpackedCopy(b, &code));
      if (ub == nullptr) return code;
    }
    const cv_feature_header_t* pa = ua ? ua.get() : a;
    const cv_feature_header_t* pb = ub ? ub.get() : b;
    const size_t bytes = static_cast<size_t>(ha.len - fb::kHeaderBytes);
    const vizov::CosineDistance distance;
    return distance.Compare(fb::Values(pa), bytes, fb::Values(pb), bytes, score) ? 0 : -1;
  });
}

int cv_common_verify_create(cv_common_model_t package, verif_engine::Engine** out) {
  if (package == nullptr || out == nullptr) return -1;
  *out = nullptr;
  return cv_common_guarded("cv_common_verify_create", [&]() -> int {
    auto engine = std::make_unique<verif_engine::Engine>();
    if (!engine->Init(static_cast<ModelPackage*>(package), nullptr, nullptr, 1)) {
      engine->ReleaseModels();
      return -8;
    }
    *out = engine.release();
    return 0;
  });
}

int cv_common_verify_create_from_file(const char* path, verif_engine::Engine** out) {
  vizov::LoadedPackage holder;
  const int code = cv_common_model_load(path, &holder.package);
  if (code != 0) return code;
  if (out == nullptr) return -1;
  return cv_common_verify_create(holder.package, out);
}

int cv_common_verify_clone(verif_engine::Engine* engine, verif_engine::Engine** out) {
  if (engine == nullptr) return -2;
  if (out == nullptr) return -1;
  return cv_common_guarded("cv_common_verify_clone", [&]() -> int {
    std::unique_ptr<verif_engine::Engine> copy = engine->Clone();
    if (copy == nullptr) return -4;
    *out = copy.release();
    return 0;
  });
}

void cv_common_verify_destroy(verif_engine::Engine* engine) {
  if (engine == nullptr) return;
  engine->ReleaseModels();
  delete engine;
}

int cv_common_verify_get_version(verif_engine::Engine* engine, int* out) {
  if (engine == nullptr) return -2;
  if (out == nullptr) return -1;
  *out = engine->version();
  return 0;
}

int cv_common_verify_get_feature(verif_engine::Engine* engine, const cv_image_t* image,
                                 int compress, cv_feature_header_t** out) {
  if (engine == nullptr) return -2;
  if (image == nullptr || out == nullptr || image->number > 1) return -1;
  *out = nullptr;
  return cv_common_guarded("cv_common_verify_get_feature", [&]() -> int {
    cv_feature_header_t** list = nullptr;
    const int code = extract_features(engine, image, compress, &list);
    if (list != nullptr) {
      *out = list[0];
      delete[] list;
    }
    return code;
  });
}

int cv_common_verify_get_feature_batch(verif_engine::Engine* engine, const cv_image_t* image,
                                       int compress, cv_feature_header_t*** out) {
  if (engine == nullptr) return -2;
  if (image == nullptr || image->data == nullptr || out == nullptr) return -1;
  return cv_common_guarded("cv_common_verify_get_feature_batch",
                           [&]() { return extract_features(engine, image, compress, out); });
}

int cv_common_verify_get_feature_with_landmarks(verif_engine::Engine* engine,
                                                const cv_image_t* image,
                                                const cv_landmarks_t* faces, int count,
                                                int compress, cv_feature_header_t*** out) {
  if (engine == nullptr) return -2;
  if (image == nullptr || faces == nullptr || out == nullptr || count <= 0) return -1;
  return cv_common_guarded("cv_common_verify_get_feature_with_landmarks", [&]() -> int {
    cv_feature_header_t** list = new cv_feature_header_t*[static_cast<size_t>(count)]();
    *out = list;
    for (int i = 0; i < count; ++i) {
      const cv_landmarks_t& face = faces[i];
      if (face.points == nullptr || face.point_count < 1) return -1;
      std::vector<float> xy(static_cast<size_t>(face.point_count) * 2);
      for (int k = 0; k < face.point_count; ++k) {
        xy[2 * static_cast<size_t>(k)] = face.points[3 * k];
        xy[2 * static_cast<size_t>(k) + 1] = face.points[3 * k + 1];
      }
      cv_image_t* crop = nullptr;
      int code = cv_common_align_face_crop(image, xy.data(), face.point_count, &crop, 1);
      if (code != 0) return code;
      std::unique_ptr<cv_image_t, void (*)(cv_image_t*)> held(crop, cv_image_release);
      if (crop->number > 1) return -1;
      cv_feature_header_t** one = nullptr;
      code = extract_features(engine, crop, compress, &one);
      if (one != nullptr) {
        list[i] = one[0];
        delete[] one;
      }
      if (code != 0) return code;
    }
    return 0;
  });
}

int cv_common_verify_get_feature_length(verif_engine::Engine* engine, int* out) {
  if (engine == nullptr) return -2;
  if (out == nullptr) return -1;
  if (!engine->initialised()) return -4;
  *out = engine->FeatureLength();
  return 0;
}

void cv_common_verify_release_nets(verif_engine::Engine* engine) {
  if (engine != nullptr) engine->ReleaseNetMemory();
}

int cv_common_feature_search_create(cv_common_model_t package, FeatureDatabase** out) {
  if (package == nullptr || out == nullptr) return -1;
  *out = nullptr;
  return cv_common_guarded("cv_common_feature_search_create", [&]() -> int {
    auto db = std::make_unique<FeatureDatabase>();
    if (!db->Init(static_cast<ModelPackage*>(package))) return -8;
    *out = db.release();
    return 0;
  });
}

int cv_common_feature_search_create_from_file(const char* path, FeatureDatabase** out) {
  vizov::LoadedPackage holder;
  const int code = cv_common_model_load(path, &holder.package);
  if (code != 0) return code;
  if (out == nullptr || holder.package == nullptr) return -1;
  return cv_common_feature_search_create(holder.package, out);
}

void cv_common_feature_search_destroy(FeatureDatabase* handle) { delete handle; }

int cv_common_feature_search_normalize_score(FeatureDatabase* handle, float* out, float score) {
  if (handle == nullptr) return -2;
  if (out == nullptr) return -1;
  float s = score;
  if (!handle->NormalizeScore(&s)) return -4;
  *out = s;
  return 0;
}

int cv_common_feature_score_map(const float* knots, const float* mapped, int count, float* out,
                                float score) {
  if (count < 1 || out == nullptr || knots == nullptr || mapped == nullptr) return -1;
  const float x = score;
  if (x < knots[0]) {
    *out = mapped[0];
    return 0;
  }
  if (x >= knots[count - 1]) {
    *out = mapped[count - 1];
    return 0;
  }
  for (int i = 0; i + 1 < count; ++i) {
    if (knots[i + 1] > x) {
      *out = mapped[i] + (x - knots[i]) * (mapped[i + 1] - mapped[i]) / (knots[i + 1] - knots[i]);
      return 0;
    }
  }
  // Only a NaN score (or unordered knots) gets here: no knot lies above it.
  DZ_LOGE("cv_common_feature_score_map: the score %f falls between no two knots", x);
  return -1;
}

int cv_common_feature_update(FeatureDatabase* handle, cv_feature_header_t* stored,
                             const cv_feature_header_t* feature, float score) {
  if (handle == nullptr) return -2;
  if (stored == nullptr || feature == nullptr || !ValidBlob(stored) || !ValidBlob(feature)) return -1;
  const cv_feature_header_t hs = fb::Header(stored);
  const cv_feature_header_t hn = fb::Header(feature);
  if (fb::IsPacked(hs) || fb::IsPacked(hn) || hs.len != hn.len) return -1;
  if (score < handle->update_threshold || hs.len <= 15) return 0;
  return cv_common_guarded("cv_common_feature_update", [&]() -> int {
    const float product = (score - handle->low_score) * (handle->weight_at_one - handle->weight_at_low);
    const float w = static_cast<float>(static_cast<double>(handle->weight_at_low) +
                                       static_cast<double>(product) /
                                           (1.0 - static_cast<double>(handle->low_score)));
    const int n = fb::ValueCount(hs);
    float* s = fb::Values(stored);
    const float* v = fb::Values(feature);
    std::vector<float> blended(static_cast<size_t>(n));
    float sum = 0.f;
    for (int i = 0; i < n; ++i) {
      blended[static_cast<size_t>(i)] = w * s[i] + (1.f - w) * v[i];
      sum += blended[static_cast<size_t>(i)] * blended[static_cast<size_t>(i)];
    }
    const float norm = std::sqrt(sum);
    if (!(norm > 0.f) || !std::isfinite(norm)) {
      DZ_LOGE("cv_common_feature_update: the blended feature has no length");
      return -4;
    }
    for (int i = 0; i < n; ++i) s[i] = blended[static_cast<size_t>(i)] / norm;
    return 0;
  });
}

int cv_common_feature_search_set_param(FeatureDatabase* handle, int type, float value) {
  if (handle == nullptr) return -2;
  switch (type) {
    case 1: handle->update_threshold = value; return 0;
    case 2: handle->low_score = value; return 0;
    case 4: handle->weight_at_one = value; return 0;
    case 8: handle->weight_at_low = value; return 0;
    default: return -1;
  }
}

int cv_common_feature_search_get_param(FeatureDatabase* handle, int type, float* out) {
  if (handle == nullptr) return -2;
  if (out == nullptr) return -1;
  switch (type) {
    case 1: *out = handle->update_threshold; return 0;
    case 2: *out = handle->low_score; return 0;
    case 4: *out = handle->weight_at_one; return 0;
    case 8: *out = handle->weight_at_low; return 0;
    default: return -1;
  }
}

}  // extern "C"
