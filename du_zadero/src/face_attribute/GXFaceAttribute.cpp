/*
 * Reads face attributes such as age, glasses or emotion from a colour frame, through one of two
 * kinds of model. init picks the kind from the package name and creates the detector; detect
 * converts the frame to BGR once and runs detectNetwork or detectLabels for each face in turn.
 * Either path writes a row of floats or an array of text records, depending on mode, into lists
 * the object keeps and reuses between calls. Library functions are reached through a replaceable
 * table, fixed for each object when it is constructed.
 */
#include "face_attribute/GXFaceAttribute.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "color_convert/color_convert.h"
#include "cv_common_image_ops.h"
#include "dz/c_numbers.h"
#include "dz/saturate.h"
#include "utils/log.h"

namespace dovoradad {

namespace {

// Null means the built-in library table is in force.
std::atomic<const GXAttributeLibrary*> g_installed_attribute_calls{nullptr};

constexpr int kSlots = DU_ZADERO_FACE_ATTRIBUTE_FLOATS;

// Copies at most 31 characters and a terminator.
void CopyText(char (&dst)[32], const char* src) {
  const char* text = src != nullptr ? src : "";
  std::memset(dst, 0, sizeof dst);
  // The cleared buffer supplies the terminator, and strnlen stops at 31 bytes even if the source
  // has none.
  std::memcpy(dst, text, strnlen(text, sizeof dst - 1));
}

// Label k of a result: score 0 and no name beyond the label list.
float LabelScore(const cv_attribute_category_t& r, int k) {
  return r.labels != nullptr && k >= 0 && k < r.label_count ? r.labels[k].score : 0.0f;
}

const char* LabelName(const cv_attribute_category_t& r, int k) {
  return r.labels != nullptr && k >= 0 && k < r.label_count ? r.labels[k].label : "";
}

// Case matters, and the terminator is compared as well, so "Age" and "age" differ and "eye" does
// not match a longer name.
bool NameIs(const char* name, const char* want) { return std::strncmp(name, want, 32) == 0; }

// The decimal number a label text holds; 0 when it holds none.
float LabelNumber(const char* text) {
  char* end = nullptr;
  const double v = dz::StrtodC(text, &end);
  // No digits leaves end at the start of the text; that and infinities or NaN become 0.
  return end != text && std::isfinite(v) ? static_cast<float>(v) : 0.0f;
}

// Gives a result list back on every way out of a detect function, using the release function that
// belongs to the detector's kind. A null list is not released.
struct ResultsHold {
  void (*release)(cv_attribute_category_t*, int);
  cv_attribute_category_t* results = nullptr;
  int count = 0;
  ~ResultsHold() {
    if (results != nullptr) release(results, std::max(0, count));
  }
};

// Whole-attribute network: slots by result name, from label scores.
void FillNetworkFloats(const cv_attribute_category_t& r, float* f) {
  const char* n = r.name;
  // Names without a match write nothing, so their slots keep the 0 the caller filled in.
  auto put = [&](int slot, int label) { f[slot] = LabelScore(r, label); };
  if (NameIs(n, "age")) put(0, 0);
  if (NameIs(n, "gender")) put(1, 0);
  if (NameIs(n, "attractive")) put(2, 0);
  if (NameIs(n, "glasses")) put(3, 1), put(4, 2);
  if (NameIs(n, "smile")) put(5, 0);
  if (NameIs(n, "mask")) put(6, 1);
  if (NameIs(n, "eye")) put(7, 1);
  if (NameIs(n, "mouth")) put(8, 1);
  if (NameIs(n, "beard")) put(9, 1);
  if (NameIs(n, "race")) put(10, 0), put(11, 1), put(12, 2);
  if (NameIs(n, "emotion")) {
    put(13, 0), put(14, 1);
    // Labels 3 to 7 go to slots 16 to 20. Label 2 is passed over, and slot 15 between them is
    // filled by the "confused" result.
    for (int k = 3; k <= 7; ++k) put(13 + k, k);
  }
  if (NameIs(n, "confused")) put(15, 1);
  if (NameIs(n, "squint")) put(21, 1);
  if (NameIs(n, "scream")) put(22, 1);
}

void NetworkRecord(const cv_attribute_category_t& r, du_zadero_attribute_t* a) {
  CopyText(a->category, r.name);
  if (NameIs(r.name, "age") || NameIs(r.name, "attractive")) {
    char text[32];
    // These two are quantities, not classes: the score of label 0 is the value itself, so it
    // becomes the text and the record's score is fixed at 1.
    std::snprintf(text, sizeof text, "%d", dz::saturate_f32_to_i32(LabelScore(r, 0) + 0.449f));
    CopyText(a->label, text);
    a->score = 1.0f;
  } else if (NameIs(r.name, "smile")) {
    const float s = LabelScore(r, 0);
    CopyText(a->label, s < 0.5f ? "none" : "smile");
    // The score states the confidence in the chosen label: 0.2 gives "none" with 0.8, and 0.7
    // gives "smile" with 0.7.
    a->score = s < 0.5f ? 1 - s : s;
  } else {
    CopyText(a->label, LabelName(r, r.best));
    a->score = LabelScore(r, r.best);
  }
  if (NameIs(a->category, "race")) {
    CopyText(a->category, "skin");
    // Whatever is neither "yellow" nor "white" ends as "swarthy". The score stays that of the
    // original label.
    CopyText(a->label, NameIs(a->label, "yellow")  ? "olive"
                       : NameIs(a->label, "white") ? "light"
                                                   : "swarthy");
  }
}

// Label model: one attribute of result r (not "Sunglass") among all results.
void LabelRecord(const cv_attribute_category_t* all, int count, const cv_attribute_category_t& r,
                 du_zadero_attribute_t* a) {
  CopyText(a->category, r.name);
  // Lowers the first letter so that "Age" becomes "age", the form FillLabelFloats compares with.
  a->category[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(a->category[0])));
  if (NameIs(r.name, "FaceValue")) CopyText(a->category, "attractive");
  CopyText(a->label, LabelName(r, r.best));
  a->score = LabelScore(r, r.best);
  const char* n = r.name;
  if (NameIs(n, "NegaEmotion") || NameIs(n, "Age") || NameIs(n, "FaceValue") ||
      NameIs(n, "Smile")) {
    // For these results the labels are steps of a scale, and e is the mean step weighted by score:
    // 0.5 on label 30 and 0.5 on label 31 give 30.5.
    double e = 0;
    for (int k = 0; k < r.label_count; ++k) e += k * static_cast<double>(LabelScore(r, k));
    // Rescales the mean: 10 becomes (10 + 25) * 2 = 70.
    if (NameIs(n, "FaceValue")) e = (e + 25) * 2;
    if (NameIs(n, "Smile")) e *= 0.01;
    float sum = 0;
    const int end = std::min(r.best + 5, r.label_count - 1);
    for (int k = std::max(r.best - 5, 0); k < end; ++k) sum += LabelScore(r, k);
    // Replaces the single best score with a sum over labels around it, since a scale spreads its
    // confidence over neighbours.
    a->score = sum;
    char text[32];
    if (NameIs(n, "Age") || NameIs(n, "FaceValue")) {
      // Adding 0.5 before floor rounds halves up, so an age of 30.5 is written as 31.
      std::snprintf(text, sizeof text, "%.d", dz::saturate_f64_to_i32(std::floor(e + 0.5)));
    } else {
      dz::SnprintfC(text, sizeof text, "%.2lf", e);
    }
    // The number replaces the label's name; FillLabelFloats parses it back with LabelNumber.
    CopyText(a->label, text);
  }
  // The separate "Sunglass" result refines this one, which is why the whole list is passed in. The
  // scores multiply: 0.9 for "With" and 0.8 for the sunglass answer give 0.72.
  if (NameIs(n, "Glasses") && NameIs(a->label, "With")) {
    float g = 0;
    for (int i = 0; i < count; ++i) {
      if (!NameIs(all[i].name, "Sunglass")) continue;
      if (NameIs(LabelName(all[i], all[i].best), "Sunglass")) CopyText(a->label, "Sun_glassess");
      g = LabelScore(all[i], all[i].best);
    }
    a->score *= g;
  }
  if (NameIs(n, "Emotion")) {
    // Any emotion but "Negative" needs some label above 0.5. With a best score of 0.4 the record
    // becomes "Invalid" with 0.6.
    if (!NameIs(a->label, "Negative")) {
      bool confident = false;
      for (int k = 0; k < r.label_count; ++k) confident |= LabelScore(r, k) > 0.5f;
      if (!confident) {
        CopyText(a->label, "Invalid");
        a->score = 1 - LabelScore(r, r.best);
      }
    } else {
      float h = 0;
      for (int i = 0; i < count; ++i) {
        if (!NameIs(all[i].name, "NegaEmotion")) continue;
        const float best = LabelScore(all[i], all[i].best);
        // "Negative" is narrowed down by the "NegaEmotion" result. A best score of 0.6 there puts
        // its label in place and turns 0.9 into 0.54; a best score of 0.3 gives "Invalid" and 0.9
        // * 0.7 = 0.63.
        if (best > 0.4f) {
          CopyText(a->label, LabelName(all[i], all[i].best));
          h = best;
        } else {
          CopyText(a->label, "Invalid");
          h = 1 - best;
        }
      }
      a->score *= h;
    }
  }
  if (NameIs(n, "Race")) {
    CopyText(a->category, "skin");
    // The capitals are lowered later, when detectLabels stores the records.
    CopyText(a->label, NameIs(a->label, "Asian")   ? "olive"
                       : NameIs(a->label, "Black") ? "Swarthy"
                                                   : "Light");
  }
}

// Works on the finished record, not the raw result, so it depends on the names LabelRecord wrote.
// "skin" has no slot here, and slots 10 to 12 stay 0.
void FillLabelFloats(const du_zadero_attribute_t& a, float* f) {
  const char* c = a.category;
  const char* l = a.label;
  const float s = a.score;
  if (NameIs(c, "age")) f[0] = LabelNumber(l);
  // Two-way answers are turned to one direction, so that a slot has the same meaning whichever
  // label won: "Female" with 0.9 stores 0.1, any other label stores its score.
  if (NameIs(c, "gender")) f[1] = NameIs(l, "Female") ? 1 - s : s;
  if (NameIs(c, "attractive")) f[2] = LabelNumber(l);
  if (NameIs(c, "glasses")) {
    if (NameIs(l, "Sunglass")) {
      f[4] = s;
    } else {
      f[3] = NameIs(l, "With") ? s : 1 - s;
    }
  }
  if (NameIs(c, "smile")) f[5] = LabelNumber(l);
  if (NameIs(c, "mask")) f[6] = NameIs(l, "Without") ? 1 - s : s;
  if (NameIs(c, "eye")) f[7] = NameIs(l, "Close") ? 1 - s : s;
  if (NameIs(c, "mouth")) f[8] = NameIs(l, "Close") ? 1 - s : s;
  if (NameIs(c, "beard")) f[9] = NameIs(l, "Without") ? 1 - s : s;
  if (NameIs(c, "emotion")) {
    static const std::pair<const char*, int> kEmotionSlots[] = {
        {"Negative", 13}, {"Calm", 14}, {"Angry", 14},  {"Disgust", 16},
        {"Happy", 17},    {"Sad", 18},  {"Scared", 19}, {"Surprise", 20}};
    for (const auto& e : kEmotionSlots) {
      // "Invalid" matches no entry and leaves every emotion slot at 0.
      if (NameIs(l, e.first)) f[e.second] = s;
    }
  }
}

}  // namespace

