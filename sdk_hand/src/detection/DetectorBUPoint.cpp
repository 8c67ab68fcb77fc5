/*
 * Turns a whole frame into key-point records by warping it to a network input, running the network
 * and decoding its maps. Init must succeed once before Detect does any work: it reads the JSON
 * settings, checks them and takes over the network. Detect then validates the frame and runs
 * DetectScale per scale factor, from the largest to the smallest. DetectScale gets its sizes from
 * InputGeometry, builds the grey-bordered, normalised input, and hands the output maps to
 * DecodeBUPoints. The region member links the warp and the decoding, since both must use the same
 * centre and scale.
 */
#include "detection/DetectorBUPoint.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>
#include <functional>
#include <new>

#include "AffineTransform2D.h"
#include "ImageAPI/ImageAPI.h"
#include "dz/saturate.h"
#include "imgproc/cv_common_image_utilities.h"
#include "input_image_format.h"
#include "json_params.h"
#include "json_read.h"
#include "model_package.h"
#include "utils/log.h"

namespace vizov {
namespace detection {

namespace {

// Upper limit, itself allowed, for a float input of 3 channels: 12 bytes per pixel. A square input
// of 13377 x 13377 still fits, 13378 x 13378 does not. The value is 64-bit because 2^31 is one
// more than an int32_t holds.
constexpr int64_t kBUPointMaxBytes = int64_t(1) << 31;

// Returns false so that a check in Init can log its reason and leave in one statement.
bool FailInit(const char* why) {
  DZ_LOGE("DetectorBUPoint::Init: %s", why);
  return false;
}

// Callback for ReadCustomModelFiles; user must point to the nlohmann::json that Init passes in. A
// text that does not parse leaves that document as it was and reports failure.
bool ReadBUPointDocument(const char* /*file*/, std::istream& in, void* user) {
  nlohmann::json doc = protector::ParseJsonDocument(in);
  if (doc.is_discarded()) return false;
  *static_cast<nlohmann::json*>(user) = std::move(doc);
  return true;
}

// Up to four numbers x 255; false for a longer array.
bool ReadChannelValues(const nlohmann::json& v, double* out) {
  const nlohmann::json& list = hunter_json::List(v);
  if (list.size() > 4) return false;
  // The factor 255 brings settings given for a 0..1 range to 8-bit pixel values: 0.5 becomes
  // 127.5. An entry that is not a number counts as 0, and entries beyond the end of a short list
  // keep the caller's value.
  for (size_t i = 0; i < list.size(); ++i)
    out[i] = (list[i].is_number() ? list[i].get<double>() : 0.0) * 255.0;
  return true;
}

// d * ceil(v / d), the quotient in single precision; saturating.
int64_t CeilToDivisor(float v, int d) {
  // With v = 500 and d = 64 the quotient 7.8125 rounds up to 8, giving 512.
  const float q = std::ceil(v / static_cast<float>(d));
  // Written as a negated comparison so that NaN lands here too; converting NaN or a value too
  // large to int64_t would be undefined. Negative quotients end as 0 below.
  if (!(q < 1e12f)) return INT64_MAX / 4;
  return static_cast<int64_t>(d) * static_cast<int64_t>(q < 0.f ? 0.f : q);
}

int64_t TruncPositive(double v) {
  // Same guard as in CeilToDivisor: NaN and huge values saturate before the cast. Otherwise the
  // fraction is dropped, so 1056.9 gives 1056, and negative values give 0.
  if (!(v < 1e15)) return INT64_MAX / 4;
  return v > 0.0 ? static_cast<int64_t>(v) : 0;
}

// Border of the warp: grey in the colour channels, opaque alpha.
sdk_cv::Vec4d WarpBorder(sdk_cv::PixelFormat f) {
  sdk_cv::Vec4d b;
  for (double& v : b.val) v = 127.0;
  // Alpha is the first byte in these two formats and the last in the next two; grey and
  // three-channel formats keep 127 throughout.
  if (f == sdk_cv::PIX_FMT_ARGB || f == sdk_cv::PIX_FMT_ABGR) b.val[0] = 255.0;
  if (f == sdk_cv::PIX_FMT_RGBA || f == sdk_cv::PIX_FMT_BGRA) b.val[3] = 255.0;
  return b;
}

// The accepted formats all store 8-bit interleaved channels, which AddWarpBorder relies on when it
// addresses a sample as row[x * channels + c]. A format added here must keep to that layout and,
// if it has alpha, needs its place in WarpBorder.
bool IsBUPointFrameFormat(sdk_cv::PixelFormat f) {
  switch (f) {
    case sdk_cv::PIX_FMT_GRAY8:
    case sdk_cv::PIX_FMT_BGR24:
    case sdk_cv::PIX_FMT_RGB24:
    case sdk_cv::PIX_FMT_ARGB:
    case sdk_cv::PIX_FMT_RGBA:
    case sdk_cv::PIX_FMT_ABGR:
    case sdk_cv::PIX_FMT_BGRA:
      return true;
    default:
      return false;
  }
}

// The image core's affine warp with a zero constant border reads neighbours
// outside the frame as 0; add the border's share (the weight of the outside
// neighbours times the border value) to every pixel whose bilinear
// neighbourhood leaves the frame.
void AddWarpBorder(const sdk_cv::Matx33f& inv, int src_w, int src_h, const sdk_cv::Vec4d& border,
                   sdk_cv::IMat* warped) {
  const int channels = warped->Channels();
  const int64_t step = warped->Steps()[1];
  for (int y = 0; y < warped->Rows(); ++y) {
    uint8_t* row = warped->Data() + step * y;
    for (int x = 0; x < warped->Cols(); ++x) {
      // inv maps a pixel of the warped image back to its position in the source frame, the same
      // direction in which the warp sampled it.
      const float sx = inv.val[0] * x + inv.val[1] * y + inv.val[2];
      const float sy = inv.val[3] * x + inv.val[4] * y + inv.val[5];
      const float fx0 = std::floor(sx), fy0 = std::floor(sy);
      // All four neighbours lie inside, so the warp's value is already complete. A position
      // exactly on the last column or row is not skipped, but its outside neighbours have weight 0
      // and add nothing.
      if (fx0 >= 0.f && fx0 + 1.f < src_w && fy0 >= 0.f && fy0 + 1.f < src_h) continue;
      const float fx = sx - fx0, fy = sy - fy0;
      const auto outside = [&](float px, float py) {
        return px < 0.f || px >= src_w || py < 0.f || py >= src_h;
      };
      // Sum of the bilinear weights that fall outside the frame. For sx = -0.25 and a row well
      // inside, fx0 is -1 and fx is 0.75, so the left neighbours give 0.25. A pixel with all
      // neighbours outside gets 1 and becomes the pure border value.
      const float w_out = (outside(fx0, fy0) ? (1 - fx) * (1 - fy) : 0.f) +
                          (outside(fx0 + 1, fy0) ? fx * (1 - fy) : 0.f) +
                          (outside(fx0, fy0 + 1) ? (1 - fx) * fy : 0.f) +
                          (outside(fx0 + 1, fy0 + 1) ? fx * fy : 0.f);
      for (int c = 0; c < channels; ++c) {
        uint8_t& v = row[x * channels + c];
        // v already holds the share of the inside neighbours, so only the missing part is added:
        // with v = 150, a weight of 0.25 and grey 127, 150 + 31.75 rounds to 182.
        const float sum = v + w_out * static_cast<float>(border.val[c]);
        v = static_cast<uint8_t>(std::min(255.f, std::max(0.f, std::round(sum))));
      }
    }
  }
}

}  // namespace

DetectorBUPoint<cv_detection_result_t>::DetectorBUPoint() { threshold = 0.f; }

DetectorBUPoint<cv_detection_result_t>::~DetectorBUPoint() = default;

bool DetectorBUPoint<cv_detection_result_t>::Init(ModelPackage* package) {
  if (initialised_) return false;
  if (package == nullptr) return FailInit("no package");
  using hunter_json::Member;
  using hunter_json::Present;
  // Everything is read into locals first and copied to the members only after the last check, so a
  // failed Init leaves the detector as it was and can be tried again.
  nlohmann::json doc;
  if (!package->ReadCustomModelFiles("parameters", ReadBUPointDocument, &doc))
    return FailInit("\"parameters\" cannot be read or is not JSON");

  int format = 5;
  const nlohmann::json& fmt = Member(doc, "input_format");
  if (!fmt.is_string() || !parse_input_image_format(fmt.get<std::string>(), &format))
    return FailInit("\"input_format\" missing or unknown");
  // Both accepted formats have three bytes per pixel, which the blob filling in DetectScale takes
  // for granted.
  if (format != 5 && format != 7) return FailInit("unexpected pixel format (only bgr and rgb)");
  if (!Present(doc, "input_height") || !Present(doc, "input_width"))
    return FailInit("\"input_height\" or \"input_width\" missing");
  const int in_h = hunter_json::Int(Member(doc, "input_height"));
  const int in_w = hunter_json::Int(Member(doc, "input_width"));
  if (!Present(doc, "image_mean") || !Present(doc, "image_std"))
    return FailInit("\"image_mean\" or \"image_std\" missing");
  // Four slots because ReadChannelValues may write that many; the network input uses only the
  // first three, and only those are checked below.
  double mean[4] = {0, 0, 0, 0}, stdv[4] = {0, 0, 0, 0};
  if (!ReadChannelValues(Member(doc, "image_mean"), mean) ||
      !ReadChannelValues(Member(doc, "image_std"), stdv))
    return FailInit("\"image_mean\" or \"image_std\" holds more than 4 values");
  std::vector<float> factors;
  if (Present(doc, "image_scale_factor")) {
    for (const auto& v : hunter_json::List(Member(doc, "image_scale_factor")))
      factors.push_back(hunter_json::Float(v));
  } else {
    // A missing key means one pass at scale 1.
    factors.push_back(1.0f);
  }
  // Descending order is a rule the rest depends on: front() is the largest factor, back() the
  // smallest, and Detect keeps the records of whichever runs last.
  std::sort(factors.begin(), factors.end(), std::greater<float>());
  bool udp = false;
  BUPointDecodeParams dec;
  int divisor = 64;
  bool project = false;
  // From here on absent keys keep their defaults; "outputs" is the exception and must be present.
  if (Present(doc, "use_udp")) udp = hunter_json::Bool(Member(doc, "use_udp"));
  if (Present(doc, "tag_threshold")) dec.tag_threshold = hunter_json::Float(Member(doc, "tag_threshold"));
  if (Present(doc, "detection_threshold"))
    dec.detection_threshold = hunter_json::Float(Member(doc, "detection_threshold"));
  if (Present(doc, "max_num_people")) dec.max_num_people = hunter_json::Int(Member(doc, "max_num_people"));
  if (Present(doc, "size_divisor")) divisor = hunter_json::Int(Member(doc, "size_divisor"));
  if (Present(doc, "project2image")) project = hunter_json::Bool(Member(doc, "project2image"));
  if (!Present(doc, "outputs")) return FailInit("\"outputs\" missing");
  std::vector<std::string> names;
  for (const auto& v : hunter_json::List(Member(doc, "outputs"))) names.push_back(hunter_json::Text(v));

  // Limits the reading rules leave open: a detector never runs outside them.
  if (udp) return FailInit("\"use_udp\" is not supported");
  if (dec.max_num_people < 1) return FailInit("\"max_num_people\" below 1");
  if (divisor < 1) return FailInit("\"size_divisor\" below 1");
  if (names.empty()) return FailInit("\"outputs\" names no blob");
  if (in_h < 1 || in_w < 1) return FailInit("input size below 1");
  // The standard deviation is a divisor for every input sample, so a zero would fill the blob with
  // infinities or NaN.
  for (int c = 0; c < 3; ++c)
    if (!(std::isfinite(stdv[c]) && stdv[c] != 0.0) || !std::isfinite(mean[c]))
      return FailInit("\"image_std\" zero or not finite (or \"image_mean\" not finite)");
  for (float s : factors)
    if (!(std::isfinite(s) && s > 0.f)) return FailInit("scale factor not a positive number");
  if (!factors.empty()) {
    const float s_max = factors.front(), s_min = factors.back();
    // Size for the largest factor at the configured input size: 512 with divisor 64 and factors 2
    // and 1 gives 512 * 2 / 1 = 1024 per side. The long side really depends on the frame's shape,
    // so DetectScale checks again for each frame.
    const int64_t h = TruncPositive(CeilToDivisor(s_min * in_h, divisor) * double(s_max) / s_min);
    const int64_t w = TruncPositive(CeilToDivisor(s_min * in_w, divisor) * double(s_max) / s_min);
    if (h > kBUPointMaxBytes || w > kBUPointMaxBytes || 3 * 4 * h * w > kBUPointMaxBytes)
      return FailInit("network input would pass 2^31 bytes");
  }

  std::unique_ptr<protector::Model> model(package->GetModel("model"));
  auto* network = dynamic_cast<protector::CaffeModel*>(model.get());
  if (network == nullptr) return FailInit("no network entry \"model\"");
  // Ownership moves from model to network_ only once the cast has succeeded; both pointers refer
  // to the same object. On a failed cast the unique_ptr still deletes the model.
  model.release();
  network_.reset(network);
  input_format = format;
  input_height = in_h;
  input_width = in_w;
  std::copy(mean, mean + 4, image_mean);
  std::copy(stdv, stdv + 4, image_std);
  image_scale_factor = factors;
  use_udp = udp;
  decode = dec;
  size_divisor = divisor;
  project2image = project;
  outputs = names;
  // Set last: it opens Detect and makes any further Init return false.
  initialised_ = true;
  return true;
}

BUPointInputGeometry DetectorBUPoint<cv_detection_result_t>::InputGeometry(int width, int height,
                                                                           float s,
                                                                           float s_min) const {
  BUPointInputGeometry g;
  const bool portrait = width < height;
  const int short_side = portrait ? width : height;
  const int long_side = portrait ? height : width;
  const int nominal = portrait ? input_width : input_height;
  // The short side of the frame is fitted to the configured size and rounded up at the smallest
  // factor, then multiplied by s / s_min. Only the smallest factor is therefore sure to give
  // multiples of size_divisor: 704 at a ratio of 1.5 becomes 1056, which is not a multiple of 64.
  const int64_t base = CeilToDivisor(s_min * static_cast<float>(nominal), size_divisor);
  const int64_t short_r = TruncPositive(static_cast<double>(base) * s / s_min);
  // Keeps the frame's aspect ratio, then rounds up. A 640 x 480 frame with input 512 x 512,
  // divisor 64 and one factor 1 has base 512; 512 / 480 * 640 = 682.67 rises to 704, so the input
  // is 704 x 512.
  const int64_t long_r = TruncPositive(
      static_cast<double>(CeilToDivisor(static_cast<float>(base) / static_cast<float>(short_side) *
                                            static_cast<float>(long_side),
                                        size_divisor)) *
      s / s_min);
  const int64_t w = portrait ? short_r : long_r;
  const int64_t h = portrait ? long_r : short_r;
  // Clamped so that the narrowing to int keeps a defined, still oversized value.
  g.width = w > INT32_MAX ? INT32_MAX : static_cast<int>(w);
  g.height = h > INT32_MAX ? INT32_MAX : static_cast<int>(h);
  const float along_short = static_cast<float>(short_side) / 200.f;
  // The long side's extent follows the rounded input, not the frame: in the 704 x 512 example it
  // is 704 / 512 * 480 / 200 = 3.3, against 2.4 for the short side. A short side of 0 would divide
  // by zero; DetectScale later refuses such a size.
  const float along_long = short_r > 0 ? static_cast<float>(static_cast<double>(long_r) / short_r) *
                                             static_cast<float>(short_side) / 200.f
                                       : 0.f;
  g.region.scale_x = portrait ? along_short : along_long;
  g.region.scale_y = portrait ? along_long : along_short;
  // Half the size rounded to the nearest whole pixel, halves upwards: 640 gives 320, 641 gives
  // 321.
  g.region.center_x = static_cast<float>(static_cast<int>(width * 0.5 + 0.5));
  g.region.center_y = static_cast<float>(static_cast<int>(height * 0.5 + 0.5));
  return g;
}

bool DetectorBUPoint<cv_detection_result_t>::DetectScale(
    const cv_image_t* image, float s, float s_min, std::vector<cv_detection_result_t>* records) {
  const BUPointInputGeometry g = InputGeometry(image->width, image->height, s, s_min);
  // Each call overwrites this member and the decoding at the end reads it, so two threads must not
  // run Detect on one detector at the same time.
  region = g.region;
  const int wr = g.width, hr = g.height;
  const int64_t bytes = int64_t(3) * 4 * wr * hr;
  if (wr < 1 || hr < 1 || bytes > kBUPointMaxBytes) {
    DZ_LOGE("DetectorBUPoint::Detect: network input %d x %d refused", wr, hr);
    return false;
  }
  // Similarity without rotation: center -> input middle, scale wr / (200 sx).
  const float cx = g.region.center_x, cy = g.region.center_y;
  // Turns the vector from b to a by 90 degrees about b. Applied to both point pairs, it supplies
  // the third, non-collinear point an affine fit needs and keeps the result a similarity.
  const auto third = [](imgbase::Point2f a, imgbase::Point2f b) {
    return imgbase::Point2f{b.x - (a.y - b.y), b.y + (a.x - b.x)};
  };
  // In the 640 x 480 example, 330 frame pixels above the centre map to 352 input pixels, a scale
  // of 1.0667. The frame's height fills all 512 rows, while its width covers 682.67 of 704
  // columns, leaving about 10.67 columns of border on each side.
  const imgbase::Point2f a0{cx, cy}, b0{cx, cy - 100.f * g.region.scale_x};
  const imgbase::Point2f a1{wr / 2.f, hr / 2.f}, b1{wr / 2.f, hr / 2.f - wr / 2.f};
  const std::vector<imgbase::Point2f> src = {a0, b0, third(a0, b0)};
  const std::vector<imgbase::Point2f> dst = {a1, b1, third(a1, b1)};
  float forward[9];
  if (imgbase::findAffineTransform(src, dst, forward, 3) == 0) {
    DZ_LOGE("DetectorBUPoint::Detect: degenerate input transform");
    return false;
  }
  sdk_cv::Matx33f inverse;
  // The warp and AddWarpBorder both go from output pixel to source position, hence the inverse.
  imgbase::invertMatrix3x3(forward, inverse.val);
  for (float v : inverse.val)
    if (!std::isfinite(v)) return false;

  const sdk_cv::IMat frame = cv_image_to_imat(image);
  sdk_cv::IMat warped(sdk_cv::DEV_CPU, 1, hr, wr, frame.Format());
  // Outside neighbours are read as 0 by the warp and given their grey here:
  // the border value passed to the warp itself would be counted twice.
  sdk_cv::WarpAffine(frame, inverse, warped, sdk_cv::INTERP_BILINEAR, sdk_cv::BORDER_CONSTANT,
                     sdk_cv::Vec4d{});
  // Must come before the colour conversion: the border is laid out for the frame's own format,
  // alpha included.
  AddWarpBorder(inverse, image->width, image->height, WarpBorder(frame.Format()), &warped);
  const sdk_cv::PixelFormat target = cv_pixel_format_to_imat(input_format);
  sdk_cv::IMat input = warped;
  if (warped.Format() != target) input = sdk_cv::CvtColor(warped, target);

  const size_t plane = static_cast<size_t>(wr) * static_cast<size_t>(hr);
  std::vector<float> blob(plane * 3);
  // Rows are addressed through the image's own step, which may be wider than wr * 3 bytes.
  const int64_t step = input.Steps()[1];
  for (int y = 0; y < hr; ++y) {
    const uint8_t* row = input.Data() + step * y;
    // Reorders interleaved pixels into one plane per channel, as the NCHW layout expects. With a
    // mean and deviation of 127.5, a sample of 255 becomes 1 and a sample of 0 becomes -1.
    for (int x = 0; x < wr; ++x)
      for (int c = 0; c < 3; ++c)
        blob[plane * c + static_cast<size_t>(y) * wr + x] =
            static_cast<float>((row[x * 3 + c] - image_mean[c]) / image_std[c]);
  }
  protector::ShadowBlob in(blob.data(), 1, 3, hr, wr, sdk_cv::ELEM_F32,
                           protector::ShadowBlob::RESHAPE_ANY, sdk_cv::DEV_CPU,
                           sdk_cv::LAYOUT_NCHW);
  network_->Run({in}, nullptr, nullptr, false);
  protector::ShadowBlob out(nullptr, 0, 0, 0, 0, sdk_cv::ELEM_F32,
                            protector::ShadowBlob::RESHAPE_ANY, sdk_cv::DEV_CPU,
                            sdk_cv::LAYOUT_NCHW);
  try {
    // Only the first configured output name is used. If it cannot be found, this scale counts as
    // having found nobody rather than as a failed step.
    out = network_->GetBlobByName(outputs.front(), false);
  } catch (const std::exception& e) {
    DZ_LOGE("DetectorBUPoint::Detect: no output \"%s\" (%s)", outputs.front().c_str(), e.what());
    return true;  // no records
  }
  const auto& shape = out.shape_;
  const int64_t n = shape[0], c = shape[1], h = shape[2], w = shape[3];
  // Heat and tag maps share the channel dimension, so half the channels is the number of key
  // points; an odd count cannot be split that way.
  const int joints = static_cast<int>(c / 2);
  // The element count is compared with the shape because the code below reads n * c * h * w floats
  // by plain pointer arithmetic.
  if (out.data() == nullptr || n < 1 || c < 2 || c % 2 != 0 || joints > 4 || h < 1 || w < 1 ||
      out.elem_type_ != sdk_cv::ELEM_F32 ||
      static_cast<int64_t>(out.count_) < n * c * h * w) {
    DZ_LOGE("DetectorBUPoint::Detect: output \"%s\" unusable (%lld x %lld x %lld x %lld)",
            outputs.front().c_str(), static_cast<long long>(n), static_cast<long long>(c),
            static_cast<long long>(h), static_cast<long long>(w));
    return true;  // no records
  }
  const float* maps = static_cast<const float*>(out.data());
  int mw = static_cast<int>(w), mh = static_cast<int>(h);
  // Declared outside the branch because maps may point into it until the decoding is done.
  std::vector<float> projected;
  if (project2image) {
    projected.resize(plane * static_cast<size_t>(c));
    // Enlarges every channel, heat and tag alike, to the network input size, so the decoder sees
    // one common map size.
    for (int k = 0; k < c; ++k) {
      const sdk_cv::IMat src(sdk_cv::DEV_CPU, 1, mh, mw, sdk_cv::PIX_FMT_GRAYF32,
                             const_cast<float*>(maps) + static_cast<size_t>(k) * mw * mh);
      sdk_cv::IMat dst(sdk_cv::DEV_CPU, 1, hr, wr, sdk_cv::PIX_FMT_GRAYF32,
                       projected.data() + plane * k);
      // dst wraps a plane of projected, so the result has to land in that memory: the decoder
      // reads it from there.
      sdk_cv::Resize(src, dst, sdk_cv::INTERP_BILINEAR);
    }
    maps = projected.data();
    mw = wr;
    mh = hr;
  }
  *records = DecodeBUPoints(maps, joints, mw, mh, decode, region);
  return true;
}

int DetectorBUPoint<cv_detection_result_t>::Detect(const cv_image_t* image,
                                                   cv_detection_result_t** out, int* count) {
  if (image == nullptr || out == nullptr || count == nullptr) return -1;
  if (!initialised_) return -1;
  if (image->width < 1 || image->height < 1 || cv_image_data_at(image, 0) == nullptr) return -1;
  // Refused before any warping, since the border step would misread other sample layouts.
  if (!IsBUPointFrameFormat(cv_pixel_format_to_imat(image->pixel_format))) {
    DZ_LOGE("DetectorBUPoint::Detect: Unexpected PixelFormat %d", image->pixel_format);
    return -6;
  }
  if (image_scale_factor.empty()) return 0;
  const float s_min = image_scale_factor.back();
  std::vector<cv_detection_result_t> records;
  try {
    // Every factor runs by itself; only the last (smallest) factor's records
    // are returned.
    for (float s : image_scale_factor) {
      // Cleared for each factor, so a scale that finds no usable output cannot pass on the records
      // of the one before.
      records.clear();
      // The first failing factor ends the whole call, with *out and *count not written.
      if (!DetectScale(image, s, s_min, &records)) return -4;
    }
  } catch (const std::bad_alloc&) {
    // std::bad_alloc derives from std::exception, so its handler has to stand first to keep its
    // own code -3.
    DZ_LOGE("DetectorBUPoint::Detect: out of memory");
    return -3;
  } catch (const std::exception& e) {
    DZ_LOGE("DetectorBUPoint::Detect: %s", e.what());
    return -4;
  }
  *count = static_cast<int>(records.size());
  // The array comes from new[] and belongs to the caller afterwards, to be released with delete[].
  if (!records.empty()) {
    *out = new cv_detection_result_t[records.size()];
    std::copy(records.begin(), records.end(), *out);
  }
  return 0;
}

void DetectorBUPoint<cv_detection_result_t>::ReleaseNetwork() {
  // The null check allows the call before Init. The network object itself stays owned here, so no
  // new Init is needed afterwards.
  if (network_) network_->Release();
}

}  // namespace detection
}  // namespace vizov
