// The face mesh target over a package whose "align" network is scripted:
// with an identity face matrix and landmarks spanning the unit square the
// model's output is the scripted vertices themselves.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <random>
#include <thread>

#include "cv_common_face_alignment.h"
#include "cv_common_face_analysis.h"
#include "detect_test_kit.h"
#include "filter/FaceActionState.h"
#include "filter/HeadPoseHold.h"
#include "human_action/GXFaceMesh.h"
#include "human_action/mesh_tables.h"
#include "log_capture.h"

namespace face_mesh_detect_test {
namespace {

using dovoradad::GXFaceMesh;
using dovoradad::GXMesh;
using dz_test::CapturedLog;
using dz_test::ErrorLine;
namespace mt = dovoradad::mesh_tables;

// Entry k names the mesh vertex that belongs to row k of kReference, so the two tables must keep
// the same order. The largest index is 2085, so a mesh needs at least 2086 vertices to hold the
// anchors; Vertices leaves them out of smaller meshes.
const int kAnchor[9] = {1, 51, 42, 805, 607, 1764, 2085, 866, 2023};
const float kReference[9][3] = {
    {0, 0.2853f, 1.087f},         {0, 0.1331f, 1.1872f},        {0, 0.04f, 1.2416f},
    {-0.4172f, 0.3342f, 0.9148f}, {-0.1884f, 0.3321f, 0.9522f}, {0.1884f, 0.3321f, 0.9522f},
    {0.4196f, 0.3303f, 0.9118f},  {-0.1863f, -0.315f, 1.0108f}, {0.1863f, -0.315f, 1.0108f}};

// Vertices in [0, 1]: anchors on the reference head at scale 0.4 around
// (0.5, 0.5, -0.4), the rest random, shifted by `shift`.
std::vector<gx_point3f_t> Vertices(int m, unsigned seed, float shift = 0) {
  // The seed fixes the mesh: the braces below draw x, y and z from left to right, so two calls
  // with the same m and seed differ by `shift` alone. The tests use this to move a face between
  // frames without changing its shape.
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> u(0.1f, 0.9f);
  std::vector<gx_point3f_t> v(static_cast<size_t>(m));
  for (auto& p : v) p = {u(rng), u(rng), u(rng) * 0.2f};
  // Anchor vertex 1, for example, has the reference point (0, 0.2853, 1.087) and lands on (0.5,
  // 0.6141, 0.0348). Taking the mesh back to the reference head therefore needs a scale of 1 / 0.4
  // = 2.5.
  for (int k = 0; k < 9 && m > 2085; ++k)
    v[static_cast<size_t>(kAnchor[k])] = {0.5f + 0.4f * kReference[k][0], 0.5f + 0.4f * kReference[k][1],
                                          0.4f * kReference[k][2] - 0.4f};
  // Eye groups 0.4 apart: the temporal filter's sigma is 0.025.
  for (int g : mt::kEyeGroupA)
    if (g < m) v[static_cast<size_t>(g)] = {0.3f, 0.5f, 0.f};
  for (int g : mt::kEyeGroupB)
    if (g < m) v[static_cast<size_t>(g)] = {0.7f, 0.5f, 0.f};
  // The shift comes last so that the anchors and eye groups move with the rest. It leaves z alone.
  for (auto& p : v) p = {p.x + shift, p.y + shift, p.z};
  return v;
}

// The network's output is planar: all x values, then all y, then all z. With m = 2396, vertex 5 is
// spread over the values 5, 2401 and 4797.
dz_test::ScriptedBlob MeshBlob(const std::vector<gx_point3f_t>& v) {
  const int m = static_cast<int>(v.size());
  dz_test::ScriptedBlob b = dz_test::MakeBlob("mesh", {1, 3, m, 1});
  for (int i = 0; i < m; ++i) {
    b.values[static_cast<size_t>(i)] = v[static_cast<size_t>(i)].x;
    b.values[static_cast<size_t>(m + i)] = v[static_cast<size_t>(i)].y;
    b.values[static_cast<size_t>(2 * m + i)] = v[static_cast<size_t>(i)].z;
  }
  return b;
}

// A landmark record spanning the unit square, identity face matrix.
struct Landmarks {
  std::vector<float> xyz;
  cv_landmarks_extra_t record{};
  // Points 0 and 1 become the corners (0, 0) and (1, 1) and the others stay at (0.5, 0.5), so two
  // points alone fix the bounding box. A count below 2 would write past the array.
  explicit Landmarks(int count = 106) : xyz(3 * static_cast<size_t>(count), 0.5f) {
    xyz[0] = xyz[1] = 0;
    xyz[3] = xyz[4] = 1;
    for (int i = 0; i < count; ++i) xyz[3 * static_cast<size_t>(i) + 2] = 0;
    const float id[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    std::copy(id, id + 9, record.transform);
    // The record borrows the storage of xyz. A record copied into a plain array stays valid only
    // while this object lives and xyz keeps its buffer.
    record.extra_points = xyz.data();
    record.extra_point_count = count;
  }
  // A member-wise copy would leave the new record pointing into the source's xyz, so the pointer
  // is set again.
  Landmarks(const Landmarks& o) : xyz(o.xyz), record(o.record) { record.extra_points = xyz.data(); }
};

// What the steps make of a new face's detected vertices.
std::vector<gx_point3f_t> Pipeline(std::vector<gx_point3f_t> v, int landmarks = 106) {
  // Takes the vertices by value because the steps work in place. The fit must see the smoothed
  // anchors, and the blend and the extension both need the matrix it yields. The result has 108
  // more vertices than the input (2422 gives 2530) in the final order, so it compares index by
  // index with a detected mesh.
  const int n = static_cast<int>(v.size());
  GXMesh::smoothByNeighbours(v.data(), n, landmarks);
  v.resize(static_cast<size_t>(n + 108));
  float ref[16], inv[16], m2[16], m3[16];
  const float s = GXMesh::fitReferencePose(v.data(), n, ref, inv, m2, m3);
  GXMesh::blendSeamVertices(v.data(), n + 108, s, ref);
  GXMesh::extendMesh(v, n, ref);
  return v;
}

// Returns the largest difference on any axis. The loop runs over the expected vertices, so check
// the mesh's own vertex_count separately: a longer mesh would go unnoticed.
float MaxDifference(const du_zadero_face_mesh_t* mesh, const std::vector<gx_point3f_t>& expect) {
  float worst = 0;
  for (size_t i = 0; i < expect.size(); ++i) {
    const gx_point3f_t& p = mesh->p_vertices[i];
    worst = std::max({worst, std::fabs(p.x - expect[i].x), std::fabs(p.y - expect[i].y),
                      std::fabs(p.z - expect[i].z)});
  }
  return worst;
}

// Ties a scripted "align" network to a package that GXFaceMesh can load. Runs sets what the
// network answers, Load builds the package and adds the model. The package is a member so that it
// lives as long as the test.
class FaceMeshDetect : public detect_test::ScriptedTest {
 protected:
  // A package of the given mesh size; the scripted runs are set per test.
  void Load(GXFaceMesh& mesh, int m, const nlohmann::json& faces = {{0, 1, 2}, {1, 2, 3}}) {
    dz_test::NetworkScript& s = Script("align");
    s.input_shape = {1, 212, 1, 1};
    // Fills in a default answer only when the test has set none, so a call to Runs before Load
    // keeps its outputs.
    if (s.runs.empty()) s.runs = {{MeshBlob(Vertices(m, 1))}};
    package_ = std::make_unique<detect_test::Package>(
        "M_3DMesh_" + std::to_string(m),
        std::vector<std::pair<std::string, std::string>>{{"param", nlohmann::json{{"faces", faces}}.dump()}},
        std::vector<std::string>{"align"});
    // A failed ASSERT here leaves Load but not the test that called it.
    ASSERT_EQ(mesh.addModel(package_->handle()), 0);
  }
  // Each mesh becomes one run with a single output blob. Runs are used up in order, one per
  // detected face, and a script of one run goes on answering: the twelve faces further down share
  // one.
  void Runs(const std::vector<std::vector<gx_point3f_t>>& outputs) {
    auto& runs = Script("align").runs;
    runs.clear();
    for (const auto& o : outputs) runs.push_back({MeshBlob(o)});
  }
  std::unique_ptr<detect_test::Package> package_;
};

// The elements start zeroed, so p_face_mesh is null until detect sets it. Only the ID is filled
// in, and it is what ties a face to its earlier frames.
std::vector<du_zadero_face_t> Faces(const std::vector<int>& ids) {
  std::vector<du_zadero_face_t> faces(ids.size());
  for (size_t i = 0; i < ids.size(); ++i) faces[i].face106.ID = ids[i];
  return faces;
}

TEST_F(FaceMeshDetect, FacesMovingLeavingAndReturning) {
  const auto a0 = Vertices(2422, 10), b0 = Vertices(2422, 20);
  const auto a1 = Vertices(2422, 10, 0.003f), b1 = Vertices(2422, 20, 0.003f);
  const auto b2 = Vertices(2422, 20, 0.006f), a3 = Vertices(2422, 10, 0.009f);
  // The order follows the calls below: faces 10 and 11 in frames 1 and 2, face 11 alone in frame
  // 3, face 10 alone in frame 4. Each frame adds 0.003 to the shift, so face 10 comes back at
  // 0.009. These steps are small against the filter's sigma of 0.025, so averaging shows in the
  // result.
  Runs({a0, b0, a1, b1, b2, a3});
  GXFaceMesh mesh;
  Load(mesh, 2422);
  float count = 0;
  // Reports the model's own count; the 108 added vertices appear only in the detected mesh, as
  // 2422 + 108 = 2530 below.
  mesh.getMeshVertexCount(&count);
  EXPECT_EQ(count, 2422.f);
  const Landmarks lm;
  const std::vector<Landmarks> two(2, lm);
  const cv_landmarks_extra_t records[2] = {two[0].record, two[1].record};

  auto frame1 = Faces({10, 11});
  ASSERT_EQ(mesh.detect(nullptr, records, 2, frame1.data(), 2, 0, 1.f), 0);
  ASSERT_NE(frame1[0].p_face_mesh, nullptr);
  ASSERT_NE(frame1[1].p_face_mesh, nullptr);
  EXPECT_EQ(frame1[0].p_face_mesh->vertex_count, 2530);
  EXPECT_EQ(frame1[0].p_face_mesh->p_texcoords, nullptr);
  EXPECT_LT(MaxDifference(frame1[0].p_face_mesh, Pipeline(a0)), 1e-5f);  // a new face: no averaging
  EXPECT_LT(MaxDifference(frame1[1].p_face_mesh, Pipeline(b0)), 1e-5f);
  // Vertex 2396 moves to 2504 and vertex 2421 to 2529, behind the 2504 positions that the smaller
  // model's mesh fills. The comparison is with the raw network output.
  for (int i = 2396; i < 2422; ++i)  // the model's last vertices stay last
    EXPECT_NEAR(frame1[0].p_face_mesh->p_vertices[2504 + i - 2396].x, a0[static_cast<size_t>(i)].x, 1e-6);
  const du_zadero_face_mesh_t* slot0 = frame1[0].p_face_mesh;

  auto frame2 = Faces({10, 11});
  ASSERT_EQ(mesh.detect(nullptr, records, 2, frame2.data(), 2, 0, 1.f), 0);
  EXPECT_GT(MaxDifference(frame2[0].p_face_mesh, Pipeline(a1)), 1e-4f);  // averaged with frame 1
  // The mesh memory belongs to the detector, and the next detect writes over it. Pointers kept
  // from an earlier frame show the newer data, which is why each frame is compared before the next
  // call.
  EXPECT_EQ(frame2[0].p_face_mesh, slot0);  // slots are reused

  auto frame3 = Faces({11});  // face 10 leaves; 11 takes slot 0
  ASSERT_EQ(mesh.detect(nullptr, records, 1, frame3.data(), 1, 0, 1.f), 0);
  EXPECT_EQ(frame3[0].p_face_mesh, slot0);
  // Moving to another slot does not make face 11 a new face: its output is still averaged.
  EXPECT_GT(MaxDifference(frame3[0].p_face_mesh, Pipeline(b2)), 1e-4f);

  // One frame of absence is enough to drop the history. If it were kept, the result would be
  // pulled towards frame 2 and miss Pipeline(a3).
  auto frame4 = Faces({10});  // back under its ID: a fresh filter
  ASSERT_EQ(mesh.detect(nullptr, records, 1, frame4.data(), 1, 0, 1.f), 0);
  EXPECT_LT(MaxDifference(frame4[0].p_face_mesh, Pipeline(a3)), 1e-5f);
  float normal_sum = 0;
  for (int i = 0; i < 2530; ++i) normal_sum += std::fabs(frame4[0].p_face_mesh->p_normals[i].z);
  EXPECT_EQ(normal_sum, 0.f);  // no mesh list asked for yet
}

TEST_F(FaceMeshDetect, CountMismatchShortRecordsAndNoModel) {
  GXFaceMesh mesh;
  const auto good = Vertices(2422, 3);
  // The second answer has 100 vertices where the model expects 2422. That ends the frame's loop:
  // face 1 keeps its mesh, and face 3 gets none although its own answer would be good. The call
  // still returns 0.
  Runs({good, Vertices(100, 4), good});
  Load(mesh, 2422);
  const Landmarks lm;
  const cv_landmarks_extra_t three[3] = {lm.record, lm.record, lm.record};
  auto faces = Faces({1, 2, 3});
  // Starts at a value the call does not return here, so a later 0 must come from detect.
  int code = -9;
  std::string log = CapturedLog([&] { code = mesh.detect(nullptr, three, 3, faces.data(), 3, 0, 1.f); });
  EXPECT_EQ(code, 0);
  EXPECT_NE(faces[0].p_face_mesh, nullptr);
  EXPECT_EQ(faces[1].p_face_mesh, nullptr);
  EXPECT_EQ(faces[2].p_face_mesh, nullptr);
  EXPECT_EQ(log, ErrorLine("face mesh count not equal to 2422\n"));

  // Too few points: that face fails, the next is tried.
  Runs({good});
  const Landmarks few(50);
  const cv_landmarks_extra_t mixed[2] = {few.record, lm.record};
  faces = Faces({1, 2});
  log = CapturedLog([&] { code = mesh.detect(nullptr, mixed, 2, faces.data(), 2, 0, 1.f); });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(faces[0].p_face_mesh, nullptr);
  EXPECT_NE(faces[1].p_face_mesh, nullptr);
  EXPECT_EQ(log, ErrorLine("get facemesh failed -1 points 50 meshpoints 2422, 2"));

  // Without a model: no meshes; the message on the 11th call only.
  EXPECT_EQ(mesh.destroyHandles(), 0);
  // The second call finds nothing left to destroy and says so with -31.
  EXPECT_EQ(mesh.destroyHandles(), -31);
  for (int call = 1; call <= 12; ++call) {
    faces = Faces({1});
    // A non-null marker that is never dereferenced. It shows that detect clears the pointer itself
    // and does not merely leave it null.
    faces[0].p_face_mesh = reinterpret_cast<du_zadero_face_mesh_t*>(1);
    log = CapturedLog([&] { EXPECT_EQ(mesh.detect(nullptr, &lm.record, 1, faces.data(), 1, 0, 1.f), 0); });
    EXPECT_EQ(faces[0].p_face_mesh, nullptr);
    EXPECT_EQ(log, call == 11 ? ErrorLine("cannot detect face mesh, face mesh model not in memory\n") : "")
        << call;
  }
}

// Gives the test access to the lock that detect takes, so it can hold it from outside.
struct Probe : GXFaceMesh {
  std::mutex& Lock() { return lock_; }
};

TEST_F(FaceMeshDetect, BusyLockSkipsTheFrame) {
  Probe mesh;
  Load(mesh, 2396);
  const Landmarks lm;
  auto faces = Faces({1});
  {
    std::lock_guard<std::mutex> held(mesh.Lock());
    // The call needs its own thread because a thread must not try a std::mutex it already holds.
    // The join happens with the lock still held, so a detect that waited instead of skipping would
    // hang here.
    std::thread other([&] { EXPECT_EQ(mesh.detect(nullptr, &lm.record, 1, faces.data(), 1, 0, 1.f), 0); });
    other.join();
  }
  EXPECT_EQ(faces[0].p_face_mesh, nullptr);
  EXPECT_EQ(mesh.detect(nullptr, &lm.record, 1, faces.data(), 1, 0, 1.f), 0);
  ASSERT_NE(faces[0].p_face_mesh, nullptr);
  EXPECT_EQ(faces[0].p_face_mesh->vertex_count, 2504);
}

TEST_F(FaceMeshDetect, ContourShrinkWorksOnACopy) {
  GXFaceMesh mesh;
  Load(mesh, 2396);
  mesh.setContourShrink(1);
  Landmarks lm(282);
  // The 33 contour points run evenly from x = 0 to x = 1, so their mean is 0.5. Narrowing by 0.96
  // moves point 0 to 0.5 - 0.96 * 0.5 = 0.02, which is why the network's first input must be above
  // 0.
  for (int i = 0; i < 33; ++i) lm.xyz[3 * static_cast<size_t>(i)] = static_cast<float>(i) / 32;
  lm.xyz[3 * 100 + 1] = 0;  // the y span stays [0, 1] after the contour narrows
  lm.xyz[3 * 101 + 1] = 1;
  lm.xyz[3 * 260] = 1.f;  // an eyebrow point level with the contour's edge
  const std::vector<float> before = lm.xyz;
  auto faces = Faces({1});
  ASSERT_EQ(mesh.detect(nullptr, &lm.record, 1, faces.data(), 1, 0, 1.f), 0);
  EXPECT_EQ(lm.xyz, before);  // the tracker's record is read again by later targets
  const auto& in = Script("align").inputs.back().at(0);
  EXPECT_GT(in.FloatAt(0), 0.f);  // the network saw the narrowed contour (x of point 0 moved in)
}

TEST_F(FaceMeshDetect, StandardMeshReferenceOutputAndManyFaces) {
  GXFaceMesh mesh;
  const auto v = Vertices(2396, 8);
  Runs({v});
  Load(mesh, 2396, {{0, 1, 2}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}});
  const Landmarks lm;
  // Twelve faces: slots beyond the ten reserved; records stay where they are.
  std::vector<cv_landmarks_extra_t> records(12, lm.record);
  std::vector<int> ids;
  for (int i = 0; i < 12; ++i) ids.push_back(100 + i);
  auto faces = Faces(ids);
  ASSERT_EQ(mesh.detect(nullptr, records.data(), 12, faces.data(), 12, 0, 1.f), 0);
  for (int i = 0; i < 12; ++i) {
    // The pointers are read after the whole call, so a slot that moved while storage grew past the
    // reserve would show up here.
    ASSERT_NE(faces[static_cast<size_t>(i)].p_face_mesh, nullptr);
    EXPECT_EQ(faces[static_cast<size_t>(i)].p_face_mesh->p_vertices[5].x, faces[0].p_face_mesh->p_vertices[5].x);
  }
  const du_zadero_face_mesh_t* first = faces[0].p_face_mesh;
  auto one = Faces({100});
  ASSERT_EQ(mesh.detect(nullptr, records.data(), 1, one.data(), 1, 0, 1.f), 0);
  EXPECT_EQ(one[0].p_face_mesh, first);