const GXAttributeLibrary& gx_library_attribute_calls() {
  // Filled by position, so the order must follow the fields of GXAttributeLibrary.
  static const GXAttributeLibrary calls = {
      &cv_common_model_get_name,
      &cv_common_attribute_create,
      &cv_common_attribute_label_create,
      &cv_common_attribute_detect,
      &cv_common_attribute_detect_labels,
      &cv_common_attribute_release_result,
      &cv_common_attribute_label_release_result,
      &cv_common_attribute_destroy,
      &cv_common_attribute_label_destroy,
      &cv_common_align_face_crop,
  };
  return calls;
}

const GXAttributeLibrary& gx_attribute_calls() {
  // Loaded once, so the test and the use see the same pointer even if another thread installs a
  // table in between.
  const GXAttributeLibrary* installed = g_installed_attribute_calls.load();
  return installed != nullptr ? *installed : gx_library_attribute_calls();
}

const GXAttributeLibrary* gx_set_attribute_calls(const GXAttributeLibrary* calls) {
  // Returns the previous table so that a caller can put it back; null restores the library. Only
  // the pointer is kept, so the table must outlive every GXFaceAttribute constructed while it is
  // installed.
  return g_installed_attribute_calls.exchange(calls);
}

// The table is chosen once, so a detector is destroyed through the same table that created it,
// whatever is installed later.
GXFaceAttribute::GXFaceAttribute() : calls_(&gx_attribute_calls()) {
  records_.reserve(1);
  floats_.reserve(kSlots);
}

