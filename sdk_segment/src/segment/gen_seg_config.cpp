// Engine construction, parameter documents, reset.
#include <cmath>
#include <iterator>
#include <limits>
#include <nlohmann/json.hpp>

#include "densecrf/dense_crf_model.h"
#include "dz/saturate.h"
#include "model_package.h"
#include "segment/gen_seg.h"
#include "utils/log.h"

namespace {

using nlohmann::json;

// A missing key yields a shared null, which the readers below turn into 0, false or an empty list.
// Otherwise the reference points into doc and is valid only while doc lives.
const json& Member(const json& doc, const char* key) {
  static const json kNull;
  const auto it = doc.find(key);
  return it != doc.end() ? *it : kNull;
}

// Tells an absent key, which can keep an earlier value, from one that is present but unreadable
// and reads as 0 or false.
bool Has(const json& doc, const char* key) { return doc.find(key) != doc.end(); }

// Out-of-range doubles become infinities instead of an undefined narrowing.
float ToFloat(double v) {
  if (v > std::numeric_limits<float>::max()) return std::numeric_limits<float>::infinity();
  if (v < -std::numeric_limits<float>::max()) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(v);
}

// A missing or non-number value reads as 0.
double Number(const json& v) { return v.is_number() ? v.get<double>() : 0.0; }
float Float(const json& v) { return ToFloat(Number(v)); }
int Int(const json& v) { return dz::saturate_f64_to_i32(Number(v)); }
// Accepts a JSON true only; the number 1 reads as false.
bool Bool(const json& v) { return v.is_boolean() && v.get<bool>(); }

std::vector<float> FloatList(const json& v) {
  std::vector<float> out;
  if (v.is_array())
    for (const json& e : v) out.push_back(Float(e));
  return out;
}

}  // namespace

GenSeg::GenSeg() {
  // Gaussian weight for a difference of k: at 30 the exponent is -900 / 450 = -2, giving about
  // 0.135.
  for (int k = 0; k < 256; ++k) m_range_table[k] = static_cast<float>(std::exp(-k * k / 450.0));
  // Index k stands for a logit of k / 10 - 10. The entry is the probability of the likelier side,
  // so the table is symmetric: 0.5 at k = 100 and nearly 1 at 0 and 200.
  for (int k = 0; k <= 200; ++k)
    m_confidence_table[k] =
        static_cast<float>(0.5 + std::fabs(1.0 / (1.0 + std::exp(10.0 - k / 10.0)) - 0.5));
}

GenSeg::~GenSeg() = default;

// Needs a Caffe network under "cnn" and at least one accepted "param" document; the crop entries
// are optional. The network is loaded before the parameters, so m_cnn may already be set when this
// returns false.
bool GenSeg::Init(ModelPackage* package) {
  if (package == nullptr) return false;
  std::unique_ptr<protector::Model> cnn(package->GetModel("cnn"));
  auto* net = dynamic_cast<protector::CaffeModel*>(cnn.get());
  if (net == nullptr) return false;
  // Ownership passes to m_cnn only after the cast succeeded; before that, an early return lets cnn
  // delete the model.
  cnn.release();
  m_cnn.reset(net);

  // Captures nothing, so it can serve as a plain callback; the engine travels through the user
  // pointer.
  auto reader = [](const char*, std::istream& in, void* user) {
    return static_cast<GenSeg*>(user)->ParseParam(in);
  };
  if (!package->ReadCustomModelFiles("param", reader, this) || m_net_params_list.empty())
    return false;
  for (const std::string& name : package->GetEntryNames()) {
    if (name == "crop_model") {
      std::unique_ptr<protector::Model> model(package->GetModel(name));
      auto* crop = dynamic_cast<protector::CaffeModel*>(model.get());
      // On a failed cast model still owns the object and deletes it, and m_crop_model ends up
      // null.
      if (crop != nullptr) model.release();
      m_crop_model.reset(crop);
    } else if (name == "crop_param") {
      package->ReadCustomModelFiles(name, reader, this);
    }
  }
  // ParseParam leaves the last accepted document in the current parameters, possibly the crop one,
  // so the first is put back here.
  m_net_params = m_net_params_list[0];
  m_seg_params = m_seg_params_list[0];

  const double sigma = m_net_params.heatmap_sigma;
  // heatmap_sigma acts as the full width at half height. With 4, b is about 0.841, and two steps
  // from the centre at index 7 the weight is b to the 4th, or 0.5.
  const float b = std::exp(static_cast<float>(-4.0 * std::log(2.0) / (sigma * sigma)));
  for (int i = 0; i < 15; ++i)
    m_heatmap_kernel[i] = static_cast<float>(std::pow(static_cast<double>(b), (i - 7) * (i - 7)));
  return true;
}

