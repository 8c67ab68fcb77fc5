/*
 * Reads face attributes from the centre of an aligned face image by running one network and
 * passing its output to the category extractors. Init must succeed first: it takes the network,
 * fills the extractor and category lists, and fills params through the document callbacks below.
 * ReadParameters refuses values that Detect could not use, so Detect divides by the deviations and
 * indexes the lists with no checks of its own. Detect then goes from crop to pixel format, size,
 * planar input, network run and extraction, and each step's error code ends the call.
 */
#include "AttributeFace.h"

#include <cmath>
#include <iterator>
#include <memory>
#include <nlohmann/json.hpp>

#include "dz/saturate.h"
#include "face_model_common.h"
#include "model_package.h"
#include "utils/log.h"
#include "vizov/compact_track/detection_image.h"

namespace vizov {

namespace {

using nlohmann::json;

using ImagePtr = vizov::OwnedImage;

// `user` must be the CategoryConfig that Init passes along with this callback; the cast from void*
// checks nothing.
bool ReadCategoriesFile(const char*, std::istream& in, void* user) {
  return doveded::read_categories(static_cast<doveded::CategoryConfig*>(user), in);
}

// The stream is read to its end first because ReadParameters parses one complete text. `user` must
// point to a Parameters.
bool ReadParametersFile(const char*, std::istream& in, void* user) {
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return AttributeFace::ReadParameters(text, static_cast<AttributeFace::Parameters*>(user));
}

// Appends to `out` without clearing it. An element that is no number becomes 0 instead of being
// dropped, so later values keep their channel position: [1, "a", 3] adds 1, 0, 3.
bool NumberList(const json& doc, const char* key, std::vector<float>* out) {
  if (!doc.contains(key) || !doc[key].is_array()) {
    DZ_LOGE("attribute parameters: \"%s\" is not an array", key);
    return false;
  }
  for (const json& v : doc[key]) out->push_back(v.is_number() ? static_cast<float>(v.get<double>()) : 0.f);
  return true;
}

// Unlike the number lists, a pair is replaced and not appended, since the values pass through a
// local vector. Elements after the second are ignored. `pair` may already be overwritten when the
// result is false, so callers need to pass a copy they can discard.
bool PositivePair(const json& doc, const char* key, int* pair) {
  std::vector<float> v;
  if (!NumberList(doc, key, &v)) return false;
  if (v.size() < 2) {
    DZ_LOGE("attribute parameters: \"%s\" needs two values", key);
    return false;
  }
  pair[0] = dz::saturate_f32_to_i32(v[0]);
  pair[1] = dz::saturate_f32_to_i32(v[1]);
  if (pair[0] < 1 || pair[1] < 1) {
    DZ_LOGE("attribute parameters: \"%s\" must hold two positive values", key);
    return false;
  }
  return true;
}

}  // namespace

AttributeFace::AttributeFace() = default;
AttributeFace::~AttributeFace() = default;

bool AttributeFace::ReadParameters(const std::string& text, Parameters* out) {
  // With exceptions turned off, malformed text comes back as a discarded value, which the next
  // test turns into a plain false.
  const json doc = json::parse(text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) {
    DZ_LOGE("attribute parameters: the document does not parse");
    return false;
  }
  // A package may carry several "parameters" files: each appends its number
  // lists to what the earlier ones gave and sets the values it names. The
  // copy keeps the member as it was when this file is refused.
  Parameters p = *out;
  // These four keys are required in each document, while the scalar keys further down are optional
  // and keep the value they had before.
  if (!NumberList(doc, "image_mean", &p.image_mean) || !NumberList(doc, "image_std", &p.image_std) ||
      !PositivePair(doc, "crop_size", p.crop_size) || !PositivePair(doc, "Resize", p.Resize))
    return false;
  if (!doc.contains("LayerNames") || !doc["LayerNames"].is_array()) {
    DZ_LOGE("attribute parameters: \"LayerNames\" is not an array");
    return false;
  }
  if (doc.contains("channel") && doc["channel"].is_number())
    p.channel = dz::saturate_f64_to_i32(doc["channel"].get<double>());
  if (doc.contains("is_RGB") && doc["is_RGB"].is_boolean()) p.is_RGB = doc["is_RGB"].get<bool>();
  // Worked out only after both `channel` and `is_RGB` have been read, because it depends on the
  // two together. One channel gives grey whatever `is_RGB` says.
  p.input_pixel_format = p.channel == 3 ? (p.is_RGB ? CV_PIX_FMT_RGB888 : CV_PIX_FMT_BGR888)
                                        : CV_PIX_FMT_GRAY8;
  if (doc.contains("is_int8") && doc["is_int8"].is_boolean()) p.is_int8 = doc["is_int8"].get<bool>();
  if (doc.contains("crop_y_offset") && doc["crop_y_offset"].is_number())
    p.crop_y_offset = dz::saturate_f64_to_i32(doc["crop_y_offset"].get<double>());
  if (p.channel != 1 && p.channel != 3) {
    DZ_LOGE("attribute parameters: \"channel\" %d is neither 1 nor 3", p.channel);
    return false;
  }
  if (p.Resize[0] != p.Resize[1]) {
    DZ_LOGE("attribute parameters: \"Resize\" %d x %d is not square", p.Resize[0], p.Resize[1]);
    return false;
  }
  const size_t c = static_cast<size_t>(p.channel);
  // More values than channels are accepted, as the lists grow with each document. Detect uses the
  // first `channel` entries, and only those are checked below.
  if (p.image_mean.size() < c || p.image_std.size() < c) {
    DZ_LOGE("attribute parameters: image_mean and image_std need %zu values", c);
    return false;
  }
  // The deviation test is written as a negated comparison so that NaN, which is not above 0, is
  // refused as well.
  for (size_t i = 0; i < c; ++i) {
    // The patch is divided by the deviations: 0, a negative or an
    // overflowing one (or a mean that is no number) leaves nothing to read.
    if (!(p.image_std[i] > 0.f) || !std::isfinite(p.image_std[i])) {
      DZ_LOGE("attribute parameters: image_std[%zu] is not above 0 and finite", i);
      return false;
    }
    if (!std::isfinite(p.image_mean[i])) {
      DZ_LOGE("attribute parameters: image_mean[%zu] is not finite", i);
      return false;
    }
  }
  *out = std::move(p);
  return true;
}

// The config holds pointers to this object's members, so the lists are filled in place while the
// package reads the documents.
int AttributeFace::Init(ModelPackage* package) {
  model = TakeNetwork(package, "model");
  if (model == nullptr) return -8;
  doveded::CategoryConfig config{&extractors, &categories, &feature_span, true};
  if (!package->ReadCustomModelFiles("attribute_param", ReadCategoriesFile, &config)) return -8;
  if (!package->ReadCustomModelFiles("parameters", ReadParametersFile, &params)) return -8;
  return 0;
}

// `out` is cleared only once the network output has proved long enough; every error return before
// that leaves the caller's content as it was.
int AttributeFace::Detect(const cv_image_t* image, std::vector<std::vector<float>>& out) {
  if (image == nullptr || model == nullptr) return -1;
  // The region is centred in the image, and a positive crop_y_offset moves it down. For a 112 x
  // 112 image, a 96 x 96 crop and an offset of 8, the centre is (56, 64) and the region runs from
  // 8 to 104 across and from 16 to 112 down.
  const float cx = static_cast<float>(image->width) * 0.5f;
  const float cy = static_cast<float>(image->height) * 0.5f + static_cast<float>(params.crop_y_offset);
  const int hw = params.crop_size[0] / 2;
  const int hh = params.crop_size[1] / 2;
  const cv_rect_t rect{dz::saturate_f32_to_i32(cx - static_cast<float>(hw)),
                       dz::saturate_f32_to_i32(cy - static_cast<float>(hh)),
                       dz::saturate_f32_to_i32(cx + static_cast<float>(hw)),
                       dz::saturate_f32_to_i32(cy + static_cast<float>(hh))};
  cv_image_t* raw = nullptr;
  int code = cv_image_allocate(rect.right - rect.left, rect.bottom - rect.top, image->pixel_format, &raw);
  if (code != 0) return code;
  // From here `region` owns the image, so `raw` can be reused for the next allocation.
  ImagePtr region(raw);
  if ((code = cv_common_crop(image, &rect, region.get())) != 0) return code;
  if (region->pixel_format != params.input_pixel_format) {
    // Four-channel inputs too: the resize needs the network's own format.
    if ((code = cv_image_allocate(region->width, region->height, params.input_pixel_format, &raw)) != 0)
      return code;
    ImagePtr converted(raw);
    if ((code = cv_common_color_convert(region.get(), converted.get())) != 0) return code;
    region = std::move(converted);
  }
  const int W = params.Resize[0];
  const int H = params.Resize[1];
  if ((code = cv_image_allocate(W, H, params.input_pixel_format, &raw)) != 0) return code;
  ImagePtr resized(raw);
  if ((code = cv_common_resize(region.get(), resized.get(), CV_IMAGE_RESIZE_BILINEAR)) != 0)
    return code;

  const int C = params.channel;
  const size_t plane = static_cast<size_t>(W) * static_cast<size_t>(H);
  const int64_t step = cv_image_row_step(resized.get());
  // Turns a planar position into the interleaved byte, going through the row step because rows may
  // be padded. With W = 4 and C = 3, i = 6 and c = 2 give row 1, column 2, hence byte step + 8.
  auto byte_at = [&](int c, size_t i) {
    const int64_t y = static_cast<int64_t>(i / static_cast<size_t>(W));
    const int64_t x = static_cast<int64_t>(i % static_cast<size_t>(W));
    return resized->data[y * step + x * C + c];
  };
  // Both buffers are declared outside the branches because `data` points into one of them, or into
  // `resized`, until the network has run.
  std::vector<float> floats;
  std::vector<unsigned char> bytes;
  void* data = nullptr;
  sdk_cv::ElementType type = sdk_cv::ELEM_F32;
  const bool bgr = params.input_pixel_format == CV_PIX_FMT_BGR888;
  // Byte input skips mean and deviation altogether. BGR input takes the float branch even when
  // is_int8 is set.
  if (params.is_int8 && !bgr) {
    type = sdk_cv::ELEM_U8;
    if (C == 1 && step == W) {
      data = resized->data;  // the resized bytes as they are
    } else {
      bytes.resize(plane * static_cast<size_t>(C));
      for (int c = 0; c < C; ++c)
        for (size_t i = 0; i < plane; ++i) bytes[static_cast<size_t>(c) * plane + i] = byte_at(c, i);
      data = bytes.data();
    }
  } else {
    floats.resize(plane * static_cast<size_t>(C));
    for (int c = 0; c < C; ++c) {
      for (size_t i = 0; i < plane; ++i) {
        const unsigned char b = byte_at(c, i);
        // BGR has a fixed scaling that ignores image_mean and image_std: 0 becomes -1.6, 128 about
        // 0.006 and 255 becomes 1.6. The other formats use their channel's own mean and deviation.
        floats[static_cast<size_t>(c) * plane + i] =
            bgr ? static_cast<float>(static_cast<double>(b) * 3.2 / 255.0 - 1.6)
                : (static_cast<float>(b) - params.image_mean[static_cast<size_t>(c)]) /
                      params.image_std[static_cast<size_t>(c)];
      }
    }
    data = floats.data();
  }
  const protector::ShadowBlob input(data, 1, C, W, H, type, protector::ShadowBlob::RESHAPE_ANY,
                                    sdk_cv::DEV_CPU, sdk_cv::LAYOUT_NCHW);
  const protector::ShadowBlob output = RunSingleInput(model.get(), input, nullptr, nullptr, false);
  // RunSingleInput reports a run without outputs as a blob with null data, which is caught here.
  // The element type matters because the values are read through a float pointer.
  if (output.count_ <= 0 || output.data() == nullptr || output.elem_type_ != sdk_cv::ELEM_F32) {
    DZ_LOGE("attribute model: the network gave no float output");
    return -1;
  }
  // Extract receives a bare pointer with no length, so the ranges have to be checked before the
  // loop.
  if (!doveded::ExtractorsFit(extractors, categories, static_cast<size_t>(output.count_))) {
    DZ_LOGE("attribute model: the output of %d values is shorter than the categories read",
            output.count_);
    return -8;
  }
  const float* values = static_cast<const float*>(output.data());
  out.clear();
  // Each extractor gets the complete lists as well as the values, since one category may depend on
  // others, as beauty does on age and gender.
  for (const auto& e : extractors) out.push_back(e->Extract(values, extractors, categories));
  return 0;
}

}  // namespace vizov