GXFaceAttribute::~GXFaceAttribute() {
  std::lock_guard<std::mutex> hold(lock_);
  releaseDetector();
  for (du_zadero_attributes_t& r : records_) delete[] r.p_attributes;
}

void GXFaceAttribute::releaseDetector() {
  if (detector_ == nullptr) return;
  (networkKind_ ? calls_->destroy : calls_->label_destroy)(detector_);
  detector_ = nullptr;
}

int GXFaceAttribute::init(cv_common_model_t package) {
  char name[256] = {};
  calls_->get_name(package, name);
  name[255] = '\0';
  // Refused before the old detector is released, so an unsuitable package leaves the object
  // working as before.
  if (std::strstr(name, "Attribute") == nullptr) {
    DZ_LOGE("model is not suitable for face attribute\n");
    return -8;
  }
  std::lock_guard<std::mutex> hold(lock_);
  releaseDetector();
  int rc = 0;
  if (std::strstr(name, "Attribute_MTNet") != nullptr) {
    networkKind_ = true;
    rc = calls_->network_create(package, &detector_);
  } else if (std::strstr(name, "M_FaceAttribute") != nullptr) {
    networkKind_ = false;
    rc = calls_->label_create(package, &detector_);
  } else {
    // Another attribute model is accepted with 0 but creates no detector; detection then answers
    // -2 where it would call one.
    return 0;
  }
  if (rc != 0) {
    // Drops whatever a failed create may have written, so that releaseDetector does not destroy it
    // later.
    detector_ = nullptr;
    DZ_LOGE("create attribute handle failed: %d\n", rc);
  }
  return rc;
}

