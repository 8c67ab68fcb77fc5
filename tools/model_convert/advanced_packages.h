// The 282-point face aligner of the advanced face tracker, made of the open
// mesh and iris networks in one network: the mesh network on the face patch
// gives the 106 points, the lips, the lids and the brows (fixed maps of its
// 468 points); two eye crops cut from the same patch around the mesh's eye
// corners go through the iris network, whose centre and edge points become
// a 19-point ring per eye, mapped back into the patch. And the advanced face
// package around it.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "eye_packages.h"
#include "face_packages.h"
#include "mesh_table.h"

namespace model_convert {

constexpr int kAdvancedPoints = 282;
// Side of an eye crop in eye-corner distances, the framing the iris network
// was trained on.
constexpr float kEyeCropScale = 2.3f;

// Input "data" (N, 3, 192, 192), B, G, R planes in [0, 1]; outputs
// "points282" (N, 564): the 282 points (x, y) in patch pixels, and
// "faceflag", the mesh network's face-flag logit. `table` maps the mesh to
// the 106 points, `extra` to the further points it gives (mesh_table.h).
ConvertedNet ConvertAdvancedAligner(const OpenModels& models, const IrisModel& iris,
                                    const MeshTable& table, const MeshTable& extra);

// "face_align_advanced.model" and the outer "face_advanced_video.model",
// whose detector and head pose are those of `face_packages` (WritePackages).
std::map<std::string, std::string> WriteAdvancedPackages(
    const OpenModels& models, const IrisModel& iris, const MeshTable& table, const MeshTable& extra,
    const std::vector<Point2>& mean_pose, const std::map<std::string, std::string>& face_packages);

}  // namespace model_convert
