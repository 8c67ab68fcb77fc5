/*
 * Builds a smoothed, extended 3-D mesh for each face from its landmark record. detect runs the
 * library model on a copy of the record and passes the vertices to processFace, which filters them
 * by face id, fits a reference pose, extends the mesh and computes normals. The finished record
 * and its arrays stay in a per-index slot that the face merely points to, so a later frame
 * overwrites them. One lock guards the model and the filters; loading waits for it, while detect
 * skips the frame when it is taken.
 */
#include "human_action/GXFaceMesh.h"

#include <cmath>
#include <cstring>
#include <string>

#include "cv_common_face_alignment.h"
#include "cv_common_face_analysis.h"
#include "human_action/mesh_tables.h"
#include "utils/log.h"

namespace dovoradad {

namespace {

// A landmark record's own copy of its points, for the contour shrink: the
// tracker's record is read again by later face targets.
struct RecordCopy {
  // The member-wise copy still points at the tracker's points until the constructor redirects it
  // to the vector here.
  cv_landmarks_extra_t record;
  std::vector<float> points;
  explicit RecordCopy(const cv_landmarks_extra_t& from) : record(from) {
    if (from.extra_points != nullptr && from.extra_point_count > 0) {
      points.assign(from.extra_points, from.extra_points + 3 * static_cast<size_t>(from.extra_point_count));
      record.extra_points = points.data();
    }
  }
};

}  // namespace

GXFaceMesh::~GXFaceMesh() { destroyHandles(); }

int GXFaceMesh::addModel(cv_common_model_t package) {
  bool loaded;
  {
    std::lock_guard<std::mutex> guard(lock_);
    loaded = loaded_;
  }
  // destroyHandles takes lock_ itself, so the flag is read in a scope of its own and the lock is
  // taken again afterwards.
  if (loaded) destroyHandles();
  std::lock_guard<std::mutex> guard(lock_);
  char name[256] = {0};
  if (package != nullptr) cv_common_model_get_name(package, name);
  name[255] = '\0';
  const std::string text(name);
  // A name with neither number keeps the mesh size set before. The size matters because detect
  // rejects a mesh with any other vertex count.
  if (text.find("2396") != std::string::npos) {
    meshSize_ = mesh_tables::kMesh2396;
    size2396_ = true;
    size2422_ = false;
  } else if (text.find("2422") != std::string::npos) {
    meshSize_ = mesh_tables::kMesh2422;
    size2422_ = true;
    size2396_ = false;
  }
  vizov::FaceMeshBase* made = nullptr;
  const int code = cv_common_face_mesh_create(package, &made);
  if (code != 0) {
    DZ_LOGE("create face mesh handle failed: %d\n", code);
    return code;
  }
  handle_ = made;
  loaded_ = true;
  return 0;
}

// Expects lock_ to be held by the caller.
int GXFaceMesh::destroyLocked() {
  if (!loaded_) return -31;
  loaded_ = false;
  cv_common_face_mesh_destroy(handle_);
  handle_ = nullptr;
  detectCounter = 0;
  return 0;
}

int GXFaceMesh::destroyHandles() {
  std::lock_guard<std::mutex> guard(lock_);
  return destroyLocked();
}

void GXFaceMesh::reset() {
  std::lock_guard<std::mutex> guard(lock_);
  if (!loaded_) return;
  // Without stored filters, the next frame's meshes start afresh instead of being averaged with
  // earlier ones.
  filters2396_.clear();
  filters2422_.clear();
}

int GXFaceMesh::getFaceList(int** out, int* count) {
  return cv_common_face_mesh_get_triangles(handle_, out, count);
}

// Takes back a list obtained from getFaceList.
void GXFaceMesh::releaseFaceList(int* list) { cv_common_face_mesh_release_triangles(list); }

int GXFaceMesh::detect(const cv_image_t* /*image*/, const cv_landmarks_extra_t* landmarks,
                       int landmark_count, du_zadero_face_t* faces, int face_count, int /*rotate*/,
                       float /*scale*/) {
  if (faces == nullptr || face_count < 0) return -1;
  // Cleared before the lock is tried, so a skipped or failed frame shows no mesh rather than one
  // from an earlier frame.
  for (int i = 0; i < face_count; ++i) faces[i].p_face_mesh = nullptr;
  std::unique_lock<std::mutex> guard(lock_, std::try_to_lock);
  if (!guard.owns_lock()) return 0;
  if (!loaded_) {
    if (countMissingModelCall())
      DZ_LOGE("cannot detect %s, %s model not in memory\n", "face mesh", "face mesh");
    return 0;
  }
  countMissingModelCall();
  if (imageMode_) {
    filters2396_.clear();
    filters2422_.clear();
  }
  int result = 0;
  // Faces beyond the landmark records keep a null mesh: with 3 faces and 2 records, the third gets
  // none.
  const int count = landmarks == nullptr ? 0 : std::min(face_count, landmark_count);
  for (int i = 0; i < count; ++i) {
    RecordCopy input(landmarks[i]);
    if (contourShrink_.load() && input.record.extra_point_count == 282) shrinkContour(&input.record);
    cv_landmarks_t out{};
    result = cv_common_face_mesh_detect(handle_, &input.record, &out);
    // A code of 0 without points counts as a failure too. The other faces still run, and a later
    // face's code replaces this one.
    if (result != 0 || out.point_count < 1 || out.points == nullptr) {
      DZ_LOGE("get facemesh failed %d points %d meshpoints %d, %d", result,
              input.record.extra_point_count, meshSize_, landmark_count);
      cv_common_landmarks_release(&out);
      continue;
    }
    // The size belongs to the model rather than to one face, so the loop ends here and the
    // remaining faces keep null meshes.
    if (out.point_count != meshSize_) {
      DZ_LOGE("face mesh count not equal to %d\n", meshSize_);
      cv_common_landmarks_release(&out);
      result = 0;
      break;
    }
    gx_point3f_t* vertices = reinterpret_cast<gx_point3f_t*>(out.points);
    smoothByNeighbours(vertices, out.point_count, input.record.extra_point_count);
    processFace(i, faces, vertices, out.point_count);
    // processFace has filtered the vertices into its slot, so nothing published refers to the
    // library's result.
    cv_common_landmarks_release(&out);
  }
  // Drops the filters of faces that got no mesh this frame. If ids 4 and 7 have filters and only 7
  // was processed, 4 is erased and 7's mark is cleared for the next frame. Erasing returns the
  // next iterator, so only the other branch advances.
  for (auto* filters : {&filters2396_, &filters2422_}) {
    for (auto it = filters->begin(); it != filters->end();) {
      if (!it->second.touched) {
        it = filters->erase(it);
      } else {
        it->second.touched = false;
        ++it;
      }
    }
  }
  return result;
}

int GXFaceMesh::processFace(int i, du_zadero_face_t* faces, const gx_point3f_t* V, int n) {
  if (i < 0 || faces == nullptr || V == nullptr ||
      (n != mesh_tables::kMesh2396 && n != mesh_tables::kMesh2422))
    return -1;
  FaceSlot& s = slot(static_cast<size_t>(i));
  std::vector<gx_point3f_t>& vertices = s.vertices;
  // The filter fills the first n entries; the kExtension entries after them are room for
  // extendMesh.
  vertices.resize(static_cast<size_t>(n + mesh_tables::kExtension), gx_point3f_t{0, 0, 0});
  auto& filters = n == mesh_tables::kMesh2396 ? filters2396_ : filters2422_;
  // Keyed by face id, not by index, so the history follows a face that changes its place in the
  // list. An unseen id gets a new filter.
  MeshTemporalFilter& filter = filters[faces[i].face106.ID];
  filter.filter(V, n, vertices.data());
  filter.touched = true;

  du_zadero_face_mesh_t& record = s.record;
  const float scale = fitReferencePose(vertices.data(), n, record.reference_matrix,
                                       record.inverse_reference_matrix, record.matrix_2,
                                       record.matrix_3);
  // The blend and the extension divide by the scale: refuse it first.
  if (!(scale != 0.f) || !std::isfinite(scale)) {
    DZ_LOGE("scale cannot be zero!\n");
    // Returns before p_face_mesh is set, so a face cleared by detect stays without a mesh.
    return -4;
  }
  blendSeamVertices(vertices.data(), static_cast<int>(vertices.size()), scale, record.reference_matrix);
  extendMesh(vertices, n, record.reference_matrix);
  // Applies the matrix as three rows of four, with the translation in m[3], m[7] and m[11]. The
  // braces compute all three coordinates before the assignment, so each row reads the old point.
  if (referenceOutput_.load()) {
    const float* m = record.reference_matrix;
    for (gx_point3f_t& p : vertices)
      p = {m[0] * p.x + m[1] * p.y + m[2] * p.z + m[3], m[4] * p.x + m[5] * p.y + m[6] * p.z + m[7],
           m[8] * p.x + m[9] * p.y + m[10] * p.z + m[11]};
  }
  remapToTexcoords(vertices);
  // Normals come after every step that moves vertices, so they match the positions published
  // below.
  computeNormals(vertices, s.normals);
  record.p_vertices = vertices.data();
  record.p_normals = s.normals.data();
  // Texture coordinates only for vertices in their order: after an
  // abandoned remap the array is shorter than the vertices.
  static_assert(sizeof(gx_pointf_t) == sizeof(texcoords_[0]), "two floats per coordinate");
  record.p_texcoords = texcoords_.empty() || texcoords_.size() != vertices.size()
                           ? nullptr
                           : reinterpret_cast<gx_pointf_t*>(texcoords_.data());
  // The count includes the extension vertices, not just the n detected ones.
  record.vertex_count = static_cast<int>(vertices.size());
  record.inverse_scale = 1 / scale;
  faces[i].p_face_mesh = &record;
  return 0;
}

}  // namespace dovoradad