du_zadero_attribute_t* GXFaceAttribute::entryArray(int face, int count) {
  du_zadero_attributes_t& entry = records_[face];
  // The array is reused while the count stays the same. The null test covers a failed request:
  // with capacity 8, a failed request for 10 leaves null and capacity 8, and a later request for 8
  // must still allocate.
  if (recordCapacity_[face] != count || (count > 0 && entry.p_attributes == nullptr)) {
    delete[] entry.p_attributes;
    // Null until the new array exists: a request that fails here must not
    // leave the freed array for the next call, or the destructor, to free.
    entry.p_attributes = nullptr;
    entry.p_attributes = count > 0 ? new du_zadero_attribute_t[count]() : nullptr;
    recordCapacity_[face] = count;
  }
  return entry.p_attributes;
}

int GXFaceAttribute::detectNetwork(const cv_image_t& bgr, const gx_pointf_t* points, int face,
                                   int mode) {
  cv_image_t* crop = nullptr;
  // Passes the points as one run of floats, x and y alternating, so the 106 points must lie next
  // to each other.
  int rc = calls_->crop(&bgr, &points[0].x, 106, &crop, 1);
  if (rc != 0) return rc;
  ResultsHold results{calls_->release};
  rc =
      detector_ == nullptr ? -2 : calls_->detect(detector_, crop, &results.results, &results.count);
  // Released before the code is checked, so a failed detection does not keep the crop.
  cv_image_release(crop);
  if (rc != 0) return rc;
  const int n = results.results != nullptr ? std::max(0, results.count) : 0;
  if (mode & kFloatForm) {
    // Each face owns kSlots consecutive floats; with 32 slots, face 2 starts at float 64.
    float* f = &floats_[static_cast<size_t>(face) * kSlots];
    std::fill(f, f + kSlots, 0.0f);
    for (int k = 0; k < n; ++k) FillNetworkFloats(results.results[k], f);
    return 0;
  }
  du_zadero_attribute_t* out = entryArray(face, n);
  for (int k = 0; k < n; ++k) NetworkRecord(results.results[k], &out[k]);
  records_[face].attribute_count = n;
  return 0;
}

