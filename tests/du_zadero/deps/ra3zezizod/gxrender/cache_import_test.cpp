// Model imports through the resource cache, at once and on the loader
// threads, and its scene-document entries (no GL).
#include <assimp/scene.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "gxrender/cache_resource_manager.h"
#include "gxrender/material_defs.h"
#include "gxrender_test_kit.h"

namespace gxrender {
namespace {

// Drives imports through CCacheResourceManager with a small OBJ file and an in-memory glTF
// triangle, and judges the cache by which scene each import callback gets, on which thread and how
// often. With async_loading off the callback has run when the load call returns; with it on a load
// may return null and finish later, so those tests wait with a time limit before they assert.
// Calls collects callbacks under its mutex, and WaitUntil polls state that has no condition
// variable. The document and model tests swap in their own reader and loader through setters that
// outlast a cache, so they end by setting them back to null.
const char kObj[] = "o tri\nv 0 0 0\nv 1 0 0\nv 0 1 0\nvn 0 0 1\nf 1//1 2//1 3//1\n";

// One triangle as glTF 2.0 with its buffer inline in base64.
std::string GltfTriangle() {
  // Nine floats of four bytes give the 36 in both byteLength fields, and the accessor's count, min
  // and max describe the same three points. A change to the positions has to be carried into all
  // of these by hand.
  const float positions[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  const std::string b64 = gxtest::Base64(positions, sizeof positions);
  return R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],"nodes":[{"mesh":0,"name":"tri"}],)"
         R"("meshes":[{"primitives":[{"attributes":{"POSITION":0}}]}],)"
         R"("buffers":[{"byteLength":36,"uri":"data:application/octet-stream;base64,)" +
         b64 +
         R"("}],"bufferViews":[{"buffer":0,"byteLength":36}],)"
         R"("accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3",)"
         R"("min":[0,0,0],"max":[1,1,0]}]})";
}

class Asset : public AssetStatus {};

// Callbacks may append to seen from several loader threads, so it is guarded by mutex. The
// functions Callback returns hold a plain pointer to this object, which must therefore outlive
// every load they are given to.
struct Calls {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::pair<void*, std::thread::id>> seen;
  // False makes the callback refuse a scene that was imported correctly, which lets a test tell a
  // refused import from a broken file.
  bool answer = true;

  // A null scene is recorded like any other, but the result is then false whatever answer says.
  ImportCallback Callback() {
    return [this](void* scene, AssetStatus*) {
      std::lock_guard<std::mutex> lock(mutex);
      seen.emplace_back(scene, std::this_thread::get_id());
      changed.notify_all();
      return answer && scene != nullptr;
    };
  }
  // The predicate is tested before the first sleep, so callbacks that ran earlier are not missed.
  // Returns false if fewer than n have arrived after 30 seconds.
  bool WaitFor(size_t n) {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(30), [&] { return seen.size() >= n; });
  }
  // Takes the mutex, which is not recursive, so it must not be called by code that already holds
  // it; such code reads seen directly.
  size_t size() {
    std::lock_guard<std::mutex> lock(mutex);
    return seen.size();
  }
};

// Tries up to 30000 times with a sleep of at least 1 ms between tries, so a condition that never
// comes true ends the wait after 30 seconds or more. The condition is evaluated once more for the
// result and should therefore stay true once it is reached.
bool WaitUntil(const std::function<bool()>& done) {
  for (int i = 0; i < 30000 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return done();
}

class CacheImportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = gxtest::ScratchDir();
    obj_path_ = dir_ + "/tri.obj";
    // The size minus one leaves the string's terminating zero out of the file.
    gxtest::WriteFile(obj_path_, std::vector<uint8_t>(kObj, kObj + sizeof kObj - 1));
    gltf_ = GltfTriangle();
  }
  std::string dir_, obj_path_, gltf_;
};

