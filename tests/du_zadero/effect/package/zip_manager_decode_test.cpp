#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "effect/package/zip_manager.h"
#include "effect/package/zip_parse.h"
#include "effect_package_kit.h"
#include "log_capture.h"

namespace zip_manager_decode_test {
namespace {

using dovoradad::ZipManager;
using dovoradad::ar::GXImagePtr;
using dz_test::CapturedLog;
using dz_test::ErrorLine;
using dz_test::ToBuffer;
using dz_test::ZipOf;
using Clock = std::chrono::steady_clock;

const std::string kDescription = R"({"stickerType":"2D"})";

// Loads package "pkg" with the given files into a manager.
std::unique_ptr<ZipManager> ManagerWith(const dz_test::Members& files, bool store = false) {
  dz_test::Members members = {{"pkg/pkg.json", kDescription}};
  for (const auto& file : files) members.push_back({"pkg/" + file.first, file.second});
  auto manager = std::make_unique<ZipManager>();
  std::string name;
  EXPECT_EQ(manager->LoadPackageFromBuffer(ToBuffer(ZipOf(members, store)), name, 1, -1.0f), 0);
  return manager;
}

// Waits until `done` holds; the bound (a minute) only stops a hang.
template <typename Done>
bool Eventually(Done done) {
  for (int i = 0; i < 60000; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return done();
}

// The image's pixels equal the pattern's window at (x0, y0).
void ExpectPatternWindow(const gx_image_t& image, int x0, int y0, int source_width, int source_height) {
  const std::vector<unsigned char> source = dz_test::PatternPixels(source_width, source_height);
  ASSERT_EQ(image.pixel_format, GX_PIX_FMT_RGBA8888);
  ASSERT_EQ(image.stride, image.width * 4);
  for (int y = 0; y < image.height; ++y)
    ASSERT_EQ(std::memcmp(image.data + static_cast<size_t>(y) * image.stride,
                          &source[(static_cast<size_t>(y0 + y) * source_width + x0) * 4],
                          static_cast<size_t>(image.width) * 4),
              0)
        << "row " << y;
}

TEST(ZipManagerDecode, RequestThenWait) {
  auto manager = ManagerWith({{"img.png", dz_test::PatternPng(5, 3)}});
  EXPECT_EQ(manager->RequestImage("pkg/img.png", false), 1);
  GXImagePtr image;
  ASSERT_TRUE(manager->WaitForImage("pkg/img.png", image, 1000, -1.0f));
  EXPECT_EQ(image->width, 5);
  EXPECT_EQ(image->height, 3);
  ExpectPatternWindow(*image, 0, 0, 5, 3);
  // Decoded already: a further request is answered from the cache.
  EXPECT_EQ(manager->RequestImage("pkg/img.png", true), 1);

  // A single look without sleeping for what is not there.
  const auto start = Clock::now();
  EXPECT_FALSE(manager->WaitForImage("pkg/other.png", image, 0, -1.0f));
  EXPECT_EQ(image, nullptr);
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(50));
  // A bounded wait: 20 ms of 0.1 ms rounds.
  const auto waited = Clock::now();
  EXPECT_FALSE(manager->WaitForImage("pkg/other.png", image, 20, -1.0f));
  EXPECT_GE(Clock::now() - waited, std::chrono::milliseconds(20));

  // The clear task empties the caches.
  EXPECT_EQ(manager->ReleaseAllPackages(), 0);
  EXPECT_FALSE(manager->WaitForImage("pkg/img.png", image, 0, -1.0f));
}

TEST(ZipManagerDecode, FilesThatAreNotImagesStayBytes) {
  auto manager = ManagerWith({{"data.json", "{}"}, {"t.pvr", "PVR!"}, {"x.raw", "rawbytes"},
                              {"broken.png", "not a png"}});
  const std::string log = CapturedLog([&] {
    for (const char* path : {"pkg/data.json", "pkg/t.pvr", "pkg/x.raw", "pkg/broken.png", "pkg/absent.png"})
      manager->RequestImage(path, false);
    for (const char* path : {"pkg/data.json", "pkg/t.pvr", "pkg/x.raw", "pkg/broken.png"}) {
      ZipManager::BufferPtr bytes;
      EXPECT_TRUE(Eventually([&] { return manager->ExtractFile(path, bytes, true); })) << path;
    }
  });
  EXPECT_NE(log.find(ErrorLine("fail to decode sticker img: pkg/x.raw")), std::string::npos);
  EXPECT_NE(log.find(ErrorLine("fail to decode sticker img: pkg/broken.png")), std::string::npos);
  ZipManager::BufferPtr bytes;
  ASSERT_TRUE(manager->ExtractFile("pkg/x.raw", bytes, true));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes->data), bytes->size), "rawbytes");
  GXImagePtr image;
  EXPECT_FALSE(manager->WaitForImage("pkg/x.raw", image, 0, -1.0f));
  // A file the package lacks stores nothing.
  EXPECT_FALSE(manager->ExtractFile("pkg/absent.png", bytes, true));

  manager->ReleaseImage("pkg/data.json", false);
  EXPECT_FALSE(manager->ExtractFile("pkg/data.json", bytes, true));
}