// Works on copies and commits them at the end, so a refused document changes nothing. Keys read
// under Has keep the value of the previously accepted document when absent; others, such as width,
// padding and output_name, are reset by each document.
bool GenSeg::ParseParam(std::istream& in) {
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // With exceptions turned off, malformed text comes back as a discarded value instead of
  // throwing.
  const json doc = json::parse(text, nullptr, false, false);
  if (doc.is_discarded() || !doc.is_object()) return false;

  GenSegNetParam net = m_net_params;
  GenSegPostParam post = m_seg_params;

  const json& mean = Member(doc, "mean");
  if (mean.is_array())
    for (size_t i = 0; i < mean.size() && i < 3; ++i) net.mean[i] = Float(mean[i]);
  const json& scale = Member(doc, "data_scale");
  if (scale.is_array()) {
    // A short array is filled up with 0, which the check below refuses unless the network is int8.
    for (size_t i = 0; i < 3; ++i) net.data_scale[i] = i < scale.size() ? Float(scale[i]) : 0.0f;
  } else {
    net.data_scale[0] = net.data_scale[1] = net.data_scale[2] = Float(scale);
  }
  if (Has(doc, "nonorm")) net.nonorm = Bool(Member(doc, "nonorm"));
  net.width = Int(Member(doc, "width"));
  net.height = Int(Member(doc, "height"));
  net.padding = Bool(Member(doc, "padding"));
  if (Has(doc, "pad_value")) net.pad_value = Int(Member(doc, "pad_value"));
  if (Has(doc, "fixedsize")) net.fixedsize = Bool(Member(doc, "fixedsize"));
  net.shrink = Int(Member(doc, "shrink"));
  // Covers a missing key too, since that reads as 0.
  if (net.shrink < 1) net.shrink = 8;
  const json& type = Member(doc, "type");
  net.gray = type.is_string() && type.get<std::string>() == "gray";
  net.output_name.clear();
  const json& names = Member(doc, "output_name");
  // A name that is not a string becomes "" rather than being dropped, so the later names keep
  // their positions.
  if (names.is_array())
    for (const json& n : names) net.output_name.push_back(n.is_string() ? n.get<std::string>() : "");
  if (Has(doc, "is_int8")) net.is_int8 = Bool(Member(doc, "is_int8"));
  if (Has(doc, "input_tensor_type")) net.input_tensor_type = Int(Member(doc, "input_tensor_type"));
  if (Has(doc, "heatmap_sigma")) net.heatmap_sigma = Int(Member(doc, "heatmap_sigma"));
  if (Has(doc, "keypoints_idx")) {
    net.keypoints_idx.clear();
    const json& idx = Member(doc, "keypoints_idx");
    if (idx.is_array())
      for (const json& e : idx) net.keypoints_idx.push_back(Int(e));
  }

  auto read_float = [&](const char* key, float* field) {
    if (Has(doc, key)) *field = Float(Member(doc, key));
  };
  auto read_kernel = [&](const char* key) {
    if (!Has(doc, key)) return;
    const int k = Int(Member(doc, key));
    if (k > 0 && k % 2 == 1) post.spatial_kernel = k;  // the box filters need odd windows
  };
  auto read_coeffs = [&](const char* key, std::vector<float>* field) {
    if (!Has(doc, key)) return;
    std::vector<float> v = FloatList(Member(doc, key));
    if (v.size() >= 4) *field = v;  // four expansion factors are read
  };
  read_float("threshold_high", &post.threshold_high);
  read_float("threshold_low", &post.threshold_low);
  read_float("confidence_thres", &post.confidence_thres);
  read_kernel("spatial_kernel");
  read_float("temporal_decay", &post.temporal_decay);
  read_float("hole_reducing_param", &post.hole_reducing_param);
  read_float("deflickering_param", &post.deflickering_param);
  if (Has(doc, "post_length")) post.post_length = std::max(0, Int(Member(doc, "post_length")));
  read_float("max_hwratio", &post.max_hwratio);
  read_float("mergebbox_thr", &post.mergebbox_thr);
  read_float("updatebbox_thr", &post.updatebbox_thr);
  if (Has(doc, "prob_temperature")) {
    const double t = Number(Member(doc, "prob_temperature"));
    // Stored as the factor ComposeOutput multiplies scores by: a temperature of 2 becomes -0.5.
    post.prob_temperature = t == 0.0 ? -std::numeric_limits<float>::infinity() : ToFloat(-1.0 / t);
  }
  read_coeffs("facerect_coeff", &post.facerect_coeff);
  read_coeffs("faceminrect_coeff", &post.faceminrect_coeff);
  if (Has(doc, "resize_type")) post.resize_type = Int(Member(doc, "resize_type"));
  // These alternative keys are read last, so they win when a document holds both spellings.
  read_float("threshold", &post.threshold_high);
  read_float("threshold2", &post.threshold_low);
  read_kernel("kernel_size");
  read_float("decay", &post.temporal_decay);

  // A document without a network size cannot drive a frame.
  if (net.width < 1 || net.height < 1) return false;
  // A float input scaled by 0, a negative or an overflowing factor, or
  // shifted by a mean that is no number, carries nothing the network can
  // segment. A missing "data_scale" keeps its 0 default.
  for (int c = 0; c < 3; ++c) {
    if (!std::isfinite(net.mean[c])) {
      DZ_LOGE("segmentation \"param\" refused: \"mean\" is not finite");
      return false;
    }
    if (Has(doc, "data_scale") && !net.is_int8 && !(net.data_scale[c] > 0.0f && std::isfinite(net.data_scale[c]))) {
      DZ_LOGE("segmentation \"param\" refused: \"data_scale\" is not above 0 and finite");
      return false;
    }
  }
  m_net_params = net;
  m_seg_params = post;
  // Both lists grow together, so one index selects the matching network and post-processing
  // parameters.
  m_net_params_list.push_back(net);
  m_seg_params_list.push_back(post);
  return true;
}