TEST_F(CacheImportTest, SynchronousCachedImportsOncePerPackage) {
  gxtest::ReportCapture capture;
  CCacheResourceManager cache(nullptr);
  cache.SetCurrentPak("P");
  Calls calls;
  Asset a, b;
  void* first = cache.LoadAssimpMesh(obj_path_, false, false, calls.Callback(), &a);
  ASSERT_NE(first, nullptr);
  ASSERT_EQ(calls.size(), 1u) << "callback ran before the call returned";
  EXPECT_EQ(static_cast<aiScene*>(first)->mNumMeshes, 1u);
  EXPECT_EQ(a.package, "P");
  EXPECT_EQ(a.name, obj_path_);
  EXPECT_TRUE(a.IsReady());
  // A hit returns the same scene but still runs the callback, once for each request, so the second
  // asset is served too.
  EXPECT_EQ(cache.LoadAssimpMesh(obj_path_, false, false, calls.Callback(), &b), first);
  EXPECT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls.seen[1].first, first);
  EXPECT_EQ(cache.FindScene("P", obj_path_), first);
  // Entries are kept per package: what was loaded under P is not found under the empty name, which
  // stands for no package.
  EXPECT_EQ(cache.FindScene("", obj_path_), nullptr);

  // glTF from memory, cached under its name; uncached imports belong to
  // the callback's receiver.
  void* gltf = cache.LoadAssimpMeshFromMemory(gltf_.data(), static_cast<int>(gltf_.size()), "tri.gltf", true, false,
                                              calls.Callback(), &a);
  ASSERT_NE(gltf, nullptr);
  EXPECT_EQ(static_cast<aiScene*>(gltf)->mMeshes[0]->mNumVertices, 3u);
  EXPECT_EQ(cache.FindScene("P", "tri.gltf"), gltf);
  void* loose = cache.LoadAssimpMeshFromMemoryNoCached(gltf_.data(), static_cast<int>(gltf_.size()), "x", false,
                                                       false, calls.Callback(), &a);
  ASSERT_NE(loose, nullptr);
  EXPECT_EQ(cache.FindScene("P", "x"), nullptr);
  delete static_cast<aiScene*>(loose);

  // Failures: a missing file calls nothing; bytes that are no model reach
  // the callback as null.
  const size_t before = calls.size();
  EXPECT_EQ(cache.LoadAssimpMesh(dir_ + "/none.obj", false, false, calls.Callback(), &a), nullptr);
  EXPECT_EQ(calls.size(), before);
  EXPECT_EQ(capture.Count("==== de3rido error ==== load file " + dir_ + "/none.obj failed"), 1);
  const char garbage[] = "\x01\x02 not a model";
  EXPECT_EQ(cache.LoadAssimpMeshFromMemory(garbage, sizeof garbage, "g", false, false, calls.Callback(), &a), nullptr);
  EXPECT_TRUE(capture.Contains("==== de3rido error ==== assimp parse scene failed: "));
  EXPECT_EQ(calls.seen.back().first, nullptr);
  EXPECT_EQ(cache.FindScene("P", "g"), nullptr);
  EXPECT_TRUE(cache.RemoveCachedResource(2, "never") == false);
  // Removal takes no package name, so the path is loaded again with no package set to give it an
  // entry outside P. The 2 selects scenes, as 0 selects textures in the texture tests.
  cache.ClearCurrentPak();
  cache.LoadAssimpMesh(obj_path_, false, false, calls.Callback(), &a);
  EXPECT_TRUE(cache.RemoveCachedResource(2, obj_path_));
}

