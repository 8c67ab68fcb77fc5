// Matting engine: construction, configuration, mode words and the frame.
#include "matting/GenMatting.h"

#include <cmath>
#include <algorithm>
#include <cstring>
#include <iterator>
#include <nlohmann/json.hpp>
#include <regex>

#include "cv_common_image_ops.h"
#include "dz/saturate.h"
#include "matting/matting_image.h"
#include "model_package.h"
#include "utils/log.h"

using gen_matting::NewImage;
using gen_matting::OwnedImage;

namespace {

using nlohmann::json;

// Integers saturate; a missing or non-number value reads as 0.
int MattingInt(const json& v) {
  return v.is_number() ? dz::saturate_f64_to_i32(v.get<double>()) : 0;
}
float MattingFloat(const json& v) {
  const double d = v.is_number() ? v.get<double>() : 0.0;
  // The bounds lie just inside the float range, so a value such as 1e300 becomes a large finite
  // float instead of an out-of-range conversion.
  return static_cast<float>(std::max(-3.4e38, std::min(3.4e38, d)));
}

struct MattingWords {
  std::regex trimap{"Trimap"}, matting{"Matting"}, softtri{"SoftTri"}, guided{"Guided"},
      whole{"Whole"};
};
const MattingWords& MattingModeWords() {
  // Compiled on the first call and shared afterwards, as building a std::regex is costly. The
  // searches are case-sensitive and match anywhere in the name.
  static const MattingWords words;
  return words;
}

}  // namespace

GenMatting::GenMatting() {
  // At the default capacity of 1920 x 1080 the four coefficient planes and the three-channel
  // colour plane take about 58 MB per engine.
  for (auto& p : m_coef_planes) p.assign(static_cast<size_t>(m_capacity), 0.0f);
  m_color_plane.assign(3 * static_cast<size_t>(m_capacity), 0.0f);
}

GenMatting::~GenMatting() = default;

// Enlarges the work planes to n pixels and never shrinks them. Growing zeroes them, so nothing in
// them survives. Above 2^28 pixels it refuses and leaves the planes as they were; the limit also
// keeps n within int.
bool GenMatting::GrowPlanes(int64_t n) {
  if (n <= m_capacity) return true;
  if (n > (int64_t{1} << 28)) return false;
  for (auto& p : m_coef_planes) p.assign(static_cast<size_t>(n), 0.0f);
  m_color_plane.assign(3 * static_cast<size_t>(n), 0.0f);
  m_capacity = static_cast<int>(n);
  return true;
}

bool GenMatting::Init(ModelPackage* package, const char* name) {
  if (package == nullptr) return false;
  std::unique_ptr<protector::Model> cnn(package->GetModel("cnn"));
  // Only a Caffe model is accepted. Until the cast has succeeded cnn owns the model, so another
  // type is freed on return; then ownership moves to m_net.
  auto* net = dynamic_cast<protector::CaffeModel*>(cnn.get());
  if (net == nullptr) return false;
  cnn.release();
  m_net.reset(net);
  // Has no captures so that it can serve as a plain callback; the engine arrives through the user
  // pointer.
  auto reader = [](const char*, std::istream& in, void* user) {
    return static_cast<GenMatting*>(user)->ParseParam(in);
  };
  if (!package->ReadCustomModelFiles("param", reader, this)) return false;
  // A trimap network with a one-hot input has no input this engine can build.
  if (m_guided && !m_fba && m_onehot) {
    DZ_LOGE("matting: one-hot trimap input is not supported");
    return false;
  }
  m_name = name != nullptr ? name : "";
  const MattingWords& w = MattingModeWords();
  // The first match wins, so the order matters: "SoftTrimap" contains "Trimap" and counts as a
  // trimap engine, not a SoftTri one. A name with none of the three words fails Init.
  if (std::regex_search(m_name, w.trimap)) m_is_trimap = 1;
  else if (std::regex_search(m_name, w.matting)) m_is_matting = 1;
  else if (std::regex_search(m_name, w.softtri)) m_is_softtri = 1;
  else return false;
  // This flag comes from the name, while m_guided comes from the parameters; they are separate
  // switches. Process chooses the output layout and the alpha path by the one set here.
  m_is_guided = std::regex_search(m_name, w.guided) ? 1 : 0;
  if (m_is_guided && std::regex_search(m_name, w.whole)) m_is_whole = 1;
  return true;
}