// A request the workers cannot read is recorded as failed until it is asked
// for again; a readable one never is.
TEST(ZipManagerDecode, FailedRequestsAreRecorded) {
  auto manager = ManagerWith({{"img.png", dz_test::PatternPng(2, 2)}});
  manager->RequestImage("pkg/missing.bin", false);
  manager->RequestImage("gone/x.png", false);
  manager->RequestImage("pkg/img.png", false);
  EXPECT_TRUE(Eventually([&] {
    return manager->HasFailedRequest("pkg/missing.bin") && manager->HasFailedRequest("gone/x.png");
  }));
  GXImagePtr image;
  EXPECT_TRUE(Eventually([&] { return manager->WaitForImage("pkg/img.png", image, 0, -1.0f); }));
  EXPECT_FALSE(manager->HasFailedRequest("pkg/img.png"));
  manager->RequestImage("pkg/missing.bin", false);
  // Asked again, it fails again.
  EXPECT_TRUE(Eventually([&] { return manager->HasFailedRequest("pkg/missing.bin"); }));
}

TEST(ZipManagerDecode, ParseImage) {
  auto manager = ManagerWith({{"a.png", dz_test::PatternPng(4, 2)}, {"bad.png", "junk"}});
  GXImagePtr image;
  ASSERT_TRUE(manager->ParseImage("pkg/a.png", image, -1.0f));
  ExpectPatternWindow(*image, 0, 0, 4, 2);
  GXImagePtr again;
  ASSERT_TRUE(manager->ParseImage("pkg/a.png", again, -1.0f));
  EXPECT_EQ(again.get(), image.get());  // served from the cache

  std::string log = CapturedLog([&] { EXPECT_FALSE(manager->ParseImage("none/a.png", image, -1.0f)); });
  EXPECT_EQ(log, ErrorLine("parse image failed: none/a.png, because there isnot package none\n"));
  EXPECT_EQ(image, nullptr);
  // The empty entry answers at once, without a second message.
  log = CapturedLog([&] { EXPECT_FALSE(manager->ParseImage("none/a.png", image, -1.0f)); });
  EXPECT_EQ(log, "");

  log = CapturedLog([&] { EXPECT_FALSE(manager->ParseImage("pkg/bad.png", image, -1.0f)); });
  EXPECT_NE(log.find(ErrorLine("fail to decode sticker img: pkg/bad.png")), std::string::npos);
  EXPECT_FALSE(manager->WaitForImage("pkg/bad.png", image, 0, -1.0f));
}

