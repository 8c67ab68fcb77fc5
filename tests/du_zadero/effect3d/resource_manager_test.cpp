// The 3D resource manager on packages in memory: metascene and legacy
// layouts, synchronous and asynchronous gathering, release, and texture
// sequences on scripted times.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "effect3d/gx3d_resource_manager.h"
#include "effect3d/model_side_files.h"
#include "effect3d_test_kit.h"
#include "../human_action/log_capture.h"

namespace {

using dovoradad::ar::effect::GX3DResourceManager;
using dovoradad::ar::effect::SequenceFrame;
using dovoradad::ar::effect::TextureSequenceNode;
using e3d_test::CountLines;
using e3d_test::Env;
using e3d_test::HasLine;


// Polls until ready (the store's decode threads fill its caches meanwhile);
// the bound (a minute) only stops a hang.
bool PollUntilReady(GX3DResourceManager& manager) {
  for (int i = 0; i < 30000; ++i) {
    if (manager.pollAsyncLoad()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

std::string Bytes(const unsigned char* data, uint64_t size) {
  return data ? std::string(reinterpret_cast<const char*>(data), static_cast<size_t>(size))
              : std::string();
}

// The bear package: a metascene folder "3d" with a texture, a mesh, a
// sequence folder, and a legacy model beside it.
dz_test::Members BearMembers(const std::string& document = "bear/3d/bear.metascene") {
  return {{document, "{\"scene\":1}"},
          {"bear/3d/tex/001.png", dz_test::PatternPng(4, 3)},
          {"bear/3d/mesh/a.bin", "MESHBYTES"},
          {"bear/3d/xulie/001.png", dz_test::SolidPng(2, 2)},
          {"bear/model/bear.fbx", "FBXBYTES"},
          {"bear/model/bear.smat2", "MATERIAL"},
          {"bear/model/bear.obj", "OBJ"},
          {"bear/model/b.GLB", "model/b.GLB"},
          {"bear/model/b.gltf", "model/b.gltf"},
          {"bear/tex/a.png", dz_test::SolidPng(2, 2)},
          {"bear/texx/b.PNG", dz_test::SolidPng(3, 3)},
          {"bear/tex/notes.txt", "text"}};
}

TEST(ResourceManager, MetasceneFolderIsGatheredBySortRules) {
  Env env;
  env.Load("bear", BearMembers());
  GX3DResourceManager manager(env.zip.get(), "bear", true);
  EXPECT_EQ(manager.loadMetaScene("3d"), 0);
  const auto& pak = manager.memoryPak();
  EXPECT_EQ(Bytes(pak.scene_data, pak.scene_size), "{\"scene\":1}");
  ASSERT_EQ(pak.images.size(), 1u);
  const auto image = pak.images.find("bear/3d/tex/001.png");
  ASSERT_NE(image, pak.images.end());
  EXPECT_EQ(image->second.width, 4);
  EXPECT_EQ(image->second.height, 3);
  EXPECT_EQ(image->second.size, 4u * 3u * 4u);
  EXPECT_EQ(image->second.reserved, -1);
  ASSERT_EQ(pak.files.count("mesh/a.bin"), 1u);
  EXPECT_EQ(Bytes(pak.files.at("mesh/a.bin").data, pak.files.at("mesh/a.bin").size), "MESHBYTES");
  // Sequence frames are left to the texture sequences.
  EXPECT_EQ(pak.images.count("bear/3d/xulie/001.png"), 0u);
  EXPECT_TRUE(manager.pollAsyncLoad());
  EXPECT_EQ(manager.getFile("3d/mesh/a.bin")->size, 9u);
  EXPECT_NE(manager.getImage("3d/tex/001.png"), nullptr);
}

TEST(ResourceManager, MetasceneDocumentName) {
  struct Case {
    const char* document;
    int result;
  } cases[] = {{"bear/3d/scene.metascene", -1}, {"bear/3d/BEAR.METASCENE", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.document);
    Env env;
    env.Load("bear", BearMembers(c.document));
    GX3DResourceManager manager(env.zip.get(), "bear", true);
    dztest::LogCapture log(3);
    EXPECT_EQ(manager.loadMetaScene("3d"), c.result);
    // The files are fetched in either case.
    EXPECT_EQ(manager.memoryPak().files.count("mesh/a.bin"), 1u);
    EXPECT_EQ(HasLine(log.Lines(), "expected metascene file not found in package: bear.metascene"),
              c.result != 0);
  }
  Env env;
  env.Load("bear", BearMembers());
  GX3DResourceManager manager(env.zip.get(), "bear", true);
  EXPECT_EQ(manager.loadMetaScene(""), -7);
  EXPECT_EQ(manager.loadMetaScene("missing"), -1);
}

TEST(ResourceManager, LegacyModelSortsModelMaterialAndTextures) {
  Env env;
  env.Load("bear", BearMembers());
  GX3DResourceManager manager(env.zip.get(), "bear", true);
  dztest::LogCapture log(3);
  EXPECT_EQ(manager.loadLegacyModel("model/bear.fbx", "tex", "model/bear.smat2"), 0);
  const auto& pak = manager.memoryPak();
  EXPECT_EQ(Bytes(pak.scene_data, pak.scene_size), "FBXBYTES");
  EXPECT_EQ(Bytes(pak.material_data, pak.material_size), "MATERIAL");
  // No trailing "/": the sibling folder "texx" matches the prefix too;
  // only image files are fetched.
  EXPECT_EQ(pak.images.count("bear/tex/a.png"), 1u);
  EXPECT_EQ(pak.images.count("bear/texx/b.PNG"), 1u);
  EXPECT_EQ(pak.images.size(), 2u);
  EXPECT_TRUE(pak.files.empty());

  // Every format the scene import reads is a model; other files are not.
  manager.fetchInPackage("model/bear.obj");
  EXPECT_EQ(Bytes(pak.scene_data, pak.scene_size), "OBJ");
  for (const char* model : {"model/b.GLB", "model/b.gltf"}) {
    manager.fetchInPackage(model);
    EXPECT_EQ(Bytes(pak.scene_data, pak.scene_size), model);
  }
  // Any other file is there for the model to name, under its package name.
  manager.fetchInPackage("tex/notes.txt");
  ASSERT_EQ(pak.files.count("tex/notes.txt"), 1u);
  EXPECT_EQ(Bytes(pak.files.at("tex/notes.txt").data, pak.files.at("tex/notes.txt").size), "text");
  EXPECT_EQ(manager.loadLegacyModel("", "", ""), -1);
  EXPECT_TRUE(HasLine(log.Lines(), "3D sticker fbx file path is [empty]"));
  EXPECT_EQ(manager.loadAssetFile("missing.bs"), -7);
  EXPECT_EQ(manager.loadAssetFile("model/bear.obj"), 0);
  EXPECT_EQ(manager.getAsset("model/bear.obj").size, 3u);
}

// What a model names beside itself, by format; embedded data, URLs and
// absolute paths are not files of the package.
TEST(ResourceManager, SideFilesAModelNames) {
  const std::string json =
      R"({"buffers": [{"uri": "data:application/octet-stream;base64,AAAA"}, {"uri": "./a.bin"},
                      {"uri": "sub\\b.bin"}, {"uri": "a.bin"}, {"uri": 7}, {}, {"uri": "././c.bin"}],
          "images": [{"uri": "http://x/y.png"}, {"uri": "/abs.png"}, {"uri": "t.png"}]})";
  std::string glb = "glTF";
  const uint32_t header[4] = {2, uint32_t(20 + json.size()), uint32_t(json.size()), 0x4E4F534A};
  glb.append(reinterpret_cast<const char*>(header), sizeof(header));
  glb += json;
  std::string cut = glb;
  cut[15] = char(0x7f);  // a JSON chunk longer than the file
  std::string over = glb;
  over[12] = char(json.size() + 10);  // ten bytes longer than the file
  over[13] = char((json.size() + 10) >> 8);
  const struct {
    const char* path;
    std::string bytes;
    std::vector<std::string> names;
  } cases[] = {
      {"m/a.gltf", json, {"a.bin", "sub/b.bin", "c.bin", "t.png"}},
      {"m/a.GLB", glb, {"a.bin", "sub/b.bin", "c.bin", "t.png"}},
      {"m/a.glb", cut, {}},
      {"m/a.glb", over, {}},
      {"m/a.glb", glb.substr(0, 16), {}},  // shorter than a header and chunk header
      {"m/a.gltf", "{\"buffers\": [", {}},
      {"m/a.obj", " mtllib  my lib.mtl\r\nv 0 0 0\nmtllibx.mtl\nmtllib\n#mtllib c.mtl\nmtllib d.mtl\nmtllib e\n\tmtllib\tf.mtl", {"my lib.mtl", "d.mtl", "e", "f.mtl"}},
      {"m/a.fbx", json, {}},
      // A byte order mark before the first line.
      {"m/a.obj", "\xEF\xBB\xBFmtllib a.mtl\r\nv 0 0 0\n", {"a.mtl"}},
      {"m/a.gltf", "\xEF\xBB\xBF" + json, {"a.bin", "sub/b.bin", "c.bin", "t.png"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(dovoradad::ar::effect::ModelSideFiles(
                  c.path, reinterpret_cast<const unsigned char*>(c.bytes.data()), c.bytes.size()),
              c.names);
  }
}

// Synchronous and asynchronous gathering give equal in-memory packages.
TEST(ResourceManager, SyncAndAsyncGiveEqualPackages) {
  for (const bool metascene : {true, false}) {
    SCOPED_TRACE(metascene ? "metascene" : "legacy");
    Env env;
    env.Load("bear", BearMembers());
    GX3DResourceManager sync(env.zip.get(), "bear", true);
    GX3DResourceManager async(env.zip.get(), "bear", false);
    for (GX3DResourceManager* m : {&sync, &async}) {
      if (metascene)
        m->loadMetaScene("3d");
      else
        m->loadLegacyModel("model/bear.fbx", "tex", "model/bear.smat2");
    }
    EXPECT_TRUE(sync.isReady() || sync.pollAsyncLoad());
    EXPECT_FALSE(async.pendingPaths().empty());
    ASSERT_TRUE(PollUntilReady(async));
    EXPECT_TRUE(async.isReady());
    const auto& a = sync.memoryPak();
    const auto& b = async.memoryPak();
    EXPECT_EQ(Bytes(a.scene_data, a.scene_size), Bytes(b.scene_data, b.scene_size));
    EXPECT_EQ(Bytes(a.material_data, a.material_size), Bytes(b.material_data, b.material_size));
    ASSERT_EQ(a.images.size(), b.images.size());
    for (const auto& entry : a.images) {
      const auto other = b.images.find(entry.first);
      ASSERT_NE(other, b.images.end()) << entry.first;
      EXPECT_EQ(entry.second.width, other->second.width);
      EXPECT_EQ(entry.second.height, other->second.height);
      EXPECT_EQ(Bytes(entry.second.pixels, entry.second.size),
                Bytes(other->second.pixels, other->second.size));
    }
    ASSERT_EQ(a.files.size(), b.files.size());
    for (const auto& entry : a.files)
      EXPECT_EQ(Bytes(entry.second.data, entry.second.size),
                Bytes(b.files.at(entry.first).data, b.files.at(entry.first).size));
  }
}

TEST(ResourceManager, AsyncWithNothingRequestedIsReadyAtOnce) {
  Env env;
  GX3DResourceManager manager(env.zip.get(), "bear", false);
  EXPECT_FALSE(manager.isReady());
  EXPECT_TRUE(manager.pollAsyncLoad());
  EXPECT_TRUE(manager.isReady());
}

// A damaged image, a ".raw" image and an entry of a package that is not
// loaded fail in the store: the poll drops them (logged) instead of waiting
// for ever.
TEST(ResourceManager, AsyncFailuresAreDroppedNotPendingForEver) {
  Env env;
  dz_test::Members members = BearMembers();
  members.push_back({"bear/3d/tex/bad.png", "\x89PNG broken"});
  members.push_back({"bear/3d/tex/frame.raw", "RAWRAWRAW"});
  env.Load("bear", members);
  GX3DResourceManager manager(env.zip.get(), "bear", false);
  dztest::LogCapture log(3);
  EXPECT_EQ(manager.loadMetaScene("3d"), 0);
  manager.fetch("ghost/x.bin");
  ASSERT_TRUE(PollUntilReady(manager));
  EXPECT_TRUE(manager.pendingPaths().empty());
  const auto lines = log.Lines();
  EXPECT_TRUE(HasLine(lines, "async get file failed: bear/3d/tex/bad.png"));
  EXPECT_TRUE(HasLine(lines, "async get file failed: bear/3d/tex/frame.raw"));
  EXPECT_TRUE(HasLine(lines, "async get file failed: ghost/x.bin"));
  const auto& pak = manager.memoryPak();
  EXPECT_EQ(pak.images.count("bear/3d/tex/bad.png"), 0u);
  EXPECT_EQ(pak.images.count("bear/3d/tex/001.png"), 1u);
  EXPECT_EQ(pak.files.count("tex/bad.png"), 0u);
  EXPECT_NE(pak.scene_data, nullptr);
}

TEST(ResourceManager, SyncFailuresAreLoggedAndAbsent) {
  Env env;
  dz_test::Members members = BearMembers();
  members.push_back({"bear/3d/tex/bad.png", "\x89PNG broken"});
  env.Load("bear", members);
  GX3DResourceManager manager(env.zip.get(), "bear", true);
  dztest::LogCapture log(3);
  manager.fetch("bear/3d/tex/bad.png");
  manager.fetch("bear/3d/none.bin");
  EXPECT_TRUE(HasLine(log.Lines(), "sync get image failed: bear/3d/tex/bad.png"));
  EXPECT_TRUE(HasLine(log.Lines(), "sync get file failed: bear/3d/none.bin"));
  EXPECT_TRUE(manager.memoryPak().images.empty());
  EXPECT_TRUE(manager.memoryPak().files.empty());
}

TEST(ResourceManager, ReleaseAgainstTheStoreCaches) {
  for (const bool inStore : {true, false}) {
    SCOPED_TRACE(inStore);
    Env env;
    env.Load("bear", BearMembers());
    GX3DResourceManager manager(env.zip.get(), "bear", true);
    ASSERT_EQ(manager.loadMetaScene("3d"), 0);
    dovoradad::ar::GXImagePtr held = manager.getImage("3d/tex/001.png");
    ASSERT_NE(held, nullptr);
    ASSERT_TRUE(manager.pollAsyncLoad());
    ASSERT_TRUE(manager.isReady());
    manager.release(inStore);
    const auto& pak = manager.memoryPak();
    EXPECT_EQ(pak.scene_data, nullptr);
    EXPECT_EQ(pak.scene_size, 0u);
    EXPECT_TRUE(pak.images.empty());
    EXPECT_TRUE(pak.files.empty());
    EXPECT_EQ(manager.getImage("3d/tex/001.png"), nullptr);
    EXPECT_FALSE(manager.isReady());
    EXPECT_EQ(manager.sceneFolder(), "bear/3d/");
    dovoradad::ar::GXImagePtr cached;
    EXPECT_EQ(env.zip->WaitForImage("bear/3d/tex/001.png", cached, 0, -1.0f), !inStore);
    // What was handed out stays valid.
    EXPECT_NE(held->data, nullptr);
  }
  // A manager that goes leaves the store's pictures to the store's other users.
  Env env;
  env.Load("bear", BearMembers());
  {
    GX3DResourceManager manager(env.zip.get(), "bear", true);
    ASSERT_EQ(manager.loadMetaScene("3d"), 0);
    ASSERT_NE(manager.getImage("3d/tex/001.png"), nullptr);
  }
  dovoradad::ar::GXImagePtr cached;
  EXPECT_TRUE(env.zip->WaitForImage("bear/3d/tex/001.png", cached, 0, -1.0f));
}

// A model read again after a release brings its side files again.
TEST(ResourceManager, ModelReadAgainAfterAReleaseBringsItsSideFiles) {
  Env env;
  env.Load("bear", {{"bear/m/a.gltf", R"({"buffers": [{"uri": "a.bin"}]})"}, {"bear/m/a.bin", "BIN"}});
  GX3DResourceManager manager(env.zip.get(), "bear", true);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    manager.fetchInPackage("m/a.gltf");
    const auto& pak = manager.memoryPak();
    EXPECT_NE(pak.scene_data, nullptr);
    ASSERT_EQ(pak.files.count("m/a.bin"), 1u);
    EXPECT_EQ(Bytes(pak.files.at("m/a.bin").data, pak.files.at("m/a.bin").size), "BIN");
    manager.release(false);
  }
}

// ---- texture sequences ----

struct UploadLog {
  static std::vector<std::string> nodes;
  static int code;
  static int Upload(void*, void*, const char* node, const gx_memory_image_t* image) {
    nodes.push_back(std::string(node) + ":" + std::to_string(image->width));
    return code;
  }
};
std::vector<std::string> UploadLog::nodes;
int UploadLog::code = 0;

class SequenceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Frames of widths 1, 2, 3 tell the indexes apart.
    env_.Load("bear", {{"bear/seq/f_001.png", dz_test::SolidPng(1, 1)},
                       {"bear/seq/f_002.png", dz_test::SolidPng(2, 1)},
                       {"bear/seq/f_003.png", dz_test::SolidPng(3, 1)}});
    dovoradad::ar::GXImagePtr image;
    for (const char* path : {"bear/seq/f_001.png", "bear/seq/f_002.png", "bear/seq/f_003.png"})
      ASSERT_TRUE(env_.zip->ParseImage(path, image, -1.0f));
  }
  // The width of the frame delivered at t, or 0.
  int Next(TextureSequenceNode& node, double t) {
    SequenceFrame frame;
    return node.nextFrame(1, frame, t) ? frame.width : 0;
  }
  Env env_;
};