bool GenMatting::ParseParam(std::istream& in) {
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Parses without exceptions, so malformed text comes back as a discarded value and is refused.
  const json doc = json::parse(text, nullptr, false, false);
  if (doc.is_discarded() || !doc.is_object()) return false;
  auto get = [&](const char* key) -> const json* {
    const auto it = doc.find(key);
    return it != doc.end() ? &*it : nullptr;
  };
  const json* s = get("shrink");
  // Unlike the fields below, an absent shrink does not keep its current value: absent,
  // non-numeric, zero and negative all end as 32.
  shrink = s != nullptr ? MattingInt(*s) : 0;
  if (shrink <= 0) shrink = 32;
  auto read_int = [&](const char* key, int* field) {
    if (const json* v = get(key)) *field = MattingInt(*v);
  };
  // The saturated integer is then cut to its low 8 bits, so 256 becomes 0 and -1 becomes 255.
  if (const json* v = get("pad_value")) pad_value = static_cast<uint8_t>(MattingInt(*v));
  if (const json* v = get("basesize")) {
    const int b = MattingInt(*v);
    // ProcessSize divides by basesize, so zero and negative values are ignored and the current one
    // stays.
    if (b > 0) basesize = b;
  }
  read_int("m_mgnet", &m_mgnet);
  read_int("m_onehot", &m_onehot);
  read_int("m_fba", &m_fba);
  read_int("m_fg", &m_fg);
  read_int("m_bg", &m_bg);
  read_int("m_guided", &m_guided);
  read_int("m_guided_kernel", &m_guided_kernel);
  read_int("m_softguided_kernel", &m_softguided_kernel);
  read_int("m_fg_out", &m_fg_out);
  read_int("m_th_valid", &m_th_valid);
  if (const json* v = get("m_th_post_high")) m_th_post_high = MattingFloat(*v);
  if (const json* v = get("m_th_post_low")) m_th_post_low = MattingFloat(*v);
  auto triple = [&](const char* key, float* field) {
    const json* v = get(key);
    if (v == nullptr || !v->is_array()) return;
    // A shorter array replaces only the entries it has; with two values the third channel keeps
    // its setting.
    for (size_t i = 0; i < 3 && i < v->size(); ++i) field[i] = MattingFloat((*v)[i]);
  };
  triple("mean", mean);
  triple("std", std);
  // The input is divided by "std": 0, a negative or an overflowing divisor,
  // or a mean that is no number, leaves nothing to matte.
  for (int c = 0; c < 3; ++c) {
    if (!std::isfinite(mean[c]) || !(std[c] > 0.0f && std::isfinite(std[c]))) {
      DZ_LOGE("matting \"param\" refused: \"%s\" is not finite or \"std\" not above 0",
              !std::isfinite(mean[c]) ? "mean" : "std");
      return false;
    }
  }
  output_name.clear();
  // Entries that are not strings become empty names instead of being skipped, which keeps the
  // later outputs at their positions.
  if (const json* v = get("output_name"))
    if (v->is_array())
      for (const json& e : *v) output_name.push_back(e.is_string() ? e.get<std::string>() : "");
  // Without m_guided the three flags have no effect, whatever the file says, so this must follow
  // the reads above.
  if (m_guided == 0) m_mgnet = m_onehot = m_fba = 0;
  return true;
}