TEST_F(CacheImportTest, QueuedImportsRunOnLoaderThreads) {
  gxtest::ReportCapture capture;
  CCacheResourceManager cache(nullptr);
  cache.async_loading = true;
  cache.SetCurrentPak("P");
  Calls calls;
  std::vector<std::shared_ptr<Asset>> assets;
  // The first request of each name is queued. A later one is queued too,
  // unless a loader thread registered its name meanwhile: then it is served
  // at once, with its callback on the calling thread.
  int at_once = 0;
  for (int i = 0; i < 8; ++i) {
    assets.push_back(std::make_shared<Asset>());
    // The names alternate between m0 and m1, so requests 0 and 1 are the first for their names and
    // the other six are repeats. The check for i < 2 below relies on this.
    const std::string name = "m" + std::to_string(i % 2);
    void* scene = cache.LoadAssimpMeshFromMemory(gltf_.data(), static_cast<int>(gltf_.size()), name, false,
                                                 false, calls.Callback(), assets.back().get());
    if (i < 2) {
      EXPECT_EQ(scene, nullptr) << "the first request of a name is queued";
    }
    if (scene != nullptr) {
      ++at_once;
      EXPECT_EQ(scene, cache.FindScene("P", name));
      EXPECT_TRUE(assets.back()->IsReady());
    }
  }
  ASSERT_TRUE(calls.WaitFor(8));
  // The callback is counted before it returns, and its result decides whether the asset becomes
  // ready, so eight counted callbacks do not yet mean eight ready assets.
  for (const auto& a : assets) EXPECT_TRUE(WaitUntil([&] { return a->IsReady(); }));
  std::lock_guard<std::mutex> lock(calls.mutex);
  int on_caller = 0;
  for (const auto& call : calls.seen) {
    if (call.second == std::this_thread::get_id()) ++on_caller;
    // A scene that is not m0's is compared with m1's. A second scene made for either name would
    // equal neither and fail the check.
    void* registered = cache.FindScene("P", call.first == cache.FindScene("P", "m0") ? "m0" : "m1");
    EXPECT_EQ(call.first, registered) << "every callback got the registered scene";
  }
  EXPECT_EQ(on_caller, at_once) << "queued imports call back on loader threads";
  // A missing file fails at once in this mode too.
  Asset plain;
  EXPECT_EQ(cache.LoadAssimpMesh(dir_ + "/none.obj", false, false, calls.Callback(), &plain), nullptr);
  EXPECT_TRUE(capture.Contains("load file " + dir_ + "/none.obj failed"));
  // A load that fails before it is queued leaves the asset ready, unlike one whose callback
  // refuses the scene, as the failing-callback test shows.
  EXPECT_TRUE(plain.IsReady());
}

// Requests for one name while loader threads still convert it: every
// completion gets the registered scene, never two at once (a conversion
// moves the scene's clips out, as the callback here does). Free running:
// each round asks for a new name on the caller and the four loader threads.
TEST_F(CacheImportTest, ConversionsOfOneSceneNeverOverlap) {
  constexpr int kRounds = 40, kRequests = 6;
  CCacheResourceManager cache(nullptr);
  cache.async_loading = true;
  cache.SetCurrentPak("P");
  std::mutex mutex;
  std::condition_variable changed;
  // Counts the callbacks now working on each scene. The first to enter finds 0 and raises it to 1;
  // another entering before it leaves finds 1 and is counted as an overlap.
  std::map<void*, int> inside;
  int overlaps = 0, done = 0;
  ImportCallback convert = [&](void* imported, AssetStatus*) {
    auto* scene = static_cast<aiScene*>(imported);
    // A null scene returns without raising done, so a failed import shows up as a timeout of the
    // final wait.
    if (!scene) return false;
    {
      std::lock_guard<std::mutex> lock(mutex);
      if (inside[scene]++ > 0) ++overlaps;
    }
    // The mutex is released during this stretch. Held throughout, it would itself keep the
    // callbacks apart and no overlap could be seen; the yields give other threads time to enter.
    for (int i = 0; i < 20; ++i) std::this_thread::yield();
    delete[] scene->mAnimations;
    // The scene stays registered and goes to further callbacks, so the pointer and count are
    // cleared to keep them, and the scene's destructor, from freeing the array again.
    scene->mAnimations = nullptr;
    scene->mNumAnimations = 0;
    std::lock_guard<std::mutex> lock(mutex);
    --inside[scene];
    ++done;
    changed.notify_all();
    return true;
  };
  std::vector<std::shared_ptr<Asset>> assets;
  for (int round = 0; round < kRounds; ++round) {
    const std::string name = "r" + std::to_string(round);
    for (int i = 0; i < kRequests; ++i) {
      assets.push_back(std::make_shared<Asset>());
      cache.LoadAssimpMeshFromMemory(gltf_.data(), static_cast<int>(gltf_.size()), name, false,
                                     false, convert, assets.back().get());
    }
  }
  std::unique_lock<std::mutex> lock(mutex);
  // 40 rounds of 6 requests make 240 completions, each counted whether its request imported the
  // scene or found it. The lock is still held when overlaps is read.
  ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(60),
                               [&] { return done == kRounds * kRequests; }));
  EXPECT_EQ(overlaps, 0);
}