TEST_F(SequenceTest, TimingWithAndWithoutDiscard) {
  TextureSequenceNode discard("node", "bear/seq", env_.zip.get());
  discard.setPlayback(true, 25);
  ASSERT_EQ(discard.imageCount(), 3);
  EXPECT_FLOAT_EQ(discard.frameInterval(), 40.0f);
  EXPECT_EQ(Next(discard, 1000.0), 1);
  EXPECT_EQ(Next(discard, 1020.0), 0);  // still index 0: nothing to upload
  EXPECT_EQ(Next(discard, 1085.0), 3);  // index 2, index 1 skipped

  TextureSequenceNode ordered("node", "bear/seq", env_.zip.get());
  ordered.setPlayback(false, 25);
  EXPECT_EQ(Next(ordered, 1000.0), 1);
  EXPECT_EQ(Next(ordered, 1085.0), 2);
  EXPECT_EQ(Next(ordered, 1090.0), 3);
}

// Times far from the start, and before it, give indexes inside the
// sequence.
TEST_F(SequenceTest, LargeAndEarlyTimes) {
  TextureSequenceNode node("node", "bear/seq", env_.zip.get());
  node.setPlayback(true, 25);
  EXPECT_EQ(Next(node, 1000.0), 1);
  EXPECT_EQ(Next(node, 500.0), 0);  // before the start: the start's frame again
  EXPECT_EQ(node.currentFrame(), 0);
  // 40 * (3 * 10^9 + 1) ms after the start: index 1.
  EXPECT_EQ(Next(node, 1000.0 + 40.0 * 3000000001.0), 2);
  EXPECT_EQ(dovoradad::ar::effect::SequenceIndexAt(1e300, 40.0, 3) >= 0, true);
  EXPECT_EQ(dovoradad::ar::effect::SequenceIndexAt(-5.0, 40.0, 3), 0);
}

