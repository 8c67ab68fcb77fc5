// Settings, mesh lists from a standard mesh and from the model's face list,
// and the standard mesh file (its lines, malformed input, files, and
// generated files against tinyobjloader).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>
#include <string>

#include "../alloc_counter.h"
#include "log_capture.h"
#include "mesh_test_kit.h"

#ifdef DZ_HAVE_TINYOBJLOADER
#include <tiny_obj_loader.h>
#endif

namespace {

using dz_test::CapturedLog;
using dz_test::ErrorLine;
using mesh_test::TestMesh;

int Load(TestMesh& mesh, const std::string& text) {
  return mesh.loadStandardObj(text.data(), static_cast<int>(text.size()));
}

TEST(MeshSettings, SettersCheckAndGettersReport) {
  TestMesh mesh;
  float v = -5;
  struct Case {
    float value;
    int code;
    const char* log;
  };
  const Case modes[] = {{127, 0, ""},
                        {128, -1, "face model mode cannot be: 128\n"},
                        {-1, -1, "face model mode cannot be: -1\n"},
                        {std::numeric_limits<float>::quiet_NaN(), -1, "face model mode cannot be: nan\n"},
                        {9.7f, 0, ""}};
  for (const Case& c : modes) {
    int code = 0;
    const std::string log = CapturedLog([&] { code = mesh.setFaceModelMode(c.value); });
    EXPECT_EQ(code, c.code) << c.value;
    EXPECT_EQ(log, *c.log ? ErrorLine(c.log) : "") << c.value;
  }
  mesh.getFaceModelMode(&v);
  EXPECT_EQ(v, 9.f);

  std::string log = CapturedLog([&] { EXPECT_EQ(mesh.setMeshStartScale(3.0f), -1); });
  EXPECT_EQ(log, ErrorLine("mesh start scale(3.000000) must less than end scale(3.000000)"));
  EXPECT_EQ(mesh.setMeshEndScale(4.0f), 0);
  EXPECT_EQ(mesh.setMeshStartScale(3.0f), 0);
  log = CapturedLog([&] { EXPECT_EQ(mesh.setMeshEndScale(2.5f), -1); });
  EXPECT_EQ(log, ErrorLine("mesh end scale(2.500000) must more than start scale(3.000000)"));
  mesh.getMeshStartScale(&v);
  EXPECT_EQ(v, 3.f);
  mesh.getMeshEndScale(&v);
  EXPECT_EQ(v, 4.f);

  for (float flag : {0.5f, 0.f}) {
    mesh.setReferenceOutput(flag);
    mesh.setContourShrink(flag);
    mesh.getReferenceOutput(&v);
    EXPECT_EQ(v, flag != 0 ? 1.f : 0.f);
    mesh.getContourShrink(&v);
    EXPECT_EQ(v, flag != 0 ? 1.f : 0.f);
  }
  v = -5;
  EXPECT_EQ(mesh.getMeshVertexCount(&v), 0);  // no model yet: nothing written
  EXPECT_EQ(v, -5.f);
  EXPECT_EQ(mesh.getMeshVertexCount(nullptr), -1);
  mesh.SetModel(2422);
  mesh.getMeshVertexCount(&v);
  EXPECT_EQ(v, 2422.f);
}

// A standard mesh whose faces in region r are (r, r, r); region sizes as given.
std::string RegionObj(const std::vector<int>& sizes) {
  std::string text;
  for (int t = 0; t < 9; ++t) text += "vt 0." + std::to_string(t) + " 0.5\n";
  std::string regions = "#head_regions [";
  for (size_t r = 0; r < sizes.size(); ++r) {
    for (int k = 0; k < sizes[r]; ++k) {
      const std::string c = std::to_string(r + 1) + "/" + std::to_string(r + 1);
      text += "f " + c + " " + c + " " + c + "\n";
    }
    regions += (r ? "," : "") + std::to_string(sizes[r]);
  }
  return text + regions + "]\n";
}

// The region of each face of a list, runs collapsed.
std::vector<int> Regions(const du_zadero_mesh_list_t& list) {
  std::vector<int> out;
  for (int f = 0; f < list.face_count; ++f)
    if (out.empty() || out.back() != list.p_faces[3 * f]) out.push_back(list.p_faces[3 * f]);
  return out;
}

TEST(MeshList, FromAStandardMesh) {
  struct Case {
    int model;
    std::vector<int> sizes;
    float mode;
    int code;
    std::vector<int> list1, list2;
  };
  const Case cases[] = {
      {2396, {1, 1, 1, 1, 1, 1, 1}, 1, 0, {0}, {1, 2, 3, 5}},
      {2422, {1, 1, 1, 1, 1, 1, 1, 1}, 9, 0, {0, 3, 7}, {1, 2, 5}},
      {2396, {1, 1, 1, 1, 1, 1, 1, 1}, 1, -42, {}, {}},
      {2396, {2, 0, 1, 1, 1, 1, 3}, 127, 0, {0, 2, 3, 4, 5}, {}},
  };
  for (const Case& c : cases) {
    TestMesh mesh;
    mesh.SetModel(c.model);
    ASSERT_EQ(Load(mesh, RegionObj(c.sizes)), 0);
    mesh.setFaceModelMode(c.mode);
    du_zadero_mesh_list_t l1{}, l2{};
    int code = 0;
    const std::string log = CapturedLog([&] { code = mesh.getMeshList(&l1, &l2); });
    EXPECT_EQ(code, c.code);
    if (code == -42) {
      EXPECT_EQ(log, ErrorLine("standard obj do not match model, please re-load the matching obj and model."));
      continue;
    }
    EXPECT_EQ(Regions(l1), c.list1);
    EXPECT_EQ(Regions(l2), c.list2);
  }
  TestMesh none;
  du_zadero_mesh_list_t l1{}, l2{};
  EXPECT_EQ(none.getMeshList(&l1, &l2), -4);

  // Region ends past the faces are logged and skipped.
  TestMesh mesh;
  mesh.SetModel(2396);
  std::string text = RegionObj({1, 1, 1, 1, 1, 1, 1});
  text += "#head_regions [1,1,1,1,1,1,9]\n";
  ASSERT_EQ(Load(mesh, text), 0);
  mesh.setFaceModelMode(9);  // regions 0, 3 and the last one, 6
  const std::string log = CapturedLog([&] { EXPECT_EQ(mesh.getMeshList(&l1, &l2), 0); });
  EXPECT_EQ(log, ErrorLine("face region: [6, 15) out of range: 7"));
  EXPECT_EQ(Regions(l1), (std::vector<int>{0, 3}));
}

TEST(MeshList, FromTheModelFaceList) {
  // Faces (r, r, r) for regions 0-6, then the table (marker, first, end).
  std::vector<int> list;
  for (int r = 0; r < 7; ++r) list.insert(list.end(), {r, r, r});
  const int markers[7] = {-1, -1, 0, -1, -1, -1, -1};
  for (int r = 0; r < 7; ++r) list.insert(list.end(), {markers[r], r, r + 1});
  struct Case {
    int model;
    float mode;
    std::vector<int> list1, list2;
  };
  const Case cases[] = {
      {2396, 1, {0}, {1, 2}},
      {2396, 7, {0, 1}, {}},       // region 2's marker is not -1
      {2422, 9, {0, 3, 6}, {1, 2}},  // the last entry again for bits 3 without 4
      {2422, 127, {0, 1, 3, 4, 5, 6}, {}},
  };
  for (const Case& c : cases) {
    TestMesh mesh;
    mesh.SetModel(c.model);
    mesh.model_list = list;
    mesh.setFaceModelMode(c.mode);
    du_zadero_mesh_list_t l1{}, l2{};
    ASSERT_EQ(mesh.getMeshList(&l1, &l2), 0);
    EXPECT_EQ(Regions(l1), c.list1) << c.mode;
    EXPECT_EQ(Regions(l2), c.list2) << c.mode;
    mesh.getMeshList(&l1, &l2);
    EXPECT_EQ(mesh.face_list_calls, 1);  // the list is cached
  }
  struct Failure {
    std::vector<int> list;
    int code;
    int result;
    const char* log;
  };
  const Failure failures[] = {
      {{}, -5, -5, "get face list error: -5\n"},
      {{}, 0, -4, "get face list error: result is NULL or list_count is zero 0\n"},
      {std::vector<int>(3 * 10000, 0), 0, -4, "get face list error, list_count: 10000 is out of range\n"},
  };
  for (const Failure& f : failures) {
    TestMesh mesh;
    mesh.SetModel(2396);
    mesh.model_list = f.list;
    mesh.face_list_code = f.code;
    du_zadero_mesh_list_t l1{}, l2{};
    int code = 0;
    const std::string log = CapturedLog([&] { code = mesh.getMeshList(&l1, &l2); });
    EXPECT_EQ(code, f.result);
    EXPECT_EQ(log, ErrorLine(f.log));
  }
  // Fewer than seven entries: no region table, empty lists.
  TestMesh short_list;
  short_list.SetModel(2396);
  short_list.model_list = {0, 1, 2, 1, 2, 3};
  du_zadero_mesh_list_t l1{}, l2{};
  EXPECT_EQ(short_list.getMeshList(&l1, &l2), 0);
  EXPECT_EQ(l1.face_count + l2.face_count, 0);
}

const std::string kVt4 = "vt 0 0\nvt 1 0\nvt 0 1\nvt 1 1\n";

TEST(StandardObj, LinesAsWritten) {
  struct Case {
    std::string text;
    size_t texcoords;
    std::vector<dovoradad::MeshTriangle> faces;
    std::vector<int32_t> map;
  };
  const Case cases[] = {
      {"vt 0.25 0.75\nvt 0.25\n", 1, {}, {}},
      {kVt4 + "f 5/1 6/2 7/3\nf 9/1 6/2 8/4\n", 4, {{0, 1, 2}, {0, 1, 3}}, {4, 5, 6, 7}},
      {kVt4 + "f 1/1/1 2/2/2 3/3/3\n", 4, {{0, 1, 2}}, {0, 1, 2}},
      {kVt4 + "f 1/1 2/2 3/3\n", 4, {{0, 1, 2}}, {0, 1, 2}},
      {kVt4 + "v 1 2 3\nvn 0 0 1\ng head\nusemtl skin\n\n", 4, {}, {}},
      {kVt4 + "f 1/1\r\nvt 0.5 0.5\r\n", 5, {{0, 0, 0}}, {0}},
      // Corners without a texture index, or beyond any file of this size,
      // are skipped; a fourth corner is dropped.
      {kVt4 + "f 1//1 2/0 3/2 4/99999999999\n", 4, {{1, 0, 0}}, {-1, 2}},
      {kVt4 + "f 1/1 2/2 3/3 4/4\n", 4, {{0, 1, 2}}, {0, 1, 2}},
  };
  for (const Case& c : cases) {
    TestMesh mesh;
    ASSERT_EQ(Load(mesh, c.text), 0) << c.text;
    EXPECT_EQ(mesh.TexcoordCount(), c.texcoords) << c.text;
    EXPECT_EQ(mesh.StandardFaces(), c.faces) << c.text;
    EXPECT_EQ(mesh.Map(), c.map) << c.text;
  }
  TestMesh one;
  ASSERT_EQ(Load(one, "vt 0.25 0.75\n"), 0);
  EXPECT_EQ(one.Texcoords()[0][0], 0.25f);
  EXPECT_EQ(one.Texcoords()[0][1], 0.75f);
  ASSERT_EQ(Load(one, "vt 0.5 x\n"), 0);  // a piece that is no number reads 0
  EXPECT_EQ(one.Texcoords()[0][1], 0.f);
}

// Each part of a corner is checked against its range before anything is
// subtracted from it: 0, -1, the int32 limits and one past them (with four
// "vt" lines, texture index 5 is one past the count and refuses the file).
TEST(StandardObj, ExtremeIndices) {
  struct Case {
    std::string corner;
    int result;
    std::vector<dovoradad::MeshTriangle> faces;
    std::vector<int32_t> map;
  };
  const std::vector<dovoradad::MeshTriangle> skipped = {{1, 2, 0}};
  const std::vector<int32_t> unset = {-1, 1, 2};
  const Case cases[] = {
      {"0/1", 0, skipped, unset},
      {"-1/1", 0, skipped, unset},
      {"-2147483648/1", 0, skipped, unset},
      {"2147483648/1", 0, skipped, unset},
      {"4294967297/1", 0, skipped, unset},
      {"99999999999999999999/1", 0, skipped, unset},
      {"2147483647/1", 0, {{0, 1, 2}}, {2147483646, 1, 2}},
      {"1/0", 0, skipped, {-1, 1, 2}},
      // Relative: -1 is the fourth "vt" line, -4 the first, -5 none.
      {"1/-1", 0, {{3, 1, 2}}, {-1, 1, 2, 0}},
      {"1/-4", 0, {{0, 1, 2}}, {0, 1, 2}},
      {"1/-5", 0, skipped, unset},
      {"1/-2147483648", 0, skipped, unset},
      {"1/2147483647", 0, skipped, unset},
      {"1/4294967297", 0, skipped, unset},
      {"1/4", 0, {{3, 1, 2}}, {-1, 1, 2, 0}},
      {"1/5", -1, {}, {}},
  };
  for (const Case& c : cases) {
    TestMesh mesh;
    // A later corner naming the same texture index never decides it.
    const std::string text = kVt4 + "f " + c.corner + " 2/2 3/3\nf 9/2 9/3\n";
    std::string log;
    int result = 0;
    log = CapturedLog([&] { result = Load(mesh, text); });
    EXPECT_EQ(result, c.result) << c.corner;
    if (c.result != 0) {
      EXPECT_NE(log.find("texture coordinate 5 of 4"), std::string::npos) << log;
      continue;
    }
    std::vector<dovoradad::MeshTriangle> faces = c.faces;
    faces.push_back({1, 2, 0});
    EXPECT_EQ(mesh.StandardFaces(), faces) << c.corner;
    EXPECT_EQ(mesh.Map(), c.map) << c.corner;
  }
  // Region counts the same way: past int32 or below 0 makes no regions.
  const std::pair<std::string, std::vector<int32_t>> regions[] = {
      {"[0, 3]", {0, 3}},
      {"[2147483647]", {2147483647}},
      {"[2147483648]", {5}},
      {"[99999999999]", {5}},
      {"[-1]", {5}},
      {"[-2147483648, 1]", {5}},
      {"[1, 99999999999999999999]", {5}},  // read as the int64 limit, refused before it is added
  };
  for (const auto& r : regions) {
    TestMesh mesh;
    ASSERT_EQ(Load(mesh, "#head_regions [5]\n#head_regions " + r.first + "\n"), 0);
    EXPECT_EQ(mesh.RegionEnds(), r.second) << r.first;
  }
}

TEST(StandardObj, HeadRegionsAndRefusals) {
  struct Case {
    std::string line;
    std::vector<int32_t> ends;
  };
  const Case cases[] = {
      {"#head_regions [10, 20,30]", {10, 30, 60}},
      {"#head_regions 10, 20", {5}},           // no brackets: kept from before
      {"# head_regions [1, 2]", {5}},          // an ordinary comment
      {"#head_regions [4, -1, 2]", {5}},       // a negative count
      {"#head_regions [2000000000, 2000000000]", {5}},  // past int32
      {"#head_regions [x, 3]", {0, 3}},
  };
  for (const Case& c : cases) {
    TestMesh mesh;
    ASSERT_EQ(Load(mesh, "#head_regions [5]\n"), 0);
    ASSERT_EQ(Load(mesh, kVt4 + c.line + "\n"), 0);
    EXPECT_EQ(mesh.RegionEnds(), c.ends) << c.line;
  }

  TestMesh mesh;
  ASSERT_EQ(Load(mesh, kVt4 + "f 1/1 2/2 3/3\n#head_regions [1]\n"), 0);
  std::string log = CapturedLog([&] { EXPECT_EQ(Load(mesh, kVt4 + "f 1/1 2/2 3/5\n"), -1); });
  EXPECT_EQ(log, ErrorLine("standard obj: a face names texture coordinate 5 of 4\n"));
  EXPECT_EQ(mesh.StandardFaces().size(), 1u);  // the old mesh stays
  EXPECT_EQ(mesh.TexcoordCount(), 4u);
  EXPECT_EQ(mesh.loadStandardObj(nullptr, 4), -1);
  EXPECT_EQ(mesh.loadStandardObj("vt 0 0", 0), -1);
  EXPECT_EQ(mesh.loadStandardObj("vt 0 0", -3), -1);
  ASSERT_EQ(Load(mesh, "nothing here\n"), 0);  // nothing recognised: empty lists
  EXPECT_EQ(mesh.TexcoordCount(), 0u);
  EXPECT_EQ(mesh.RegionEnds(), (std::vector<int32_t>{1}));
}

// A face line is read up to its third corner: a line of 100,000 corners
// was split whole, a string for each, taking some 16 times the file's size
// (a file near the 2 GiB limit asked for tens of GiB); a regions line of
// 100,000 counts likewise. What the load asks for stays within a few times
// the file: the line it holds and the mesh.
TEST(StandardObj, LongLinesCostTheirLength) {
  std::string text = kVt4 + "f";
  for (int i = 0; i < 100000; ++i) text += " 1/1";
  text += "\nvt" + std::string(100000, ' ') + "0.5 0.5\n#head_regions [";
  for (int i = 0; i < 100000; ++i) text += "0,";
  text += "1]\n";
  TestMesh mesh;
  long bytes = 0;
  {
    dztest::AllocationCount count;
    ASSERT_EQ(Load(mesh, text), 0);
    bytes = count.bytes();
  }
  EXPECT_EQ(mesh.StandardFaces(), (std::vector<dovoradad::MeshTriangle>{{0, 0, 0}}));
  EXPECT_EQ(mesh.TexcoordCount(), 5u);
  ASSERT_EQ(mesh.RegionEnds().size(), 100001u);
  EXPECT_EQ(mesh.RegionEnds().back(), 1);
  EXPECT_LT(bytes, 4 * static_cast<long>(text.size()));
}

TEST(StandardObj, Files) {
  TestMesh mesh;
  EXPECT_EQ(mesh.loadStandardObjFile(nullptr), -1);
  const std::string missing = ::testing::TempDir() + "/no_such_mesh.obj";
  std::string log = CapturedLog([&] { EXPECT_EQ(mesh.loadStandardObjFile(missing.c_str()), -7); });
  EXPECT_EQ(log, ErrorLine("fail to read file " + missing + " because No such file or directory\n"));
  const std::string empty = ::testing::TempDir() + "/empty_mesh.obj";
  std::ofstream(empty).close();
  EXPECT_EQ(mesh.loadStandardObjFile(empty.c_str()), -7);
  const std::string good = ::testing::TempDir() + "/mesh_file.obj";
  std::ofstream(good) << kVt4 << "f 1/1 2/2 3/3\n#head_regions [1]\n";
  EXPECT_EQ(mesh.loadStandardObjFile(good.c_str()), 0);
  EXPECT_EQ(mesh.StandardFaces().size(), 1u);
  // A folder opens but is no file (and has no size to read): the code of a
  // path that is not a file.
  log = CapturedLog([&] { EXPECT_EQ(mesh.loadStandardObjFile(::testing::TempDir().c_str()), -8); });
  EXPECT_NE(log.find("it is not a regular file"), std::string::npos) << log;
  std::remove(empty.c_str());
  std::remove(good.c_str());
}

#ifdef DZ_HAVE_TINYOBJLOADER
// What tinyobjloader reads from the same text: texture coordinates, the
// faces' texture indices and the first vertex each texture index meets.
void ExpectAgreesWithTinyobjloader(const TestMesh& mesh, const std::string& obj) {
  tinyobj::attrib_t attrib;
  std::vector<tinyobj::shape_t> shapes;
  std::vector<tinyobj::material_t> materials;
  std::string warn, err;
  std::istringstream in(obj);
  ASSERT_TRUE(tinyobj::LoadObj(&attrib, &shapes, &materials, &warn, &err, &in)) << err;
  ASSERT_EQ(mesh.TexcoordCount() * 2, attrib.texcoords.size());
  for (size_t i = 0; i < mesh.TexcoordCount(); ++i) {
    EXPECT_FLOAT_EQ(mesh.Texcoords()[i][0], attrib.texcoords[2 * i]);
    EXPECT_FLOAT_EQ(mesh.Texcoords()[i][1], attrib.texcoords[2 * i + 1]);
  }
  std::vector<tinyobj::index_t> corners;
  for (const auto& s : shapes) corners.insert(corners.end(), s.mesh.indices.begin(), s.mesh.indices.end());
  ASSERT_EQ(corners.size(), 3 * mesh.StandardFaces().size());
  std::vector<int32_t> map;
  for (size_t i = 0; i < corners.size(); ++i) {
    const int t = corners[i].texcoord_index;
    EXPECT_EQ(mesh.StandardFaces()[i / 3][i % 3], t) << "corner " << i;
    if (map.size() <= static_cast<size_t>(t)) map.resize(static_cast<size_t>(t) + 1, -1);
    if (map[static_cast<size_t>(t)] == -1) map[static_cast<size_t>(t)] = corners[i].vertex_index;
  }
  EXPECT_EQ(mesh.Map(), map);
}

// Random files of v, vt, vn and f lines (v/t and v/t/n corners) read by
// both readers.
TEST(StandardObj, GeneratedFilesAgreeWithTinyobjloader) {
  std::mt19937 rng(17);
  for (int round = 0; round < 20; ++round) {
    const int nv = 5 + static_cast<int>(rng() % 50), nt = 3 + static_cast<int>(rng() % 60);
    const int nf = static_cast<int>(rng() % 80);
    std::ostringstream text;
    for (int i = 0; i < nv; ++i) text << "v " << i << " " << i * 0.5 << " 1\n";
    for (int i = 0; i < nt; ++i) text << "vt " << (rng() % 1000) / 1000.0 << " " << (rng() % 1000) / 1000.0 << "\n";
    text << "vn 0 0 1\n";
    for (int f = 0; f < nf; ++f) {
      text << "f";
      for (int k = 0; k < 3; ++k) {
        text << " " << 1 + rng() % nv << "/" << 1 + rng() % nt;
        if (round % 2) text << "/1";
      }
      text << (round % 3 == 0 ? "\r\n" : "\n");
    }
    const std::string obj = text.str();
    TestMesh mesh;
    ASSERT_EQ(Load(mesh, obj), 0);
    ExpectAgreesWithTinyobjloader(mesh, obj);
  }
}

// One small mesh as different exporters write it: the separators, line
// ends, extra lines and number forms of the OBJ format change nothing of
// what is read. A UTF-8 byte order mark is no content either: that text is
// compared with the same text without it.
TEST(StandardObj, ExporterFormsAgreeWithTinyobjloader) {
  const std::string vs = "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\nv 2 2 0\n";
  const std::string vts = "vt 0.125 0.25\nvt 0.5 0.75\nvt 0.875 0.0625\nvt 0.375 1\nvt 0.625 0.5\n";
  const std::string faces = "f 1/2 2/3 3/1\nf 2/3 4/4 3/1\nf 5/5 4/4 2/3\n";
  const std::string relative = "f -5/-4 -4/-3 -3/-5\nf -4/-3 -2/-2 -3/-5\nf -1/-1 -2/-2 -4/-3\n";
  const std::string plain = vs + vts + "vn 0 0 1\n" + faces;
  struct Case {
    const char* form;
    std::string text;
    std::string bom;  // prepended to what this reader gets
  };
  std::string crlf;
  for (char c : plain) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  std::string tabs = plain, runs;
  std::replace(tabs.begin(), tabs.end(), ' ', '\t');
  for (char c : plain) runs += c == ' ' ? std::string("  \t ") : c == '\n' ? std::string(" \n  ") : std::string(1, c);
  const std::string long_comment = "# " + std::string(100000, 'x') + "\n";
  const Case cases[] = {
      {"CRLF, last line without its end", crlf.substr(0, crlf.size() - 2), ""},
      {"tabs", tabs, ""},
      {"runs of blanks, leading and trailing blanks", runs, ""},
      {"comments, blank lines, groups, materials",
       "# exported\nmtllib face.mtl\no face\n\nv 0 0 0\nv 1 0 0\n# mid\nv 0 1 0\nv 1 1 0\nv 2 2 0\n"
       "vt 0.125 0.25\nvt 0.5 0.75\nvt 0.875 0.0625\n\nvt 0.375 1\nvt 0.625 0.5\n"
       "vn 0 0 1\ng skin\nusemtl skin\ns 1\nf 1/2 2/3 3/1\n\n# between\ns off\n"
       "f 2/3 4/4 3/1\nf 5/5 4/4 2/3\n" + long_comment,
       ""},
      {"w and vertex colours, a third texture coordinate, signs and exponents",
       "v 0 0 0 1\nv 1 0 0 0.5 0.2 0.3\nv 0 1 0 1 0 0\nv 1 1 0\nv 2 2 0\n"
       "vt 1.25e-1 +0.25\nvt +5E-1 7.5e-1 0\nvt 0.875 6.25e-2\nvt 3.75e-1 1e0\nvt 0.625 +.5\n"
       "vn 0 0 1\nf 1/2 2/3 3/1\nf 2/3 4/4 3/1\nf 5/5 4/4 2/3\n",
       ""},
      {"v/vt/vn corners",
       plain.substr(0, plain.find("f ")) + "f 1/2/1 2/3/1 3/1/1\nf 2/3/1 4/4/1 3/1/1\nf 5/5/1 4/4/1 2/3/1\n", ""},
      {"relative indices", vs + vts + relative, ""},
      {"relative indices between the lines they name",
       "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0.125 0.25\nvt 0.5 0.75\nvt 0.875 0.0625\nf -3/-2 -2/-1 -1/-3\n"
       "v 1 1 0\nv 2 2 0\nvt 0.375 1\nvt 0.625 0.5\nf -4/-4 -2/-2 -5/-5\nf -1/-1 -2/-2 -4/-4\n",
       ""},
      {"byte order mark before a texture coordinate", vts + vs + faces, "\xEF\xBB\xBF"},
      {"byte order mark before a vertex", vs + vts + relative, "\xEF\xBB\xBF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.form);
    TestMesh mesh;
    ASSERT_EQ(Load(mesh, c.bom + c.text), 0);
    EXPECT_EQ(mesh.TexcoordCount(), 5u);
    EXPECT_EQ(mesh.StandardFaces().size(), 3u);
    ExpectAgreesWithTinyobjloader(mesh, c.text);
  }
}
#endif

}  // namespace