  // A standard mesh of five texture coordinates: vertices in its order.
  const std::vector<gx_point3f_t> full = Pipeline(v);
  // Corners are vertex/texture pairs counted from 1. "8/1" puts vertex 7 first and "2504/4" puts
  // vertex 2503 fourth, in the numbering of the finished 2504-vertex mesh. Face 100 has had the
  // same input in each frame, so averaging changes nothing and Pipeline(v) still applies.
  const char obj[] = "vt 0 0\nvt 1 0\nvt 0 1\nvt 1 1\nvt 0.5 0.5\nf 8/1 2/2 3/3\nf 2/2 2504/4 9/5\n";
  ASSERT_EQ(mesh.loadStandardObj(obj, sizeof obj - 1), 0);
  auto faces2 = Faces({100});
  ASSERT_EQ(mesh.detect(nullptr, records.data(), 1, faces2.data(), 1, 0, 1.f), 0);
  const du_zadero_face_mesh_t* m = faces2[0].p_face_mesh;
  ASSERT_EQ(m->vertex_count, 5);
  ASSERT_NE(m->p_texcoords, nullptr);
  EXPECT_EQ(m->p_texcoords[4].x, 0.5f);
  EXPECT_NEAR(m->p_vertices[0].x, full[7].x, 1e-5);
  EXPECT_NEAR(m->p_vertices[3].y, full[2503].y, 1e-5);