void GenMatting::ProcessSize(int W, int H, int* pw, int* ph) const {
  // Fits the longer side to basesize, enlarging small images too. With basesize 480 and shrink 32,
  // 1920 x 1080 has scale 4, scales to about 480 x 270 and ends as 480 x 288.
  const float scale = std::max(static_cast<float>(W) / basesize, static_cast<float>(H) / basesize);
  const int Wr = dz::saturate_f64_to_i32(static_cast<double>(W / scale) + 0.5);
  const int Hr = dz::saturate_f64_to_i32(static_cast<double>(H / scale) + 0.5);
  const int s = shrink > 0 ? shrink : 32;
  // A sliver of a region must still give the network one block.
  *pw = std::max(s, static_cast<int>((static_cast<int64_t>(Wr) + s - 2) / s * s));
  *ph = std::max(s, static_cast<int>((static_cast<int64_t>(Hr) + s - 2) / s * s));
}

// Runs one frame from resizing to the pasted results and needs a successful Init, since m_net is
// used directly. The image and guide pointers are read without a null test; trimap, alpha,
// foreground and input_copy may be null. A non-null reserved turns the result to false only at the
// very end, after the outputs have been written.
bool GenMatting::Process(const cv_image_t* image, const cv_image_t* trimap,
                         const cv_image_t* guide, int mode, cv_image_t* alpha,
                         cv_image_t** input_copy, void* reserved, cv_image_t* foreground,
                         const cv_image_t*, const int* shape, const GenMattingRect* rect) {
  // 1. Planes for the frame.
  if (!GrowPlanes(std::max(static_cast<int64_t>(guide->width) * guide->height,
                           static_cast<int64_t>(image->width) * image->height)))
    return false;
  // 2. Nothing segmented: a clear alpha.
  if (m_region_found == 0) {
    // Each alpha pixel takes four bytes, and rows are cleared one at a time so that row padding is
    // left alone.
    if (alpha != nullptr)
      for (int y = 0; y < alpha->height; ++y)
        std::memset(gen_matting::Row(alpha, y), 0, static_cast<size_t>(alpha->width) * 4);
    // On this path the foreground and input_copy are not touched, and reserved is not looked at.
    return true;
  }
  // 3., 4. Trimap stand-in and process size.
  OwnedImage zero_trimap;
  if (trimap == nullptr) {
    zero_trimap = NewImage(image->width, image->height, CV_PIX_FMT_GRAY8);
    if (zero_trimap == nullptr) return false;
    trimap = zero_trimap.get();
  }
  m_processhape.m_fixed_width = image->width;
  m_processhape.m_fixed_height = image->height;
  ProcessSize(image->width, image->height, &m_process_width, &m_process_height);
  const int pw = m_process_width, ph = m_process_height;

  // 5. Network image and trimap at the process size.
  OwnedImage net_image, net_trimap;
  const cv_image_t* img = image;
  const cv_image_t* tri = trimap;
  // An image that already has the process size is used in place; img then points at the caller's
  // pixels and must only be read.
  if (image->width != pw || image->height != ph) {
    net_image = NewImage(pw, ph, image->pixel_format);
    if (net_image == nullptr || cv_common_resize(image, net_image.get(), 0) != 0) return false;
    img = net_image.get();
  }
  // The trimap's rows are read packed from here on.
  if (trimap->width != pw || trimap->height != ph || cv_image_row_step(trimap) != pw) {
    net_trimap = NewImage(pw, ph, CV_PIX_FMT_GRAY8);
    if (net_trimap == nullptr || cv_common_resize(trimap, net_trimap.get(), 0) != 0) return false;
    tri = net_trimap.get();
  }

  // 6. Network.
  std::vector<float> input;
  int planes = 0;
  if (!PrepareInput(img, tri, &input, &planes)) return false;
  std::vector<protector::ShadowBlob> outs;
  {
    std::vector<protector::ShadowBlob> in;
    in.emplace_back(input.data(), std::array<int, 4>{1, planes, ph, pw}, sdk_cv::ELEM_F32,
                    protector::ShadowBlob::RESHAPE_ANY, sdk_cv::DEV_CPU, sdk_cv::LAYOUT_NCHW);
    m_net->Run(in, nullptr, nullptr, true);
    // Outputs are collected in the order of output_name, and the first one has to be the matte, as
    // the steps below read only outs[0].
    for (const std::string& name : output_name) outs.push_back(m_net->GetBlobByName(name, true));
  }
  const bool fg_step = foreground != nullptr && ((mode & 2) || m_fg_out);
  // A guided network gives four planes before any colours and an unguided one gives a single alpha
  // plane. Predicted foreground colours add three, so the totals are 7 or 4 with them and 4 or 1
  // without.
  const int needed = m_is_guided ? (fg_step && m_fg ? 7 : 4) : (fg_step && m_fg ? 4 : 1);
  const int64_t plane = static_cast<int64_t>(pw) * ph;
  // Everything after this reads the blob through a raw float pointer, so type, shape and element
  // count are all checked first.
  if (outs.empty() || outs[0].data() == nullptr || outs[0].elem_type_ != sdk_cv::ELEM_F32 ||
      outs[0].shape_[0] < 1 || outs[0].shape_[1] < needed || outs[0].shape_[2] != ph ||
      outs[0].shape_[3] != pw || outs[0].count_ < needed * plane) {
    DZ_LOGE("matting: network output 0 lacks %d planes of %d x %d", needed, pw, ph);
    return false;
  }
  const float* out0 = static_cast<const float*>(outs[0].data());

  // 7., 8. Alpha.
  if (alpha != nullptr) {
    std::vector<float> a;
    int aw = pw, ah = ph;
    // The guided path produces alpha at the image's own size, the other at the process size. aw
    // and ah carry whichever applies into FinishAlpha.
    if (m_is_guided) {
      aw = image->width;
      ah = image->height;
      a.resize(static_cast<size_t>(aw) * ah);
      if (!GuidedAlpha(outs[0], image, a.data(), tri)) return false;
    } else {
      a.resize(static_cast<size_t>(plane));
      // The trimap is handed over as one run of pw x ph bytes, which is why rows with padding were
      // replaced in step 5.
      DecodeAlpha(out0, gen_matting::Row(tri, 0), static_cast<int>(plane), a.data());
    }
    if (!FinishAlpha(a.data(), aw, ah, guide, alpha, mode, shape, rect)) return false;
  }

  // 9. Foreground colours.
  if (fg_step) {
    std::vector<float> colour(static_cast<size_t>(plane) * 3, 0.0f);
    if (m_fg) {
      // Colours start after the four guided planes or after the single alpha plane. The loop turns
      // three separate planes into interleaved triples, so pixel i lands at 3i to 3i + 2.
      const int first = m_is_guided ? 4 : 1;
      for (int64_t i = 0; i < plane; ++i)
        for (int k = 0; k < 3; ++k) colour[3 * i + k] = out0[(first + k) * plane + i];
    } else if (!m_bg) {
      return false;
    }
    // Has to follow step 8, because it is given the alpha written there; that pointer is null if
    // the caller asked for no alpha.
    if (!UpdateForeground(colour.data(), pw, ph, alpha, tri, foreground, rect)) return false;
  }

  // 10. Copy of the network image.
  if (input_copy != nullptr) {
    OwnedImage copy = NewImage(pw, ph, CV_PIX_FMT_BGR888);
    if (copy == nullptr) return false;
    if (img->pixel_format == CV_PIX_FMT_BGR888) {
      // Copied row by row because the two images may differ in row step.
      for (int y = 0; y < ph; ++y)
        std::memcpy(gen_matting::Row(copy.get(), y), gen_matting::Row(img, y),
                    static_cast<size_t>(pw) * 3);
    } else if (cv_common_color_convert(img, copy.get()) != 0) {
      return false;
    }
    *input_copy = copy.release();
  }
  // 11.
  return reserved == nullptr;
}