TEST(ZipManagerDecode, FitAspectCropsFromTheUncroppedSource) {
  auto manager = ManagerWith({{"tall.png", dz_test::PatternPng(100, 200)}});
  GXImagePtr source;
  ASSERT_TRUE(manager->ParseImage("pkg/tall.png", source, -1.0f));
  const struct {
    float ratio;
    int width, height, x0;
    bool is_source;
  } steps[] = {
      {1.0f, 100, 100, 0, false},   // wider target: the top 100 rows
      {4.0f, 50, 200, 25, false},   // taller target: columns 25 to 74
      {2.0f, 100, 200, 0, true},    // the source ratio: the source itself
      {4.0f, 50, 200, 25, false},
      {2.04f, 100, 200, 0, true},   // within 0.05 of the source
      {2.04f, 100, 200, 0, true},
      {1.97f, 100, 200, 0, true},   // within 0.05 of the entry: unchanged
      {0.001f, 100, 200, 0, true},  // a crop of no rows keeps the source
      {0.01f, 100, 1, 0, false},    // one row
  };
  for (const auto& step : steps) {
    GXImagePtr fitted;
    ASSERT_TRUE(manager->ParseImage("pkg/tall.png", fitted, step.ratio)) << step.ratio;
    EXPECT_EQ(fitted.get() == source.get(), step.is_source) << step.ratio;
    EXPECT_EQ(fitted->width, step.width) << step.ratio;
    EXPECT_EQ(fitted->height, step.height) << step.ratio;
    ExpectPatternWindow(*fitted, step.x0, 0, 100, 200);
    // Everyone sees the fitted entry until another ratio is asked for.
    GXImagePtr same;
    ASSERT_TRUE(manager->WaitForImage("pkg/tall.png", same, 0, -1.0f));
    EXPECT_EQ(same.get(), fitted.get());
  }
}

TEST(ZipManagerDecode, PreloadedImagesStayUntilForced) {
  auto manager = ManagerWith({{"f/a_0.png", dz_test::PatternPng(2, 2)},
                              {"f/a_1.png", dz_test::PatternPng(3, 3)},
                              {"f/data.bin", "rawbytes"},
                              {"g/b_0.png", dz_test::PatternPng(1, 1)}});
  // Lists of unequal lengths: every file of each is preloaded.
  manager->SetFolderPreload("pkg/f", {"pkg/f/a_0.png", "pkg/f/a_1.png", "pkg/f/data.bin"}, 1.0f);
  manager->SetFolderPreload("pkg/g", {"pkg/g/b_0.png"}, 1.0f);
  ASSERT_EQ(manager->GetDecodeMode(), 2);
  GXImagePtr image;
  ASSERT_TRUE(manager->WaitForImage("pkg/f/a_1.png", image, 1000, -1.0f));
  ASSERT_TRUE(manager->WaitForImage("pkg/f/a_0.png", image, 1000, -1.0f));
  ASSERT_TRUE(manager->WaitForImage("pkg/g/b_0.png", image, 1000, -1.0f));
  ZipManager::BufferPtr bytes;
  ASSERT_TRUE(Eventually([&] { return manager->ExtractFile("pkg/f/data.bin", bytes, true); }));
  manager->ReleaseImage("pkg/f/a_0.png", false);
  EXPECT_TRUE(manager->WaitForImage("pkg/f/a_0.png", image, 0, -1.0f));
  manager->ReleaseImage("pkg/f/a_0.png", true);
  EXPECT_FALSE(manager->WaitForImage("pkg/f/a_0.png", image, 0, -1.0f));
  // Releasing the folder purges its images, its other files and its list;
  // another folder keeps its own.
  EXPECT_EQ(manager->ReleasePathImages("pkg", "f"), 0);
  EXPECT_FALSE(manager->WaitForImage("pkg/f/a_1.png", image, 0, -1.0f));
  EXPECT_FALSE(manager->ExtractFile("pkg/f/data.bin", bytes, true));
  EXPECT_TRUE(manager->WaitForImage("pkg/g/b_0.png", image, 0, -1.0f));
}

TEST(ZipManagerDecode, ReleasingAnUnknownPackageStillPurgesItsCache) {
  auto manager = ManagerWith({{"data.json", "{}"}});
  const std::string zip = ZipOf({{"pkg/pkg.json", kDescription}, {"pkg/data.json", "{}"}});
  std::string name;
  ZipManager::BufferPtr bytes;
  manager->RequestImage("pkg/data.json", false);
  ASSERT_TRUE(Eventually([&] { return manager->ExtractFile("pkg/data.json", bytes, true); }));
  // Unregistering through the folder release keeps files of no preload list.
  ASSERT_EQ(manager->ReleasePathImages("pkg", ""), 0);
  ASSERT_EQ(manager->LoadPackageFromBuffer(ToBuffer(zip), name, 1, -1.0f), 0);
  EXPECT_TRUE(manager->ExtractFile("pkg/data.json", bytes, true));
  ASSERT_EQ(manager->ReleasePathImages("pkg", ""), 0);
  EXPECT_EQ(manager->ReleasePackage("pkg"), -4);
  ASSERT_EQ(manager->LoadPackageFromBuffer(ToBuffer(zip), name, 1, -1.0f), 0);
  EXPECT_FALSE(manager->ExtractFile("pkg/data.json", bytes, true));
}