TEST_F(CacheImportTest, FailingCallbackAndReleasedPackages) {
  gxtest::ReportCapture capture;
  CCacheResourceManager cache(nullptr);
  cache.async_loading = true;
  cache.SetCurrentPak("P");
  Calls calls;
  calls.answer = false;
  auto failing = std::make_shared<Asset>();
  cache.LoadAssimpMesh(obj_path_, false, false, calls.Callback(), failing.get());
  ASSERT_TRUE(calls.WaitFor(1));
  // The failure is reported after the callback has returned false, so having seen the callback is
  // not enough and the report is polled for.
  EXPECT_TRUE(WaitUntil([&] { return capture.Contains("AsyncLoad pak P Asset " + obj_path_ + " failed"); }));
  EXPECT_FALSE(failing->IsReady());

  // Loads queued while the workers are stopped run after ReleaseAll freed
  // their package: the scenes are freed and the assets fail.
  calls.answer = true;
  // With the workers stopped the next load has to stay in the queue, which fixes the order: queued
  // first, package freed second, task run last.
  cache.Stop();
  auto orphan = std::make_shared<Asset>();
  cache.LoadAssimpMeshFromMemory(gltf_.data(), static_cast<int>(gltf_.size()), "late", false, false,
                                 calls.Callback(), orphan.get());
  std::weak_ptr<Asset> watch = orphan;
  orphan.reset();  // the queued task co-owns the asset
  EXPECT_FALSE(watch.expired());
  cache.ReleaseAll();
  ASSERT_TRUE(calls.WaitFor(2));
  // Index 0 is the refused OBJ import, so this is the late load. Its callback gets null because
  // the package is gone and returns false although answer is true again, which leads to the
  // failure report below.
  EXPECT_EQ(calls.seen[1].first, nullptr);
  // The task held the last reference, so expiry shows that it let go of the asset after running.
  EXPECT_TRUE(WaitUntil([&] { return watch.expired(); }));
  EXPECT_TRUE(WaitUntil([&] { return capture.Contains("AsyncLoad pak P Asset late failed"); }));
}

TEST_F(CacheImportTest, ReleaseWithQueuedAndRunningLoads) {
  gxtest::ReportCapture capture;
  // The counter, the gate and calls are declared outside the cache's block because loader threads
  // use them until the cache's destructor has finished.
  std::atomic<int> entered{0};
  std::atomic<bool> open{false};
  Calls calls;
  {
    CCacheResourceManager cache(nullptr);
    cache.async_loading = true;
    cache.SetCurrentPak("P");
    auto slow = [&](void* scene, AssetStatus* status) {
      entered.fetch_add(1);
      // Holds the loader thread inside the callback until the gate opens. The limit in WaitUntil
      // keeps a gate that never opens from hanging the test.
      WaitUntil([&] { return open.load(); });
      return calls.Callback()(scene, status);
    };
    std::vector<std::shared_ptr<Asset>> assets;
    for (int i = 0; i < 12; ++i) {
      assets.push_back(std::make_shared<Asset>());
      cache.LoadAssimpMeshFromMemory(gltf_.data(), static_cast<int>(gltf_.size()), "s" + std::to_string(i), false,
                                     false, slow, assets.back().get());
    }
    // Four loader threads are each held in one callback, so the count stops at 4 and the other
    // eight of the twelve loads are still queued.
    ASSERT_TRUE(WaitUntil([&] { return entered.load() == 4; }));
    // The running loads are let go once the release has seen them: it
    // reports that before it stops the threads.
    std::thread opener([&] {
      WaitUntil([&] { return capture.Contains("is processing, need restart the threads"); });
      open.store(true);
    });
    // The release waits for the running loads on this thread, so the gate has to be opened from
    // another one.
    cache.ReleasePak("P");
    opener.join();
    EXPECT_TRUE(capture.Contains("is processing, need restart the threads"));
    EXPECT_EQ(cache.FindScene("P", "s0"), nullptr);
    EXPECT_EQ(cache.QueuedTaskCount(), 0u) << "the released package's queued loads are dropped";
    // The four running loads did call back; the eight dropped ones did not.
    EXPECT_EQ(calls.size(), 4u);

    // Loads still running when the cache goes away finish before the maps
    // are freed.
    cache.SetCurrentPak("Q");
    // The gate must be closed again before the next loads are queued, or they would run straight
    // through.
    open.store(false);
    entered.store(0);
    for (int i = 0; i < 6; ++i) {
      cache.LoadAssimpMeshFromMemory(gltf_.data(), static_cast<int>(gltf_.size()), "q" + std::to_string(i), false,
                                     false, slow, assets[i].get());
    }
    ASSERT_TRUE(WaitUntil([&] { return entered.load() >= 1; }));
    open.store(true);
  }
  // Four calls from the first batch and at least one held at the gate make five. How many of the
  // other q loads still ran depends on timing, so no exact count is asked for.
  EXPECT_GE(calls.size(), 5u);
}

