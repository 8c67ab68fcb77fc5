#include "advanced_packages.h"

#include <nlohmann/json.hpp>

#include "linear_map.h"

namespace model_convert {

namespace {

// Rows of the map from the mesh's 468 (x, y, z): the 106 points and the lips
// and lids (0-217 of the 282), the brows (256-281), then the input of the
// eye-region layer.
constexpr int kFrontValues = 2 * (kFacePoints + 112);
constexpr int kBrowValues = 2 * 26;
constexpr int kRegionValues = 2 * kFacePoints;

void AddPoint(std::vector<double>& w, int row, const std::vector<std::pair<int, double>>& point) {
  for (const auto& [i, weight] : point)
    for (int d = 0; d < 2; ++d)
      w[static_cast<size_t>(row + d) * 3 * kMeshPoints + 3 * i + d] += weight;
}

// The eye-region layer places its boxes by 106-point positions: the first
// eye's box is centred between min(x52, x33) and min(x55, x37) and between
// y35 and y73, its side eye_scale x 1.2 times the larger of those spans; the
// second eye's likewise with 58/38, 61/42, 40/76. Fed the mesh's eye
// corners in those places (and nothing for the mouth's box), it centres a
// box between the corners, as wide as eye_scale x 1.2 corner distances.
void AddRegionInput(std::vector<double>& w, int first_row) {
  struct Eye {
    int left_corner, right_corner;  // mesh eye corners as seen in the image
    int left[2], right[2], y[2];    // 106-point slots set to them
  };
  const Eye eyes[2] = {{33, 133, {52, 33}, {55, 37}, {35, 73}},
                       {362, 263, {58, 38}, {61, 42}, {40, 76}}};
  for (const Eye& e : eyes) {
    for (int s : e.left)
      w[static_cast<size_t>(first_row + 2 * s) * 3 * kMeshPoints + 3 * e.left_corner] = 1.0;
    for (int s : e.right)
      w[static_cast<size_t>(first_row + 2 * s) * 3 * kMeshPoints + 3 * e.right_corner] = 1.0;
    for (int s : e.y) {
      const size_t row = static_cast<size_t>(first_row + 2 * s + 1) * 3 * kMeshPoints;
      w[row + 3 * e.left_corner + 1] = 0.5;
      w[row + 3 * e.right_corner + 1] = 0.5;
    }
  }
}

// Per eye: the crop from the patch (mirrored for the second eye, which the
// iris network sees as a first one), and the map of crop coordinates back
// into the patch, x = a + (b - a) c / 64 with (a, b) = (x1, x2 + 1), or
// (x2 + 1, x1) for the mirrored crop: the region layer's box covers pixels
// x1 to x2 whole.
void AddEyeCrop(ConvertedNet& net, int eye) {
  const std::string e = std::to_string(eye), box = "eye" + e + "_box";
  const std::string crop = eye == 0 ? "eye0_crop" : "eye1_crop_seen";
  auto* pool = AddLayer(net, "eye" + e + "_crop", "ROIAlignPooling", {"data", box}, crop, {});
  pool->mutable_roi_align_pooling_param()->set_pooled_h(kIrisSide);
  pool->mutable_roi_align_pooling_param()->set_pooled_w(kIrisSide);
  pool->mutable_roi_align_pooling_param()->set_spatial_scale(1.0f);
  pool->mutable_roi_align_pooling_param()->set_sample_num(1);
  if (eye == 1) AddLayer(net, "eye1_mirror", "Mirror", {crop}, "eye1_crop", {});
}

void AddEyeMap(ConvertedNet& net, int eye) {
  const std::string e = std::to_string(eye), box = "eye" + e + "_box";
  // Box values: (image index, x1, y1, x2, y2).
  const int out = 2 * kIrisRingPoints;
  std::vector<float> span(static_cast<size_t>(out) * 5, 0.0f), span_b(static_cast<size_t>(out));
  std::vector<float> origin(static_cast<size_t>(out) * 5, 0.0f),
      origin_b(static_cast<size_t>(out), 0.0f);
  const float step = 1.0f / kIrisSide, side = eye == 0 ? 1.0f : -1.0f;
  for (int k = 0; k < kIrisRingPoints; ++k) {
    float* sx = &span[static_cast<size_t>(2 * k) * 5];
    float* sy = sx + 5;
    sx[1] = -side * step;
    sx[3] = side * step;
    span_b[2 * k] = side * step;
    sy[2] = -step;
    sy[4] = step;
    span_b[2 * k + 1] = step;
    float* ox = &origin[static_cast<size_t>(2 * k) * 5];
    float* oy = ox + 5;
    if (eye == 0) {
      ox[1] = 1.0f;
    } else {
      ox[3] = 1.0f;
      origin_b[2 * k] = 1.0f;
    }
    oy[2] = 1.0f;
  }
  AddLayer(net, "eye" + e + "_span", "InnerProduct", {box}, "eye" + e + "_span",
           {{{out, 5}, span}, {{out}, span_b}})
      ->mutable_inner_product_param()
      ->set_num_output(out);
  AddLayer(net, "eye" + e + "_origin", "InnerProduct", {box}, "eye" + e + "_origin",
           {{{out, 5}, origin}, {{out}, origin_b}})
      ->mutable_inner_product_param()
      ->set_num_output(out);
  AddLayer(net, "eye" + e + "_scaled", "Eltwise", {"ring" + e, "eye" + e + "_span"},
           "eye" + e + "_scaled", {})
      ->mutable_eltwise_param()
      ->set_operation(caffe::EltwiseParameter::PROD);
  AddLayer(net, "iris" + e + "_points", "Eltwise", {"eye" + e + "_scaled", "eye" + e + "_origin"},
           "iris" + e + "_points", {})
      ->mutable_eltwise_param()
      ->set_operation(caffe::EltwiseParameter::SUM);
}

}  // namespace

ConvertedNet ConvertAdvancedAligner(const OpenModels& models, const IrisModel& iris,
                                    const MeshTable& table, const MeshTable& extra) {
  if (table.size() != kFacePoints || extra.size() != kExtraMeshPoints)
    throw ConvertError("mesh tables of unexpected size");
  ConvertedNet net = ConvertMesh(models);
  const int rows = kFrontValues + kBrowValues + kRegionValues;
  std::vector<double> w(static_cast<size_t>(rows) * 3 * kMeshPoints, 0.0);
  for (int k = 0; k < kFacePoints; ++k) AddPoint(w, 2 * k, table[k]);
  for (int k = 0; k < kExtraMeshPoints; ++k) AddPoint(w, 2 * (kFacePoints + k), extra[k]);
  AddRegionInput(w, kFrontValues + kBrowValues);
  FoldLinearMap(net, "mesh", w, rows, "mesh_points");
  auto* parts = AddLayer(net, "mesh_parts", "Slice", {"mesh_points"}, "front", {});
  parts->add_top("brows");
  parts->add_top("region_points");
  parts->mutable_slice_param()->set_axis(1);
  parts->mutable_slice_param()->add_slice_point(kFrontValues);
  parts->mutable_slice_param()->add_slice_point(kFrontValues + kBrowValues);

  auto* regions =
      AddLayer(net, "eye_regions", "AlignmentToRoi", {"region_points"}, "mouth_box", {});
  regions->add_top("eye0_box");
  regions->add_top("eye1_box");
  auto* rp = regions->mutable_alignment_to_roi_param();
  rp->set_eye_scale(kEyeCropScale / 1.2f);
  rp->set_max_width(kAlignSide);
  rp->set_max_height(kAlignSide);
  AddEyeCrop(net, 0);
  AddEyeCrop(net, 1);
  AddLayer(net, "eyes", "Concat", {"eye0_crop", "eye1_crop"}, "eyes", {})
      ->mutable_concat_param()
      ->set_axis(0);
  const ConvertedNet iris_layers = ConvertIrisLayers(iris, "eyes");
  for (const caffe::LayerParameter& l : iris_layers.structure.layer())
    *net.structure.add_layer() = l;
  for (const caffe::LayerParameter& l : iris_layers.weights.layer()) *net.weights.add_layer() = l;
  AddIrisRing(net, "rings", "iris", 1.0f, 0.0f);
  // The batch holds every face's first eye, then every face's second: as
  // two rows, each cut back into one eye per face.
  auto* by_eye = AddLayer(net, "rings_by_eye", "Reshape", {"rings"}, "rings_by_eye", {})
                     ->mutable_reshape_param();
  for (int d : {2, -1, 1, 1}) by_eye->mutable_shape()->add_dim(d);
  auto* halves = AddLayer(net, "ring_halves", "Slice", {"rings_by_eye"}, "ring0_row", {});
  halves->add_top("ring1_row");
  halves->mutable_slice_param()->set_axis(0);
  halves->mutable_slice_param()->add_slice_point(1);
  for (int eye = 0; eye < 2; ++eye) {
    const std::string e = std::to_string(eye);
    auto* per_face = AddLayer(net, "ring" + e, "Reshape", {"ring" + e + "_row"}, "ring" + e, {})
                         ->mutable_reshape_param();
    for (int d : {-1, 2 * kIrisRingPoints, 1, 1}) per_face->mutable_shape()->add_dim(d);
    AddEyeMap(net, eye);
  }
  AddLayer(net, "points282", "Concat", {"front", "iris0_points", "iris1_points", "brows"},
           "points282", {})
      ->mutable_concat_param()
      ->set_axis(1);
  // Each eye's share of open iris, per face as the aligner reads eye
  // scores: four values, the first eye's at 1, the second's at 3.
  AddEyeVisibility(net, "eye_visible", "eyes", 3);
  auto* seen_by_eye = AddLayer(net, "eye_visible_by_eye", "Reshape", {"eye_visible"},
                               "eye_visible_by_eye", {})
                          ->mutable_reshape_param();
  for (int d : {2, -1, 1, 1}) seen_by_eye->mutable_shape()->add_dim(d);
  auto* seen = AddLayer(net, "eye_visible_halves", "Slice", {"eye_visible_by_eye"},
                        "eye0_visible_row", {});
  seen->add_top("eye1_visible_row");
  seen->mutable_slice_param()->set_axis(0);
  seen->mutable_slice_param()->add_slice_point(1);
  for (int eye = 0; eye < 2; ++eye) {
    const std::string e = "eye" + std::to_string(eye) + "_visible";
    auto* per_face = AddLayer(net, e, "Reshape", {e + "_row"}, e, {})->mutable_reshape_param();
    for (int d : {-1, 1, 1, 1}) per_face->mutable_shape()->add_dim(d);
  }
  AddLayer(net, "eye_scores", "Concat",
           {"eye0_visible", "eye0_visible", "eye1_visible", "eye1_visible"}, "eye_scores", {})
      ->mutable_concat_param()
      ->set_axis(1);
  net.outputs = {{"points282", {2 * kAdvancedPoints, 1, 1}}, net.outputs[1],
                 {"eye_scores", {4, 1, 1}}};
  return net;
}

std::map<std::string, std::string> WriteAdvancedPackages(
    const OpenModels& models, const IrisModel& iris, const MeshTable& table, const MeshTable& extra,
    const std::vector<Point2>& mean_pose, const std::map<std::string, std::string>& face_packages) {
  std::map<std::string, std::string> out;
  // Settings as the 106-point aligner's: its patch, score and mean pose
  // (the first 106 of the 282 points are the same points); the eyes'
  // visibility is their score, as the iris aligner's.
  nlohmann::json param = {{"crop_ratio", 0.25},       {"has_score", true},
                          {"align_threshold", 0.0},   {"normalize", "static"},
                          {"norm_mean", {0, 0, 0}},   {"norm_std", {255, 255, 255}},
                          {"interpolate", "bilinear"}, {"has_eye_score", true},
                          {"eye_threshold", kEyeSeen}};
  param["mean_pose"] = nlohmann::json::parse(MeanPoseJson(mean_pose))["mean_pose"];
  std::vector<dz_test::TarMember> members =
      NetMembers("align", ConvertAdvancedAligner(models, iris, table, extra));
  members.push_back({"param.json", param.dump()});
  out["face_align_advanced.model"] = Package(
      "face_align_282_occlusion_open",
      {NetworkEntry("align", {"points282", "faceflag", "eye_scores"}),
       CustomEntry("param", "param.json")},
      members);
  out["face_advanced_video.model"] =
      Package("M_Tavemio_Face_Extra_Advanced_open", {},
              {{"face_detect.model", face_packages.at("face_detect.model")},
               {"face_align.model", out["face_align_advanced.model"]},
               {"face_pose.model", face_packages.at("face_pose.model")}});
  return out;
}

}  // namespace model_convert