TEST(ZipManagerDecode, UsersCannotQueueControlTasks) {
  auto manager = ManagerWith({{"a.png", dz_test::PatternPng(2, 2)}, {"b.png", dz_test::PatternPng(2, 2)}});
  GXImagePtr image;
  ASSERT_TRUE(manager->ParseImage("pkg/a.png", image, -1.0f));
  // "1" would clear the caches and "" would stop a worker; from users
  // neither is queued.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(manager->RequestImage("", true), 1);
  EXPECT_EQ(manager->RequestImage("1", true), 1);
  manager->RequestImage("pkg/b.png", false);
  EXPECT_TRUE(manager->WaitForImage("pkg/b.png", image, 1000, -1.0f));
  EXPECT_TRUE(manager->WaitForImage("pkg/a.png", image, 0, -1.0f));
}

// A PNG whose header states width x height over one pixel's data: nothing
// but the header is read before the size is judged.
std::string PngStating(uint32_t width, uint32_t height) {
  std::string png = dz_test::PatternPng(1, 1);
  for (int i = 0; i < 4; ++i) {
    png[16 + i] = static_cast<char>(width >> (24 - 8 * i));
    png[20 + i] = static_cast<char>(height >> (24 - 8 * i));
  }
  return png;
}

// The package budget bounds each member (its stated size, before anything is
// inflated or allocated) and each image (its header's pixels, before it is
// decoded), on every route a package arrives by, the first package of a
// manager too, whose total is not weighed. A low budget only chooses
// decoding on request: the bound is never below the effect handle's 500 MB.
// The workers and ParseImage both refuse, with a log line. Nothing large is
// allocated: the bombs only state their sizes.
TEST(ZipManagerDecode, MembersAndImagesOverTheBudgetAreRefusedBeforeUse) {
  constexpr uint32_t kBomb = 600u << 20;
  // Bytes deflate cannot shrink, enough for the stated size to be one
  // deflate could reach (1032 to 1), and short of it.
  std::string noise(640u << 10, '\0');
  uint32_t state = 1;
  for (char& c : noise) c = static_cast<char>((state = state * 1103515245u + 12345u) >> 24);
  const dz_test::Members members = {{"pkg/pkg.json", kDescription},
                                    {"pkg/bomb.bin", noise},
                                    {"pkg/small.bin", std::string(1000, '\0')},
                                    {"pkg/huge.png", PngStating(16384, 16384)},
                                    {"pkg/near.png", PngStating(11000, 11000)},
                                    {"pkg/ok.png", dz_test::PatternPng(4, 4)}};
  const std::string zip = dz_test::WithStatedInflatedSize(ZipOf(members), kBomb, "pkg/bomb.bin");
  dz_test::TempFolder folder;
  for (const auto& member : members) folder.Write(member.first, member.second);
  ASSERT_EQ(truncate((folder.path() + "/pkg/bomb.bin").c_str(), kBomb), 0);  // sparse
  folder.Write("pkg.zip", zip);
  enum Route { kBuffer, kFile, kFolder };
  for (const Route route : {kBuffer, kFile, kFolder}) {
    SCOPED_TRACE(route);
    ZipManager manager;
    manager.SetMemoryBudget(2.0f);
    std::string name;
    if (route == kBuffer) {
      ASSERT_EQ(manager.LoadPackageFromBuffer(ToBuffer(zip), name, 1, 2.0f), 0);
    }
    if (route == kFile) {
      ASSERT_EQ(manager.LoadPackageFromFile(folder.path() + "/pkg.zip", name, 2.0f), 0);
    }
    if (route == kFolder) {
      ASSERT_EQ(manager.LoadPackageFromFile(folder.path() + "/pkg", name, 2.0f), 0);
    }
    ASSERT_EQ(name, "pkg");

    ZipManager::BufferPtr bytes;
    std::string log = CapturedLog([&] { EXPECT_FALSE(manager.ExtractFile("pkg/bomb.bin", bytes, false)); });
    EXPECT_NE(log.find(route == kFolder ? "too large: 629145600 bytes"
                                        : "pkg/bomb.bin inflates to 629145600 bytes, over the package "
                                          "budget of 524288000 bytes"),
              std::string::npos)
        << log;
    EXPECT_TRUE(manager.ExtractFile("pkg/small.bin", bytes, false));

    const std::string refusal =
        "image of 16384 x 16384 pixels needs 1073741824 bytes, over the package budget of 524288000 bytes";
    GXImagePtr image;
    log = CapturedLog([&] { EXPECT_FALSE(manager.ParseImage("pkg/huge.png", image, -1.0f)); });
    EXPECT_NE(log.find(refusal), std::string::npos) << log;
    manager.ReleaseImage("pkg/huge.png", true);
    // The workers: the file stays bytes, never pixels.
    log = CapturedLog([&] {
      manager.RequestImage("pkg/huge.png", false);
      EXPECT_TRUE(Eventually([&] { return manager.ExtractFile("pkg/huge.png", bytes, true); }));
    });
    EXPECT_NE(log.find(refusal), std::string::npos) << log;
    EXPECT_FALSE(manager.WaitForImage("pkg/huge.png", image, 0, -1.0f));
    // 484 MB of pixels are within the budget (and then refused for their
    // missing data).
    log = CapturedLog([&] { EXPECT_FALSE(manager.ParseImage("pkg/near.png", image, -1.0f)); });
    EXPECT_EQ(log.find("over the package budget"), std::string::npos) << log;
    EXPECT_TRUE(manager.ParseImage("pkg/ok.png", image, -1.0f));

    // A larger budget is a larger bound.
    manager.SetMemoryBudget(2000.0f);
    manager.ReleaseImage("pkg/huge.png", true);
    log = CapturedLog([&] { EXPECT_FALSE(manager.ParseImage("pkg/huge.png", image, -1.0f)); });
    EXPECT_EQ(log.find("over the package budget"), std::string::npos) << log;
  }
}

