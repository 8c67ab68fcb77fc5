/*
 * Turns sparse face points into a dense vertex list with one network run. Init takes the network
 * and a checked triangle list from the package, and the network's input size decides which points
 * Detect and DetectWithExtra gather. Both hand their points to Forward, which normalises them,
 * runs the network and maps the vertices into the image. The output record is filled only at the
 * very end, so a failed call does not touch it.
 */
#include "FaceMesh.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "face_model_common.h"
#include "face_records.h"
#include "imgproc/cv_common_exception.h"
#include "json_params.h"
#include "json_read.h"
#include "model_package.h"
#include "utils/log.h"

namespace vizov {

namespace {

// Collects what the package callback reads, so that Init can check the list before it reaches the
// members.
struct MeshSettings {
  float crop_padding_ratio = 0.14f;
  std::vector<std::array<int, 3>> faces;
  bool has_faces = false;
};

bool ReadMeshSettings(const char*, std::istream& in, void* user) {
  const nlohmann::json doc = protector::ParseJsonDocument(in);
  if (doc.is_discarded()) return false;
  auto* s = static_cast<MeshSettings*>(user);
  const nlohmann::json& ratio = hunter_json::Member(doc, "crop_padding_ratio");
  // A missing or non-numeric ratio falls back to the default, whereas a missing or malformed
  // triangle list makes the callback fail.
  s->crop_padding_ratio = ratio.is_number() ? hunter_json::Float(ratio) : 0.14f;
  const nlohmann::json& faces = hunter_json::Member(doc, "faces");
  if (!faces.is_array()) return false;
  s->faces.clear();
  for (const auto& t : faces) {
    if (!t.is_array() || t.size() < 3 || !t[0].is_number() || !t[1].is_number() ||
        !t[2].is_number())
      return false;
    s->faces.push_back({hunter_json::Int(t[0]), hunter_json::Int(t[1]), hunter_json::Int(t[2])});
  }
  // Set only after the whole list has been read, so a list cut short by a bad entry is not taken
  // for a complete one.
  s->has_faces = true;
  return true;
}

}  // namespace

FaceMeshBase::~FaceMeshBase() = default;
FaceMesh::FaceMesh() = default;
FaceMesh::~FaceMesh() = default;

bool FaceMesh::Init(ModelPackage* package) {
  net_ = TakeNetwork(package, "align");
  if (!net_) return false;
  // The input holds an x and a y for each point, so 212 channels mean 106 points and 488 mean 244.
  point_count_ = std::max(net_->GetInputShape(0)[1], 0) / 2;
  MeshSettings s;
  if (!package->ReadCustomModelFiles("param", ReadMeshSettings, &s) || !s.has_faces) {
    DZ_LOGE("face mesh: \"param\" without a list of \"faces\" triples");
    return false;
  }
  // Triangles index the network's vertices. A model's list may close with a
  // region table whose entries (marker, first, end) carry the marker -1 and
  // a range of the list's own entries.
  const int M = net_->GetOutputShape(0)[2];
  const int64_t listed = static_cast<int64_t>(s.faces.size());
  for (const auto& t : s.faces) {
    if (t[0] == -1) {
      // The end of a range is exclusive and may equal the list length. Region entries stay in
      // faces_, so users of faces() must tell them from triangles by the -1.
      if (t[1] < 0 || t[2] < 0 || t[1] > listed || t[2] > listed) {
        DZ_LOGE("face mesh: region [%d, %d) outside the list of %lld", t[1], t[2],
                static_cast<long long>(listed));
        return false;
      }
      continue;
    }
    for (int v : t)
      if (v < 0 || (M > 0 && v >= M)) {
        DZ_LOGE("face mesh: triangle vertex %d outside [0, %d)", v, M);
        return false;
      }
  }
  crop_padding_ratio_ = s.crop_padding_ratio;
  faces_ = std::move(s.faces);
  return true;
}

// Either selection starts with record points 0 to 105 in order, which Forward relies on for its
// square. The 244 points are 218 from the start plus the 26 from 256 to 281, hence the need for
// 282. On failure the output list keeps its contents.
bool FaceMesh::SelectPoints(const cv_landmarks_extra_t& face, int selected,
                            std::vector<imgbase::Point2f>* points) {
  const float* p = FacePoints(face);
  const int count = FacePointCount(face);
  if (p == nullptr) return false;
  std::vector<int> index;
  if (selected == 106) {
    if (count < 106) return false;
    for (int i = 0; i < 106; ++i) index.push_back(i);
  } else if (selected == 244) {
    if (count < 282) return false;
    for (int i = 0; i < 218; ++i) index.push_back(i);
    for (int i = 256; i < 282; ++i) index.push_back(i);
  } else {
    return false;
  }
  points->clear();
  for (int i : index) points->push_back({p[3 * i], p[3 * i + 1]});
  return true;
}

int FaceMesh::Detect(const cv_landmarks_extra_t* face, cv_landmarks_t* out) {
  if (face == nullptr || out == nullptr || FacePointCount(*face) < point_count_) return -1;
  std::vector<imgbase::Point2f> points;
  // Before Init the point count is 0, which is refused here, so Forward is not reached without a
  // network.
  if (!SelectPoints(*face, point_count_, &points)) return -1;
  return Forward(*face, points, nullptr, out);
}

int FaceMesh::DetectWithExtra(const cv_landmarks_extra_t* face, const cv_landmarks_t* extra,
                              cv_landmarks_t* out) {
  if (face == nullptr || extra == nullptr || out == nullptr) return -1;
  const int k = extra->point_count;
  if (k < 0 || (k > 0 && extra->points == nullptr)) return -1;
  // One slot per coordinate is reserved for a score. A model of 110 points with k = 3 leaves 110 -
  // 3 - 1 = 106 face points.
  const int64_t selected = static_cast<int64_t>(point_count_) - k - 1;
  if (selected != 106 && selected != 244) return -1;
  std::vector<imgbase::Point2f> points;
  if (!SelectPoints(*face, static_cast<int>(selected), &points)) return -1;
  extra_points_.clear();
  const float* m = FaceMatrix(*face);
  for (int i = 0; i < k; ++i) {
    imgbase::Point2f p;
    // Extra points arrive in image space, while the face points are already in patch space; both
    // must share one space before they are normalised together.
    MapPoint(m, extra->points[3 * i], extra->points[3 * i + 1], &p.x, &p.y);
    extra_points_.push_back(p);
  }
  points.insert(points.end(), extra_points_.begin(), extra_points_.end());
  const float scalars[2] = {RecordScore(*extra) / 10, RecordSecondScore(*extra) / 10};
  return Forward(*face, points, scalars, out);
}

int FaceMesh::Forward(const cv_landmarks_extra_t& face, const std::vector<imgbase::Point2f>& points,
                      const float* scalars, cv_landmarks_t* out) {
  // The normalising square of the first 106 points.
  float minx = points[0].x, maxx = minx, miny = points[0].y, maxy = miny;
  // Needs at least 106 points, which both callers ensure through SelectPoints. Extra points do not
  // widen the square, so their normalised values may fall outside 0 to 1.
  for (size_t i = 1; i < 106; ++i) {
    minx = std::min(minx, points[i].x);
    maxx = std::max(maxx, points[i].x);
    miny = std::min(miny, points[i].y);
    maxy = std::max(maxy, points[i].y);
  }
  // The longer side sets the square, centred on the box of the points. With x from 20 to 100 and y
  // from 30 to 90, left and top are 20 and side is 80, so (100, 90) becomes (1, 0.875).
  const float half = std::max(maxx - minx, maxy - miny) / 2;
  const float left = (minx + maxx) / 2 - half, top = (miny + maxy) / 2 - half;
  const float side = 2 * half;
  // Written as !(side > 0) so that a NaN is refused as well, before side is used as a divisor.
  if (!(side > 0.f) || !std::isfinite(side) || !std::isfinite(left) || !std::isfinite(top)) {
    DZ_LOGE("face mesh: the face points span no square");
    return -1;
  }
  const float* m = FaceMatrix(face);
  const float a = m[0], b = m[1], tx = m[2], c = m[3], d = m[4], ty = m[5];
  const float norm2 = a * a + b * b;
  if (!(norm2 > 0.f) || !std::isfinite(norm2) || a * d - b * c == 0.f || !std::isfinite(tx + ty)) {
    DZ_LOGE("face mesh: singular face matrix");
    return -1;
  }

  const size_t n = static_cast<size_t>(point_count_);
  std::vector<float> input(2 * n, 0.f);
  const size_t listed = points.size();
  for (size_t i = 0; i < listed; ++i) {
    // All x values come first, then all y values from index n on. Callers pass n points, or n - 1
    // when scalars fill the last slot of each half: with n = 110 those are indices 109 and 219.
    input[i] = (points[i].x - left) / side;
    input[n + i] = (points[i].y - top) / side;
  }
  if (scalars != nullptr) {
    input[n - 1] = scalars[0];
    input[2 * n - 1] = scalars[1];
  }
  try {
    kept_ = net_->Run({protector::ShadowBlob(input.data(), 1, static_cast<int>(2 * n), 1, 1,
                                             sdk_cv::ELEM_F32, protector::ShadowBlob::RESHAPE_ANY,
                                             sdk_cv::DEV_CPU, sdk_cv::LAYOUT_NCHW)},
                      nullptr, nullptr, true);
  } catch (const CV_Common_DEV_Exception& e) {
    DZ_LOGE("face mesh: the network run failed: %s", e.what());
    kept_.clear();
    // A code of 0 would read as success, so it is replaced by -4.
    return e.code() != 0 ? e.code() : -4;
  }
  if (kept_.empty()) return -1;
  const protector::ShadowBlob& o = kept_[0];
  const int64_t M = o.shape_[2];
  if (M < 1 || o.elem_type_ != sdk_cv::ELEM_F32 || o.data() == nullptr ||
      static_cast<int64_t>(o.count_) < 3 * M) {
    DZ_LOGE("face mesh: the output holds fewer than 3M values");
    return -1;
  }
  // The output is planar: M values of x, then M of y, then M of z. The pointers refer to kept_,
  // which must stay unchanged until the loop is done.
  const float* u = static_cast<const float*>(o.data());
  const float* v = u + M;
  const float* w = v + M;
  const float s = 1.f / std::sqrt(norm2);
  RecordContents contents;
  contents.xyz.resize(static_cast<size_t>(3 * M));
  for (int64_t i = 0; i < M; ++i) {
    const float X = side * u[i] + left, Y = side * v[i] + top, Z = side * w[i];
    float* p = contents.xyz.data() + 3 * i;
    // For a similarity the inverse is the transpose divided by the squared scale, which is why a
    // pairs with c and b with d. With a = d = 2, b = c = 0 and a shift of 10, s is 0.5 and patch
    // point (30, 50) returns to (10, 20).
    p[0] = s * s * (a * (X - tx) + c * (Y - ty));
    p[1] = s * s * (b * (X - tx) + d * (Y - ty));
    // Depth has no shift or rotation to undo, so it is divided by the scale once: a Z of 8 at
    // scale 2 becomes 4.
    p[2] = s * Z;
  }
  FillRecord(contents, out);
  return 0;
}

}  // namespace vizov