// Drops what one frame hands to the next: the region, earlier maps and guide, the CRF and the
// tracks. Models and parameters stay, so the engine can go on without another Init.
void GenSeg::Reset() {
  m_roi = {0, 0, 1, 1};
  m_prev_byte_maps.clear();
  m_cur_byte_maps.clear();
  m_prev_guide.clear();
  m_has_prev_guide = false;
  m_prev_float_maps.clear();
  m_cur_float_maps.clear();
  m_prev_instance_ids.clear();
  m_post_width = m_post_height = m_post_channels = m_post_guide_bpp = 0;
  m_crf.reset();
  m_track_ids.clear();
  m_track_boxes.clear();
}

// Uses the same -1 marker that ComputeColorStatistics writes when no pixel counted.
void GenSeg::ResetStatistics() {
  m_color_mean[0] = m_color_mean[1] = m_color_mean[2] = -1.0f;
  std::fill(m_color_hist.begin(), m_color_hist.end(), -1.0f);
  m_input_width = m_input_height = m_map_width = m_map_height = 0;
}

// The arrays must come from new[]. Clearing the pointers makes a second call harmless, since
// deleting null does nothing. The struct itself stays with the caller, and its count is not
// changed.
void GenSeg::ReleaseBoxArrays(cv_segmenting_bbox_t* bbox) {
  if (bbox == nullptr) return;
  delete[] bbox->boxes;
  delete[] bbox->ids;
  delete[] bbox->keypoints;
  bbox->boxes = nullptr;
  bbox->ids = nullptr;
  bbox->keypoints = nullptr;
}
