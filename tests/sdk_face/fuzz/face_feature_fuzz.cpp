// Fuzz input: the bytes as the text of cv_common_feature_from_string, and as
// a feature blob (its len field set to the input's size rounded down to
// whole values) through every blob entry. Crashes, sanitizer reports and
// hangs are findings.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "FeatureDatabase.h"
#include "cv_common_face_analysis.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  cv_feature_header_t* decoded = cv_common_feature_from_string(text.c_str());
  cv_common_release_buffer(decoded);
  if (size < 12 || size > (1u << 20)) return 0;
  const size_t len = 12 + (size - 12) / 4 * 4;
  std::vector<unsigned char> a(data, data + len), b(a);
  const int32_t l = static_cast<int32_t>(len);
  std::memcpy(&a[8], &l, 4);
  std::memcpy(&b[8], &l, 4);
  auto* fa = reinterpret_cast<cv_feature_header_t*>(a.data());
  auto* fb = reinterpret_cast<cv_feature_header_t*>(b.data());
  float score = 0.f;
  cv_common_feature_compare(fa, fb, &score);
  std::vector<char> out((len + 2) / 3 * 4 + 1);
  cv_common_feature_to_string(fa, out.data());
  cv_feature_header_t* round = cv_common_feature_from_string(out.data());
  cv_common_release_buffer(round);
  cv_feature_header_t* plain = nullptr;
  if (cv_common_feature_decompress(fa, &plain) == 0) cv_common_release_buffer(plain);
  FeatureDatabase db;
  const cv_feature_header_t* list[2] = {fa, fb};
  int32_t ids[2];
  db.AddFeatures(list, 2, ids);
  int32_t found[3], count = 0;
  float scores[3];
  db.Search(fb, 3, found, scores, &count);
  db.Search(fb, 1, found, scores, &count);
  cv_common_feature_search_set_param(&db, 1, -1.f);
  cv_common_feature_update(&db, fa, fb, 0.5f);
  cv_common_feature_normalize(fb);
  cv_common_feature_compress(fb);
  cv_common_feature_compare(fa, fb, &score);
  return 0;
}