// Stands in for the document reader. The cache creates it through the factory and the test never
// holds it, so lights to deliver and the read count pass through static members.
class FakeReader : public MetaSceneReader {
 public:
  static std::vector<Light> next_lights;
  static int reads;
  void SetRenderCapabilityMask(int mask) override { mask_ = mask; }
  MetaScene* ReadFromMemory(const unsigned char*, uint64_t size, const std::string&, int* error) override {
    // Counted before the failure checks, so an unchanged count means the reader was not called.
    ++reads;
    if (size == 0) {
      *error = -7;
      return nullptr;
    }
    return Make();
  }
  MetaScene* ReadFromFile(const std::string& folder, const std::string&, int* error) override {
    ++reads;
    // The cache splits the path before it calls: docs/a.metascene arrives with folder docs and is
    // accepted, elsewhere/x is refused with -7.
    if (folder != "docs") {
      *error = -7;
      return nullptr;
    }
    return Make();
  }
  const std::vector<Light>& lights() const override { return lights_; }
  static std::unique_ptr<MetaSceneReader> Create(CCacheResourceManager*) {
    return std::unique_ptr<MetaSceneReader>(new FakeReader());
  }

 private:
  MetaScene* Make() {
    // The lights are copied at the time of the read, so a test sets next_lights before it loads.
    lights_ = next_lights;
    return new MetaScene();
  }
  int mask_ = 0;
  std::vector<Light> lights_;
};
std::vector<MetaSceneReader::Light> FakeReader::next_lights;
int FakeReader::reads = 0;