  // A texture index no corner names: the remap is abandoned, the vertices
  // stay in model order and no texture coordinates are handed out.
  const char gap[] = "vt 0 0\nvt 1 0\nvt 0 1\nf 1/1 2/3 3/3\n";
  ASSERT_EQ(mesh.loadStandardObj(gap, sizeof gap - 1), 0);
  const std::string log = CapturedLog([&] { mesh.detect(nullptr, records.data(), 1, faces2.data(), 1, 0, 1.f); });
  EXPECT_EQ(log, ErrorLine("remap source index -1 out of range: 2504"));
  EXPECT_EQ(faces2[0].p_face_mesh->vertex_count, 2504);
  EXPECT_EQ(faces2[0].p_face_mesh->p_texcoords, nullptr);

  // Reference-frame output: the anchors land on the reference head.
  const char none[] = "# no standard mesh\n";
  // Loading a file without texture coordinates clears the previous standard mesh, so the vertices
  // come back in model order, as the lookup below needs.
  ASSERT_EQ(mesh.loadStandardObj(none, sizeof none - 1), 0);
  mesh.setReferenceOutput(1);
  auto faces3 = Faces({100});
  ASSERT_EQ(mesh.detect(nullptr, records.data(), 1, faces3.data(), 1, 0, 1.f), 0);
  const std::vector<int>& K = mt::placement_order();
  for (int k = 0; k < 9; ++k) {
    // kAnchor counts in the network's order while the output is in the final order;
    // placement_order gives the position each vertex was moved to.
    const gx_point3f_t& p = faces3[0].p_face_mesh->p_vertices[K[static_cast<size_t>(kAnchor[k])]];
    EXPECT_NEAR(p.x, kReference[k][0], 1e-4) << k;
    EXPECT_NEAR(p.y, kReference[k][1], 1e-4) << k;
    EXPECT_NEAR(p.z, kReference[k][2], 1e-4) << k;
  }
  // The anchors were built at 0.4 of the reference size, so the fitted scale is 2.5 and its
  // inverse 0.4.
  EXPECT_NEAR(faces3[0].p_face_mesh->inverse_scale, 0.4f, 1e-5);