// A clock that restarts at 0 (a camera switch): the frame shown stays and
// the sequence steps on an interval later, not from frame 0 once the clock
// has passed the old start.
TEST_F(SequenceTest, ClockRestartingAtZeroCarriesOn) {
  // Both made before either runs: a node gone gives its frames back to the store.
  TextureSequenceNode discarding("node", "bear/seq", env_.zip.get()),
      ordered("node", "bear/seq", env_.zip.get());
  for (TextureSequenceNode* each : {&discarding, &ordered}) {
    TextureSequenceNode& node = *each;
    const bool discard = each == &discarding;
    SCOPED_TRACE(discard ? "discarding" : "in order");
    node.setPlayback(discard, 25);
    EXPECT_EQ(Next(node, 1000.0), 1);
    EXPECT_EQ(Next(node, 1045.0), 2);
    EXPECT_EQ(Next(node, 0.0), 0);  // index 1 still
    EXPECT_EQ(Next(node, 40.0), 3);
    EXPECT_EQ(Next(node, 80.0), 1);
  }
}

TEST_F(SequenceTest, UploadsThroughTheEngineHook) {
  dovoradad::ar::effect::SetNodeTextureUpdate(&UploadLog::Upload);
  UploadLog::nodes.clear();
  UploadLog::code = 0;
  GX3DResourceManager manager(env_.zip.get(), "bear", true);
  dztest::LogCapture log(3);
  auto node = std::make_shared<TextureSequenceNode>("cloth", "bear/seq", env_.zip.get());
  auto empty = std::make_shared<TextureSequenceNode>("none", "bear/nothing", env_.zip.get());
  EXPECT_TRUE(HasLine(log.Lines(), "get image files in path failed: bear/nothing"));
  manager.addTextureSequence(node);
  manager.addTextureSequence(empty);
  manager.updateTextureSequences(1, nullptr, nullptr, 0.0);
  UploadLog::code = -3;
  manager.updateTextureSequences(2, nullptr, nullptr, 45.0);
  manager.updateTextureSequences(3, nullptr, nullptr, 50.0);  // same index: no upload
  EXPECT_EQ(UploadLog::nodes, (std::vector<std::string>{"cloth:1", "cloth:2"}));
  EXPECT_TRUE(HasLine(log.Lines(), "update texture to gx3d failed: -3"));
  // Without a replacement the frames go to the 3D engine's interface, which
  // refuses a missing render handle.
  dovoradad::ar::effect::SetNodeTextureUpdate(nullptr);
  manager.updateTextureSequences(4, nullptr, nullptr, 90.0);
  EXPECT_TRUE(HasLine(log.Lines(), "update texture to gx3d failed: -4"));
}

}  // namespace