// Reads of a released package fail at once, and what a worker read for it is
// not kept.
TEST(ZipManagerDecode, ReleasedPackagesAreNotReadOrCached) {
  dovoradad::ZipParse parser;
  ASSERT_EQ(parser.LoadZipBuffer(ToBuffer(ZipOf({{"pkg/pkg.json", kDescription}, {"pkg/a.bin", "abc"}})),
                                 -1.0f, true),
            0);
  ZipManager::BufferPtr bytes;
  ASSERT_TRUE(parser.ReadFile("pkg/a.bin", bytes));
  parser.Cancel();
  EXPECT_FALSE(parser.ReadFile("pkg/a.bin", bytes));

  auto manager = ManagerWith({{"a.png", dz_test::PatternPng(2, 2)}});
  for (int i = 0; i < 20; ++i) manager->RequestImage("pkg/a.png", false);
  EXPECT_EQ(manager->ReleasePackage("pkg"), 0);
  // Whatever the workers had in hand: once they are idle, nothing of the
  // released package is cached.
  manager->RequestImage("pkg/a.png", false);
  ASSERT_TRUE(Eventually([&] { return manager->HasFailedRequest("pkg/a.png"); }));
  GXImagePtr image;
  EXPECT_FALSE(manager->WaitForImage("pkg/a.png", image, 0, -1.0f));
}

TEST(ZipManagerDecode, DestructionWithManyQueuedTasksIsPrompt) {
  // 500 large images: serving them all would take seconds.
  const std::string png = dz_test::SolidPng(1024, 1024);
  dz_test::Members files;
  for (int i = 0; i < 500; ++i) files.push_back({"s/f_" + std::to_string(i) + ".png", png});
  auto manager = ManagerWith(files, /*store=*/true);
  // One decode on this thread sets the scale: the workers finish at most
  // the task in hand, while serving the queue would take ~166 decodes.
  const auto decode_start = Clock::now();
  GXImagePtr image;
  ASSERT_TRUE(manager->ParseImage("pkg/s/f_0.png", image, -1.0f));
  const auto one_decode = Clock::now() - decode_start;
  for (int i = 1; i < 500; ++i) manager->RequestImage("pkg/s/f_" + std::to_string(i) + ".png", false);
  const auto start = Clock::now();
  manager.reset();
  EXPECT_LT(Clock::now() - start, 10 * one_decode + std::chrono::milliseconds(200));
}

}  // namespace
}  // namespace zip_manager_decode_test
