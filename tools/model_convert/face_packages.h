// The open face networks turned into this library's model packages: the
// detector (region-proposal heads rewritten for the all-in-one decoder), the
// 106-point aligner (mesh network + fixed 1404 -> 212 point layer), the head
// pose network fitted on synthetic faces, and the outer face package.
#pragma once

#include <array>
#include <map>
#include <string>
#include <vector>

#include "graph_convert.h"
#include "mesh_table.h"
#include "model/gx_model.pb.h"
#include "package_writer.h"

namespace model_convert {

// The four members taken from the npm package.
struct OpenModels {
  std::string detector_json, detector_weights;  // blazeface-front.json / .bin
  std::string mesh_json, mesh_weights;          // facemesh.json / .bin
};

// Reads the four members from the folder of the npm package's extracted
// models (their checksums are checked before the conversion runs).
OpenModels LoadOpenModels(const std::string& folder);

constexpr int kDetectorSide = 128;  // side the detector description is built for
constexpr int kAlignSide = 192;
constexpr float kAnchorSide = 128.0f;  // the detector's fixed anchor, 1.0 x its input

// Detector: outputs "score_s8", "delta_s8", "score_s16", "delta_s16".
ConvertedNet ConvertDetector(const OpenModels& models);
// The mesh network as it is: outputs "mesh" (1404 = 468 x (x, y, z) in patch
// pixels) and "faceflag", the logit of its face flag.
ConvertedNet ConvertMesh(const OpenModels& models);
// The mesh network with the 106-point layer: outputs "points106", "faceflag".
ConvertedNet ConvertAligner(const OpenModels& models, const MeshTable& table);

using Point2 = std::array<double, 2>;

// `face3d` (106 points) centred on its mean and turned so that its
// left-right axis (the summed differences of mirror-image point pairs:
// contour, pupils, mouth corners) lies along x: the level face whose yaw and
// roll are zero. Its pitch stays that of the reference photograph.
std::vector<MeshPoint> LevelFace(const std::vector<MeshPoint>& face3d);

// 212 -> 3 network: least squares on synthetic orthographic views of
// LevelFace(`face3d`) aligned to `mean_pose` by a similarity; targets -pitch, -yaw
// and the in-plane rotation left over after the similarity (radians).
// Positive yaw turns the nose towards the image's left, positive pitch
// towards the image's bottom (the mesh's z grows away from the camera).
ConvertedNet FitPoseNet(const std::vector<MeshPoint>& face3d, const std::vector<Point2>& mean_pose,
                        unsigned seed);

// Similarity (p0, p1, p2, p3) taking `points` to `mean_pose` by least squares:
// x' = p0 x + p1 y + p2, y' = -p1 x + p0 y + p3.
std::array<double, 4> AlignToMeanPose(const std::vector<Point2>& points, const std::vector<Point2>& mean_pose);

std::string MeanPoseJson(const std::vector<Point2>& mean_pose);

// Package bytes (ustar) keyed by their member names: "face_detect.model",
// "face_align.model", "face_pose.model" and the outer "face_video.model".
std::map<std::string, std::string> WritePackages(const OpenModels& models, const MeshTable& table,
                                                 const std::vector<Point2>& mean_pose,
                                                 const std::vector<MeshPoint>& face3d);

// Package pieces shared by the converted packages: version 3.0.4 naming the
// npm package, a Caffe entry reading "data", a custom entry of one file, a
// package of `type` ("face", "hand") and a network's two members.
gx_model::Version Version();
gx_model::ModelFile NetworkEntry(const std::string& name, const std::vector<std::string>& outputs);
gx_model::ModelFile CustomEntry(const std::string& name, const std::string& file);
std::string Package(const std::string& meta_name, const std::vector<gx_model::ModelFile>& entries,
                    const std::vector<dz_test::TarMember>& members, const std::string& type = "face");
std::vector<dz_test::TarMember> NetMembers(const std::string& entry, const ConvertedNet& net);

// Runs a converted net on the engine: input (n, c, h, w) floats; the named
// blobs come back as floats.
std::map<std::string, std::vector<float>> RunOnEngine(const ConvertedNet& net, const std::vector<float>& input,
                                                      int n, int c, int h, int w,
                                                      const std::vector<std::string>& blobs);

}  // namespace model_convert