int GXFaceAttribute::detectLabels(const cv_image_t& bgr, const gx_pointf_t* points, int face,
                                  int mode) {
  float triples[3 * 106];
  for (int i = 0; i < 106; ++i) {
    // Point i takes floats 3i to 3i + 2, so point 2 sits at 6, 7 and 8, with the third value fixed
    // at 0.
    triples[3 * i] = points[i].x;
    triples[3 * i + 1] = points[i].y;
    triples[3 * i + 2] = 0;
  }
  cv_landmarks_t input{};
  input.points = triples;
  input.point_count = 106;
  ResultsHold results{calls_->label_release};
  const int rc = detector_ == nullptr ? -2
                                      : calls_->detect_labels(detector_, &bgr, &input,
                                                              &results.results, &results.count);
  if (rc != 0) return rc;
  const int n = results.results != nullptr ? std::max(0, results.count) : 0;
  std::vector<du_zadero_attribute_t> built;
  for (int k = 0; k < n; ++k) {
    // Gets no record of its own; LabelRecord has already folded it into the glasses record.
    if (NameIs(results.results[k].name, "Sunglass")) continue;
    built.emplace_back();
    LabelRecord(results.results, n, results.results[k], &built.back());
  }
  if (mode & kFloatForm) {
    float* f = &floats_[static_cast<size_t>(face) * kSlots];
    std::fill(f, f + kSlots, 0.0f);
    for (const du_zadero_attribute_t& a : built) FillLabelFloats(a, f);
    return 0;
  }
  // Sized by all results, while attribute_count below counts only the built ones: nine results
  // with one "Sunglass" give nine entries and a count of 8.
  du_zadero_attribute_t* out = entryArray(face, n);
  for (size_t k = 0; k < built.size(); ++k) {
    out[k] = built[k];
    // Done only in the record form, because FillLabelFloats compares labels with their capital
    // first letter.
    out[k].label[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(out[k].label[0])));
  }
  records_[face].attribute_count = static_cast<int>(built.size());
  return 0;
}

int GXFaceAttribute::detect(const unsigned char* pixels, int pixel_format, int width, int height,
                            int stride, const void* faces, int face_count, int mode) {
  // Reset first, so a call that stops before the analysis reports no faces even though the lists
  // still hold earlier results.
  analysedFaces_ = 0;
  if (face_count <= 0) return 0;
  if (pixels == nullptr || faces == nullptr) {
    DZ_LOGE("face attribute: no %s for %d faces", pixels == nullptr ? "frame" : "face records",
            face_count);
    return -1;
  }
  if (pixel_format == 0) {
    DZ_LOGE("face attribute: grey frame (format 0) refused, the attributes are read from colours");
    return -6;
  }
  unsigned char* converted = nullptr;
  // The converter may hand back the caller's own pixels; only a different buffer is taken over and
  // freed here.
  int rc = ConvertBufferToBGR(pixels, pixel_format, width, height, stride, &converted);
  if (rc != 0) return rc;
  // Freed on every path, also when a face fails or memory runs out.
  const std::unique_ptr<unsigned char[]> owned(converted != pixels ? converted : nullptr);
  // Sized only for a call that goes on to analyse: the lists then hold an
  // entry, and 32 floats, for every face of this call, whatever it returns.
  // Each list is sized on its own: when memory runs out between the two,
  // the next call still finds the one it needs short and sizes it.
  const size_t faces_here = static_cast<size_t>(face_count);
  // The lists grow but never shrink, so analysedFaces_, not their size, tells how many entries
  // belong to the latest call.
  if (records_.size() < faces_here) records_.resize(faces_here, du_zadero_attributes_t{nullptr, 0});
  if (recordCapacity_.size() < faces_here) recordCapacity_.resize(faces_here, 0);
  const size_t floats = static_cast<size_t>(face_count) * kSlots;
  if (floats_.size() < floats) floats_.resize(floats, 0.0f);
  // Clears the rows of all faces up front, so those after a failing face read 0 and not values of
  // an earlier frame.
  if (mode & kFloatForm) std::fill(floats_.begin(), floats_.begin() + floats, 0.0f);
  analysedFaces_ = face_count;
  cv_image_t bgr{};
  bgr.data = converted;
  bgr.pixel_format = CV_PIX_FMT_BGR888;
  bgr.width = width;
  bgr.height = height;
  bgr.stride = width * 3;
  // The first failure ends the loop, and its code is returned; results of the faces before it stay
  // in the lists.
  for (int i = 0; i < face_count && rc == 0; ++i) {
    // Any bit in the second byte of mode means the caller passed bare 106-point records: 0x0100
    // selects them, 0x0001 the full face records. A wrong choice would step through the array with
    // the wrong record size.
    const gx_pointf_t* points =
        (mode & 0xff00) != 0 ? static_cast<const du_zadero_106_t*>(faces)[i].points_array
                             : static_cast<const du_zadero_face_t*>(faces)[i].face106.points_array;
    rc = networkKind_ ? detectNetwork(bgr, points, i, mode) : detectLabels(bgr, points, i, mode);
    // The crop refuses a face without a word (points that are not finite,
    // or eyes and mouth all at one place as in a zeroed record):
    // the caller learns which face stopped the call.
    if (rc != 0) DZ_LOGE("face attribute: face %d of %d not analysed: %d", i, face_count, rc);
  }
  return rc;
}

}  // namespace dovoradad