  // The mesh list through the model's own face list.
  du_zadero_mesh_list_t l1{}, l2{};
  EXPECT_EQ(mesh.getMeshList(&l1, &l2), 0);
  mesh.reset();
}

TEST_F(FaceMeshDetect, RefusedPackageAndZeroScale) {
  GXFaceMesh mesh;
  Script("align").input_shape = {1, 212, 1, 1};
  Script("align").runs = {{MeshBlob(Vertices(2396, 1))}};
  // A "param" without a "faces" entry makes addModel fail with -8. The same object then loads a
  // good package below, so a refusal leaves it usable.
  detect_test::Package bad("M_3DMesh_2396", {{"param", "{}"}}, {"align"});
  const std::string log = CapturedLog([&] { EXPECT_EQ(mesh.addModel(bad.handle()), -8); });
  EXPECT_NE(log.find("create face mesh handle failed: -8\n"), std::string::npos);

  // Coinciding anchors: no scale, the face gets no mesh.
  std::vector<gx_point3f_t> flat = Vertices(2396, 2);
  // With the anchors on one point the fit returns 0. The face is dropped with a message, but the
  // frame itself does not fail.
  for (int k : kAnchor) flat[static_cast<size_t>(k)] = {0.5f, 0.5f, 0.5f};
  Runs({flat});
  Load(mesh, 2396);
  const Landmarks lm;
  auto faces = Faces({1});
  const std::string zero = CapturedLog([&] { EXPECT_EQ(mesh.detect(nullptr, &lm.record, 1, faces.data(), 1, 0, 1.f), 0); });
  EXPECT_EQ(zero, ErrorLine("scale cannot be zero!\n"));
  EXPECT_EQ(faces[0].p_face_mesh, nullptr);
}

// Detection on one thread while others load standard meshes, ask for mesh
// lists, change settings and the process-wide thresholds (run once under
// ThreadSanitizer). A frame that finds a load holding the lock is skipped,
// so the detector goes on past its twelve frames until one has made a mesh:
// on a busy machine all twelve could meet a load.
TEST_F(FaceMeshDetect, ConcurrentCallsStayConsistent) {
  GXFaceMesh mesh;
  Runs({Vertices(2396, 5)});
  Load(mesh, 2396, {{0, 1, 2}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}});
  const Landmarks lm;
  std::atomic<bool> stop{false};
  std::atomic<int> meshes{0};
  std::thread detector([&] {
    dovoradad::FaceActionState actions(1, nullptr);
    dovoradad::HeadPoseHold hold;
    // The upper limit turns a detector that never gets the lock into a failed expectation at the
    // end instead of an endless loop.
    for (int frame = 0; frame < 12 || (meshes.load() == 0 && frame < 20000); ++frame) {
      auto faces = Faces({1});
      float scores[7] = {};
      actions.update(0xfe, &faces[0], scores);  // reads the process-wide thresholds
      hold.apply(&faces[0].face106);
      mesh.detect(nullptr, &lm.record, 1, faces.data(), 1, 0, 1.f);
      if (faces[0].p_face_mesh != nullptr) {
        const du_zadero_face_mesh_t* m = faces[0].p_face_mesh;
        // The loader switches between a file with four texture coordinates and one with none, so a
        // mesh has 4 or 2504 vertices. Texture coordinates beside 2504 vertices would mean that a
        // load changed the mesh halfway through a frame.
        EXPECT_TRUE(m->vertex_count == 2504 || m->vertex_count == 4);
        EXPECT_TRUE(m->p_texcoords == nullptr || m->vertex_count == 4);
        ++meshes;
      }
    }
    // Ends the other two loops, which have no limit of their own.
    stop = true;
  });
  std::thread loader([&] {
    // Each of the four texture indices is named by a corner, so the remap has no gap and is not
    // abandoned.
    const char obj[] = "vt 0 0\nvt 1 0\nvt 0 1\nvt 1 1\nf 1/1 2/2 3/3\nf 2/2 4/4 3/3\n"
                       "#head_regions [1,1,0,0,0,0,0]\n";
    const char none[] = "# none\n";
    for (int i = 0; !stop; ++i) {
      if (i % 2) {
        mesh.loadStandardObj(obj, sizeof obj - 1);
      } else {
        mesh.loadStandardObj(none, sizeof none - 1);
      }
      du_zadero_mesh_list_t l1{}, l2{};
      mesh.getMeshList(&l1, &l2);
      std::this_thread::yield();
    }
  });
  std::thread settings([&] {
    for (int i = 0; !stop; ++i) {
      du_zadero_set_eyeblink_threshold(0.5f);
      du_zadero_set_headpose_threshold(0.5f);
      mesh.setReferenceOutput(static_cast<float>(i % 2));
      mesh.setContourShrink(static_cast<float>(i % 2));
      mesh.setFaceModelMode(static_cast<float>(1 + i % 2));
      std::this_thread::yield();
    }
  });
  // The threads use the locals above by reference, so they must be joined before the test returns.
  detector.join();
  loader.join();
  settings.join();
  EXPECT_GT(meshes.load(), 0);
}

TEST_F(FaceMeshDetect, CEntriesCheckTheirArguments) {
  Script("align").input_shape = {1, 212, 1, 1};
  Script("align").runs = {{MeshBlob(Vertices(2396, 1))}};
  detect_test::Package package("M_3DMesh_2396", {{"param", R"({"faces": [[0, 1, 2], [2, 3, 4]]})"}}, {"align"});
  vizov::FaceMeshBase* mesh = nullptr;
  // The codes tell the cases apart: -2 is a null mesh handle, -1 another null argument.
  EXPECT_EQ(cv_common_face_mesh_create(nullptr, &mesh), -1);
  EXPECT_EQ(cv_common_face_mesh_create(package.handle(), nullptr), -1);
  ASSERT_EQ(cv_common_face_mesh_create(package.handle(), &mesh), 0);
  int* triangles = nullptr;
  int count = 0;
  EXPECT_EQ(cv_common_face_mesh_get_triangles(nullptr, &triangles, &count), -2);
  EXPECT_EQ(cv_common_face_mesh_get_triangles(mesh, nullptr, &count), -1);
  ASSERT_EQ(cv_common_face_mesh_get_triangles(mesh, &triangles, &count), 0);
  ASSERT_EQ(count, 2);
  // The triangles come as a flat array of three indices each, so count = 2 means six ints. The
  // caller hands the array back through the release function.
  EXPECT_EQ(std::vector<int>(triangles, triangles + 6), (std::vector<int>{0, 1, 2, 2, 3, 4}));
  cv_common_face_mesh_release_triangles(triangles);
  const Landmarks lm;
  cv_landmarks_t out{};
  EXPECT_EQ(cv_common_face_mesh_detect(nullptr, &lm.record, &out), -2);
  EXPECT_EQ(cv_common_face_mesh_detect(mesh, nullptr, &out), -1);
  EXPECT_EQ(cv_common_face_mesh_detect_with_extra(mesh, &lm.record, nullptr, &out), -1);
  ASSERT_EQ(cv_common_face_mesh_detect(mesh, &lm.record, &out), 0);
  // This entry returns the network's own 2396 points, without the 108 that GXFaceMesh adds. The
  // points are released separately from the mesh.
  EXPECT_EQ(out.point_count, 2396);
  cv_common_landmarks_release(&out);
  cv_common_face_mesh_destroy(mesh);
  cv_common_face_mesh_destroy(nullptr);
}

}  // namespace
}  // namespace face_mesh_detect_test
