#include "gxrender_test_kit.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "gxrender/report.h"

#include <stb/stb_image_write.h>

namespace gxtest {
namespace {
std::mutex g_mutex;
std::vector<std::string> g_lines;
void Collect(const char* text) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_lines.emplace_back(text);
}
void Append(void* context, void* data, int size) {
  auto* out = static_cast<std::vector<uint8_t>*>(context);
  out->insert(out->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
}
}  // namespace

ReportCapture::ReportCapture() {
  Clear();
  gxrender::gx3d_set_log_callback(&Collect);
}
ReportCapture::~ReportCapture() { gxrender::gx3d_set_log_callback(nullptr); }
std::vector<std::string> ReportCapture::lines() const {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_lines;
}
int ReportCapture::Count(const std::string& line) const {
  std::lock_guard<std::mutex> lock(g_mutex);
  return static_cast<int>(std::count(g_lines.begin(), g_lines.end(), line));
}
bool ReportCapture::Contains(const std::string& fragment) const {
  std::lock_guard<std::mutex> lock(g_mutex);
  for (const std::string& l : g_lines) {
    if (l.find(fragment) != std::string::npos) return true;
  }
  return false;
}
void ReportCapture::Clear() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_lines.clear();
}

namespace {
// Scratch folders stay until the program ends (a test hands their paths to
// loaders that may read them for the whole test), then go: every run used to
// leave its folders behind in the temporary folder.
struct GxrenderScratchFolders {
  std::mutex mutex;
  std::vector<std::string> made;
  ~GxrenderScratchFolders() {
    for (const std::string& dir : made) {
      std::error_code ignored;
      std::filesystem::remove_all(dir, ignored);
    }
  }
};
GxrenderScratchFolders& GxrenderScratch() {
  static GxrenderScratchFolders folders;
  return folders;
}
}  // namespace

std::string ScratchDir() {
  // mkdtemp picks a fresh name: a name from the process id met folders left
  // by an earlier run whose process had the same id.
  std::string dir = testing::TempDir() + "gxrender_XXXXXX";
  if (::mkdtemp(&dir[0]) == nullptr) {
    ADD_FAILURE() << "cannot make " << dir;
    return dir;
  }
  GxrenderScratchFolders& folders = GxrenderScratch();
  std::lock_guard<std::mutex> lock(folders.mutex);
  folders.made.push_back(dir);
  return dir;
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> EncodePNG(int width, int height, int channels, const std::vector<uint8_t>& pixels) {
  std::vector<uint8_t> out;
  stbi_write_png_to_func(&Append, &out, width, height, channels, pixels.data(), width * channels);
  return out;
}

std::vector<uint8_t> EncodeJPEG(int width, int height, const std::vector<uint8_t>& rgb) {
  std::vector<uint8_t> out;
  stbi_write_jpg_to_func(&Append, &out, width, height, 3, rgb.data(), 100);
  return out;
}

std::vector<uint8_t> Solid(int width, int height, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  std::vector<uint8_t> out(static_cast<size_t>(width) * height * 4);
  for (size_t i = 0; i < out.size(); i += 4) {
    out[i] = r;
    out[i + 1] = g;
    out[i + 2] = b;
    out[i + 3] = a;
  }
  return out;
}

}  // namespace gxtest
