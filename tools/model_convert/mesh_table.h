// The 106-point face layout from the 468-point face mesh: each of the 106
// points is a fixed weighted sum of mesh points. The rules name mesh points,
// means of mesh points and arc-length positions along mesh polylines; arc
// positions become two-point interpolations whose weights are computed once,
// on a reference mesh, and then frozen in the table.
#pragma once

#include <array>
#include <string>
#include <utility>
#include <vector>

namespace model_convert {

constexpr int kMeshPoints = 468;
constexpr int kFacePoints = 106;

using MeshPoint = std::array<double, 3>;
// Per 106-point index: (mesh index, weight) pairs; weights sum to 1.
using MeshTable = std::vector<std::vector<std::pair<int, double>>>;

// The points of the 282-point layout the mesh gives beyond the 106: the lips
// (106-169), the two eyes' lids (170-217) and the two brows (256-281), in
// that order; the irises between them come from the iris network.
constexpr int kExtraMeshPoints = 138;

// Derives the table from the rules and a reference mesh (468 points).
MeshTable DeriveMeshTable(const std::vector<MeshPoint>& reference);
// The same for the kExtraMeshPoints points.
MeshTable DeriveExtraTable(const std::vector<MeshPoint>& reference);

// Text form: one line per point, "count index weight index weight ...".
std::string FormatMeshTable(const MeshTable& table);
// Refuses (ConvertError) a table of another number of points, indices
// outside the mesh or weights that do not sum to 1.
MeshTable ParseMeshTable(const std::string& text, size_t rows = kFacePoints);

// Applies the table to mesh points (x, y, z each).
std::vector<MeshPoint> ApplyMeshTable(const MeshTable& table, const std::vector<MeshPoint>& mesh);

// Whitespace-separated numbers of a data file; refuses anything else.
std::vector<double> ParseNumbers(const std::string& text, size_t expected, const std::string& what);

}  // namespace model_convert