TEST_F(CacheImportTest, SceneDocumentsFillTheLightTable) {
  gxtest::ReportCapture capture;
  CCacheResourceManager cache(nullptr);
  LightRecord lights[kLightTableSize];
  int directional = -1, point = -1, error = 0;
  EXPECT_EQ(cache.LoadMetaScene(nullptr, "docs/a.metascene", "a", lights, &directional, &point, &error, true), nullptr);
  EXPECT_EQ(error, -4) << "without a replacement the engine's own reader runs; the file cannot be read";
  SetMetaSceneReaderFactory(&FakeReader::Create);

  auto light = [](int type, float x) {
    MetaSceneReader::Light l;
    l.type = type;
    l.position[0] = x;
    l.range = 9.0f;
    l.intensity = 2.0f;
    return l;
  };
  // Three lights are taken, in document order: two of type 1 and one of type 2 give the counts 2
  // and 1. Slot 3 keeps type 0, so the lights at x = 4 and 5 are left out.
  FakeReader::next_lights = {light(1, 1), light(2, 2), light(1, 3), light(2, 4), light(1, 5)};
  std::unique_ptr<MetaScene> scene(
      cache.LoadMetaScene(nullptr, "docs/a.metascene", "a", lights, &directional, &point, &error, true));
  ASSERT_NE(scene, nullptr);
  EXPECT_TRUE(scene->self_update);
  EXPECT_EQ(scene->render_order, 0);
  EXPECT_EQ(directional, 2);
  EXPECT_EQ(point, 1);
  EXPECT_EQ(lights[2].position[0], 3.0f);
  EXPECT_EQ(lights[1].range, 9.0f);
  EXPECT_EQ(lights[3].type, 0);

  FakeReader::next_lights.clear();
  // A document without lights still writes the table: both counts become 0, while the slots are
  // filled with default values.
  scene.reset(cache.LoadMetaScene(nullptr, "docs/b.metascene", "b", lights, &directional, &point, &error, true));
  ASSERT_NE(scene, nullptr);
  EXPECT_EQ(directional + point, 0);
  EXPECT_EQ(lights[0].position[2], 100.0f);
  EXPECT_EQ(lights[0].diffuse[3], 1.0f);
  EXPECT_EQ(lights[0].specular[0], 0.5f);
  EXPECT_EQ(lights[1].intensity, 1.0f);

  FakeReader::next_lights = {light(2, 8)};
  // The 42 and the -3 are markers. With the last argument false the load must leave table and
  // counts alone, although this document has a light.
  lights[0].position[0] = 42.0f;
  directional = point = -3;
  scene.reset(cache.LoadMetaScene(nullptr, "docs/c.metascene", "c", lights, &directional, &point, &error, false));
  ASSERT_NE(scene, nullptr);
  EXPECT_EQ(scene->render_order, 50);
  EXPECT_FALSE(scene->self_update);
  EXPECT_EQ(lights[0].position[0], 42.0f);
  EXPECT_EQ(directional, -3);

  ModelLayout empty_pack;
  const int reads = FakeReader::reads;
  EXPECT_EQ(cache.LoadMetaScene(&empty_pack, "", "d", lights, &directional, &point, &error, true), nullptr);
  EXPECT_EQ(FakeReader::reads, reads) << "a pack without document bytes reads nothing";
  EXPECT_EQ(cache.LoadMetaScene(nullptr, "elsewhere/x", "x", lights, &directional, &point, &error, true), nullptr);
  EXPECT_EQ(error, -7);
  // The pack given to the failed load must not remain the one in use, since it is a local object
  // of this test.
  EXPECT_EQ(cache.memory_pack(), nullptr);
  SetMetaSceneReaderFactory(nullptr);
}

// RecordModel is a free function, so what it sees is handed to the test through these globals.
const ModelLayout* g_seen_layout = nullptr;
std::string g_seen_path;
ModelLayout g_pack_in_use;  // a copy of the pack in use during the load
std::shared_ptr<CAssimpMesh> RecordModel(CCacheResourceManager* cache, const ModelLayout* layout,
                                         const std::string& path) {
  g_seen_layout = layout;
  g_seen_path = path;
  // The pack is copied because it is in use only while the loader runs; afterwards memory_pack()
  // returns the outer one again.
  if (cache->memory_pack()) g_pack_in_use = *cache->memory_pack();
  return nullptr;
}

TEST_F(CacheImportTest, SceneModelsFromPacksAndFolders) {
  gxtest::ReportCapture capture;
  CCacheResourceManager cache(nullptr);
  SetSceneModelLoader(&RecordModel);
  cache.LoadSceneModel(nullptr, "m.fbx", "docs");
  EXPECT_EQ(g_seen_layout, nullptr);
  EXPECT_EQ(g_seen_path, "docs/m.fbx");

  const unsigned char bytes[3] = {1, 2, 3};
  ModelLayout pack;
  pack.files["m.fbx"] = PackFile{bytes, 3};
  pack.images["t.png"] = PackImage{nullptr, 1, 1};
  cache.set_memory_pack(&pack);
  // Cleared so that a path still empty after the next load proves the loader was not called for a
  // name the pack lacks.
  g_seen_path.clear();
  cache.LoadSceneModel(nullptr, "absent.fbx", "");
  EXPECT_TRUE(g_seen_path.empty());
  cache.LoadSceneModel(nullptr, "m.fbx", "");
  // The loader sees a pack whose model data is the named file's bytes, by the same pointer,
  // together with the outer pack's images, so that textures can be found during the load.
  EXPECT_EQ(g_pack_in_use.modelData, bytes);
  EXPECT_EQ(g_pack_in_use.modelSize, 3u);
  EXPECT_EQ(g_pack_in_use.images.count("t.png"), 1u);
  EXPECT_EQ(cache.memory_pack(), &pack) << "the outer pack is in use again";
  cache.set_memory_pack(nullptr);
  SetSceneModelLoader(nullptr);
}

}  // namespace
}  // namespace gxrender
