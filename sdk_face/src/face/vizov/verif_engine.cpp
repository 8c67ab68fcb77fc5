/*
 * Turns face images into feature vectors with a set of networks described by a JSON document. Init
 * loads settings, networks and the optional PCA model; after that CropPatches cuts one patch per
 * settings entry, Run feeds patch i to network i and joins the outputs per image, and Project
 * applies the PCA model. The settings, the networks and the patches share one order, and matching
 * is by index alone, so none of them may be reordered on its own. Cropping only reads the engine,
 * while Run drives the networks it owns.
 */
#include "verif_engine.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <nlohmann/json.hpp>

#include "AttributeBase.h"
#include "caffe_model_mvr.h"
#include "face_model_common.h"
#include "dz/saturate.h"
#include "model_objects.h"
#include "model_package.h"
#include "utils/log.h"
#include "vizov/compact_track/detection_image.h"

namespace verif_engine {

namespace {

using nlohmann::json;

using ImagePtr = vizov::OwnedImage;

// What ReadConfig gathers. LoadConfig keeps it in a local and moves it into the engine only once
// everything has loaded, so entries left by a refused document are dropped.
struct ConfigRead {
  std::vector<Engine::config_entry> entries;
  bool is_int8 = false;
  int input_tensor_type = 0;
};

// Going through double accepts any JSON number, and one past the int range saturates instead of
// overflowing in a cast.
int AsInt(const json& v) { return dz::saturate_f64_to_i32(v.get<double>()); }

bool ReadConfig(const char*, std::istream& in, void* user) {
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // With exceptions off, a syntax error gives a discarded value, which the test below turns into a
  // refusal.
  const json doc = json::parse(text, nullptr, false);
  auto refuse = [](const char* why) {
    DZ_LOGE("verification engine settings: %s", why);
    return false;
  };
  if (doc.is_discarded() || !doc.is_object()) return refuse("the document does not parse");
  // The document is const, so operator[] must not be used on a missing key; that is why contains
  // comes first here and in the tests below.
  if (!doc.contains("net") || !doc["net"].is_array() || doc["net"].empty())
    return refuse("\"net\" is missing or empty");
  if (doc["net"].size() > static_cast<size_t>(Engine::kMaxNetworks))
    return refuse("more than 200 networks");
  auto* out = static_cast<ConfigRead*>(user);
  // Optional settings: a missing key or one of the wrong type keeps the default. input_tensor_type
  // has to be read before the loop, which tests it for each entry.
  if (doc.contains("is_int8") && doc["is_int8"].is_boolean()) out->is_int8 = doc["is_int8"].get<bool>();
  if (doc.contains("input_tensor_type") && doc["input_tensor_type"].is_number())
    out->input_tensor_type = AsInt(doc["input_tensor_type"]);
  for (const json& n : doc["net"]) {
    if (!n.is_object()) return refuse("a network entry is not an object");
    Engine::config_entry e;
    if (!n.contains("net_name") || !n["net_name"].is_string()) return refuse("\"net_name\" is not a string");
    e.net_name = n["net_name"].get<std::string>();
    const char* required[] = {"crop_size", "crop_center_y_offset", "final_size", "channel"};
    for (const char* key : required)
      if (!n.contains(key) || !n[key].is_number()) return refuse("a required number is missing");
    e.crop_size = AsInt(n["crop_size"]);
    e.crop_center_y_offset = AsInt(n["crop_center_y_offset"]);
    e.final_size = AsInt(n["final_size"]);
    e.channel = AsInt(n["channel"]);
    if (n.contains("extra_normalize_offset") && n["extra_normalize_offset"].is_number())
      e.extra_normalize_offset = AsInt(n["extra_normalize_offset"]);
    // The separate width counts only when both keys are numbers. With just one of them the entry
    // stays square and use_width stays false.
    if (n.contains("crop_width") && n["crop_width"].is_number() && n.contains("final_width") &&
        n["final_width"].is_number()) {
      e.crop_width = AsInt(n["crop_width"]);
      e.final_width = AsInt(n["final_width"]);
      e.use_width = true;
    }
    if (e.crop_size < 1 || e.final_size < 1 || (e.use_width && (e.crop_width < 1 || e.final_width < 1)))
      return refuse("a crop or patch size is not positive");
    // Patches are grey (one byte a pixel) or blue, green, red (three).
    if (e.channel < 1 || e.channel > 3) return refuse("\"channel\" is outside 1..3");
    if (out->input_tensor_type == 1 && e.channel == 2)
      return refuse("an interleaved patch of 2 channels does not match any pixel size");
    out->entries.push_back(std::move(e));
  }
  return true;
}

// The colour, crop and resize steps; the prepared image and the byte offset
// of each patch channel within a pixel.
int Prepare(const cv_image_t* image, const Engine::config_entry& e, ImagePtr* out,
            int channel_offsets[3]) {
  if (image == nullptr || image->data == nullptr || image->width < 1 || image->height < 1) return -1;
  const int target = e.channel == 1 ? CV_PIX_FMT_GRAY8 : CV_PIX_FMT_BGR888;
  const int number = image->number > 0 ? image->number : 1;
  cv_image_t* raw = nullptr;
  int code = 0;
  ImagePtr converted;
  const cv_image_t* current = image;
  // RGBA input skips the conversion to BGR: its colour bytes are all there, and the channel
  // offsets set at the end pick them in blue, green, red order.
  const bool rgba_direct = image->pixel_format == CV_PIX_FMT_RGBA8888 && target == CV_PIX_FMT_BGR888;
  if (image->pixel_format != target && !rgba_direct) {
    if ((code = cv_image_allocate_ex(number, image->width, image->height, 0, target, image->device, &raw)) != 0)
      return code;
    // Owned from here on, so each early return below frees it. The same holds for raw after the
    // crop and resize allocations.
    converted.reset(raw);
    if ((code = cv_common_color_convert(image, converted.get())) != 0) return code;
    current = converted.get();
  }
  ImagePtr cropped;
  if (!(current->width == e.crop_size && current->height == e.crop_size)) {
    const float width = static_cast<float>(current->width);
    const float height = static_cast<float>(current->height);
    const float cx = width / 2.f;
    // A positive offset moves the crop centre down, and the centre stops at the bottom edge.
    const float cy = std::min(height, height / 2.f + static_cast<float>(e.crop_center_y_offset));
    int cw = e.use_width ? e.crop_width : e.crop_size;
    int ch = e.crop_size;
    // A crop reaching past an edge shrinks on both sides, so it stays centred. For a width of 100
    // and a crop of 120, cx is 50 and cw becomes 99 (from 99.5), which gives the columns 0 to 99,
    // right side excluded.
    if (cx < static_cast<float>(cw / 2)) cw = dz::saturate_f32_to_i32(2.f * cx - 0.5f);
    if (cy < static_cast<float>(ch / 2)) ch = dz::saturate_f32_to_i32(2.f * cy - 0.5f);
    // The test includes equality, so a crop that just touches the edge shrinks as well: 112 in an
    // image 112 wide becomes 111. Vertically, a height of 200 with a crop of 100 and an offset of
    // 80 has cy = 180, so ch becomes 39 and the rows run from 160 to 199.
    if (width <= cx + static_cast<float>(cw / 2)) cw = dz::saturate_f32_to_i32(2.f * (width - cx) - 0.5f);
    if (height <= cy + static_cast<float>(ch / 2)) ch = dz::saturate_f32_to_i32(2.f * (height - cy) - 0.5f);
    const float hw = static_cast<float>(cw) * 0.5f;
    const float hh = static_cast<float>(ch) * 0.5f;
    const cv_rect_t rect{dz::saturate_f32_to_i32(cx - hw), dz::saturate_f32_to_i32(cy - hh),
                         dz::saturate_f32_to_i32(cx + hw), dz::saturate_f32_to_i32(cy + hh)};
    if ((code = cv_image_allocate_ex(number, rect.right - rect.left, rect.bottom - rect.top, 0,
                                     current->pixel_format, current->device, &raw)) != 0)
      return code;
    cropped.reset(raw);
    if ((code = cv_common_crop(current, &rect, cropped.get())) != 0) return code;
    current = cropped.get();
  }
  const int W = e.use_width ? e.final_width : e.final_size;
  const int H = e.final_size;
  ImagePtr resized;
  // The resize ignores the aspect ratio: a crop that shrank in one direction is stretched to the
  // full patch size, so later code can rely on W x H.
  if (!(current->width == W && current->height == H)) {
    if ((code = cv_image_allocate_ex(number, W, H, 0, current->pixel_format, current->device, &raw)) != 0)
      return code;
    resized.reset(raw);
    if ((code = cv_common_resize(current, resized.get(), CV_IMAGE_RESIZE_BILINEAR)) != 0) return code;
    current = resized.get();
  }
  // Own the final image whichever step made it; a caller image is copied.
  if (current == image) {
    // Reached only when no step was needed, so the caller's image is already W x H and this crop
    // takes all of it. The copy lets the caller of Prepare own the result in every case.
    if ((code = cv_image_allocate_ex(number, W, H, 0, image->pixel_format, image->device, &raw)) != 0)
      return code;
    ImagePtr copy(raw);
    const cv_rect_t all{0, 0, W, H};
    if ((code = cv_common_crop(image, &all, copy.get())) != 0) return code;
    *out = std::move(copy);
  } else if (current == resized.get()) {
    *out = std::move(resized);
  } else if (current == cropped.get()) {
    *out = std::move(cropped);
  } else {
    *out = std::move(converted);
  }
  const bool rgba = (*out)->pixel_format == CV_PIX_FMT_RGBA8888;
  // Byte offsets for blue, green and red: 2, 1, 0 in an RGBA pixel and 0, 1, 2 in a BGR one. A
  // grey patch uses only the first, which is 0.
  for (int c = 0; c < 3; ++c) channel_offsets[c] = rgba ? 2 - c : c;
  return 0;
}

// Writes every image's patch through put(index, byte).
template <typename Put>
void WritePatch(const cv_image_t& img, int images, int C, bool interleaved, const int offsets[3],
                Put put) {
  const int W = img.width;
  const int H = img.height;
  const int bpp = img.pixel_format == CV_PIX_FMT_GRAY8 ? 1 : (img.pixel_format == CV_PIX_FMT_BGR888 ? 3 : 4);
  // Rows are walked by the image's own step, not by W * bpp, because a row may carry padding.
  const int64_t step = cv_image_row_step(&img);
  const size_t per_image = static_cast<size_t>(W) * H * C;
  for (int k = 0; k < images; ++k) {
    const unsigned char* base = cv_image_data_at(&img, k);
    const size_t o = per_image * static_cast<size_t>(k);
    for (int y = 0; y < H; ++y) {
      const unsigned char* row = base + y * step;
      for (int x = 0; x < W; ++x) {
        for (int c = 0; c < C; ++c) {
          const unsigned char b = row[x * bpp + offsets[c]];
          const size_t pixel = static_cast<size_t>(y) * W + x;
          // Interleaved output keeps a pixel's channels together; otherwise each channel is a full
          // plane. With W = 4, H = 2 and C = 3, the pixel x = 1, y = 1 is number 5, and its
          // channel 2 goes to 5 * 3 + 2 = 17 or to 2 * 8 + 5 = 21. The next image starts 24
          // further on.
          put(o + (interleaved ? pixel * C + c : static_cast<size_t>(c) * W * H + pixel), b);
        }
      }
    }
  }
}

}  // namespace

void l2_normalize(float* v, size_t n) {
  float sum = 0.f;
  for (size_t i = 0; i < n; ++i) sum += v[i] * v[i];
  const float norm = std::sqrt(sum);
  // A NaN norm fails this test as well and leaves v unchanged.
  if (!(norm > 0.f)) return;
  for (size_t i = 0; i < n; ++i) v[i] /= norm;
}

void l2_normalize(std::vector<float>& v) { l2_normalize(v.data(), v.size()); }

Engine::Engine() = default;

Engine::~Engine() { pool_.reset(); }

void Engine::StartPool(int thread_count) {
  if (thread_count < 2) {
    thread_count_ = 1;
    pool_.reset();
    return;
  }
  // Keeps the requested count while the pool is capped: 40 gives 16 workers but thread_count()
  // still says 40. Clone passes this number on and so gets a pool of the same size.
  thread_count_ = thread_count;
  pool_ = std::make_unique<Parallelizer>(std::min(thread_count, kMaxThreads));
}

bool Engine::LoadConfig(ModelPackage* package) {
  if (package == nullptr) return false;
  ConfigRead read;
  if (!package->ReadCustomModelFiles("param", ReadConfig, &read)) return false;
  // Major and minor are joined into one number, so 3 and 12 give 30012. The sum is made in 64 bits
  // so that the range test sees the true value.
  const int64_t version = static_cast<int64_t>(package->GetMajorVersion()) * 10000 + package->GetMinorVersion();
  if (version < INT32_MIN || version > INT32_MAX) {
    DZ_LOGE("verification engine: the package version %lld is past the int32 range",
            static_cast<long long>(version));
    return false;
  }
  std::vector<NetInfo> nets;
  for (size_t i = 0; i < read.entries.size(); ++i) {
    NetInfo info;
    info.net = vizov::TakeNetwork(package, read.entries[i].net_name);
    info.index = static_cast<int>(i);
    if (info.net == nullptr) {
      DZ_LOGE("verification engine: no network \"%s\"", read.entries[i].net_name.c_str());
      return false;
    }
    nets.push_back(std::move(info));
  }
  // Nothing in the engine changes before this point, so a failed load leaves the earlier state
  // whole. The entries are moved only now because the loop above still needs their names.
  configs_ = std::move(read.entries);
  is_int8_ = read.is_int8;
  input_tensor_type_ = read.input_tensor_type;
  version_ = static_cast<int32_t>(version);
  netinfos_ = std::move(nets);
  net_cnt_ = netinfos_.size();
  return true;
}

bool Engine::LoadPCA(ModelPackage* package) {
  if (package == nullptr) return false;
  protector::Model* m = package->GetModel("pca");
  auto* pca = dynamic_cast<protector::PCAModel*>(m);
  if (pca == nullptr) {
    // The pointer from GetModel is owned here, so a model of another type has to be deleted; for
    // null the delete does nothing.
    delete m;
    return false;
  }
  pca_.reset(pca);
  return true;
}

bool Engine::Init(ModelPackage* package, const Engine*, void*, int thread_count) {
  if (initialised_) return true;
  initialised_ = LoadConfig(package);
  if (!initialised_) {
    pca_.reset();
    return false;
  }
  // A null package never gets this far, as LoadConfig has already refused it.
  const std::vector<std::string> pca_entries = package->GetEntryNamesOfType(3);
  // The result is not read: without a PCA model the engine still works, and Project passes the
  // joined outputs through unchanged.
  if (!pca_entries.empty()) LoadPCA(package);
  StartPool(thread_count);
  return true;
}

int Engine::crop_by_config_batch(const cv_image_t* image, float* out, const config_entry& e) const {
  ImagePtr prepared;
  int offsets[3];
  const int code = Prepare(image, e, &prepared, offsets);
  if (code != 0) return code;
  // A number of 0 or less counts as one image. Prepare and CropPatches use the same rule, and the
  // buffer is sized by it.
  const int images = image->number > 0 ? image->number : 1;
  // Maps byte 0 to -1.6 and byte 255 to 1.6, as 255 * 0.012549019 is about 3.2. The buffer needs
  // height x width x channel floats for each image.
  WritePatch(*prepared, images, e.channel, input_tensor_type_ == 1, offsets,
             [out](size_t i, unsigned char b) { out[i] = static_cast<float>(b) * 0.012549019f - 1.6f; });
  return 0;
}

int Engine::crop_by_config(const cv_image_t* image, uint8_t* out, const config_entry& e) const {
  ImagePtr prepared;
  int offsets[3];
  const int code = Prepare(image, e, &prepared, offsets);
  if (code != 0) return code;
  // Unlike the batch form, this stores the bytes unscaled and stops after the first image,
  // whatever number the input holds.
  WritePatch(*prepared, 1, e.channel, input_tensor_type_ == 1, offsets,
             [out](size_t i, unsigned char b) { out[i] = b; });
  return 0;
}

int Engine::CropPatches(const cv_image_t* image, std::vector<Patch>& patches) const {
  if (image == nullptr) return -1;
  patches.clear();
  const int64_t images = image->number > 0 ? image->number : 1;
  for (const config_entry& e : configs_) {
    Patch p;
    p.height = e.final_size;
    p.width = e.use_width ? e.final_width : e.final_size;
    p.channel = e.channel;
    p.extra_normalize_offset = e.extra_normalize_offset;
    // Counts the floats for all images together: a 112 x 112 patch of 3 channels for 4 images
    // takes 150528.
    const int64_t n = static_cast<int64_t>(p.height) * p.width * p.channel * images;
    if (n > INT32_MAX) {
      DZ_LOGE("verification engine: a patch of %lld values is too large", static_cast<long long>(n));
      return -1;
    }
    // Left uninitialised because WritePatch fills every element.
    p.data.reset(new float[static_cast<size_t>(n)]);
    const int code = crop_by_config_batch(image, p.data.get(), e);
    if (code != 0) return code;
    patches.push_back(std::move(p));
  }
  return 0;
}

int Engine::Run(const std::vector<Patch>& patches, int batch, std::vector<std::vector<float>>& out) {
  if (patches.size() != net_cnt_ || batch < 1) {
    DZ_LOGE("verification engine: %zu patches for %zu networks", patches.size(), net_cnt_);
    return -1;
  }
  std::vector<int64_t> d(net_cnt_);
  int64_t total = 0;
  for (size_t i = 0; i < net_cnt_; ++i) {
    // Each network's share of a feature is channels x height x width of its output shape; the
    // batch dimension s[0] is left out.
    const std::array<int, 4> s = netinfos_[i].net->GetOutputShape(0);
    d[i] = static_cast<int64_t>(s[1]) * s[2] * s[3];
    if (d[i] < 0) return -1;
    total += d[i];
  }
  if (total > INT32_MAX) return -1;
  // Every vector gets its full length up front, so each network can write its part at a fixed
  // offset.
  out.assign(static_cast<size_t>(batch), std::vector<float>(static_cast<size_t>(total), 0.f));
  int64_t offset = 0;
  for (size_t i = 0; i < net_cnt_; ++i) {
    protector::CaffeModel* net = netinfos_[i].net.get();
    const Patch& p = patches[i];
    const std::array<int, 4> dim = net->GetInputShape(0);
    if (p.channel != dim[1] || p.height != dim[2] || p.width != dim[3]) {
      DZ_LOGE("verification engine: patch %zu (%d x %d x %d) does not fit the network input "
              "(%d x %d x %d)", i, p.channel, p.height, p.width, dim[1], dim[2], dim[3]);
      return -1;
    }
    const protector::ShadowBlob input(p.data.get(), batch, p.channel, p.height, p.width,
                                      sdk_cv::ELEM_F32, protector::ShadowBlob::RESHAPE_ANY,
                                      sdk_cv::DEV_CPU, sdk_cv::LAYOUT_NCHW);
    const protector::ShadowBlob output = vizov::RunSingleInput(net, input, nullptr, nullptr, false);
    // The output is checked against the requested batch and the lengths computed above before
    // copying, since the copy below reads d[i] * batch floats.
    if (output.shape_[0] != batch || output.elem_type_ != sdk_cv::ELEM_F32 ||
        static_cast<int64_t>(output.count_) < d[i] * batch || output.data() == nullptr) {
      DZ_LOGE("verification engine: network %zu gave no output of %d x %lld values", i, batch,
              static_cast<long long>(d[i]));
      return -1;
    }
    const float* o = static_cast<const float*>(output.data());
    // Image j's values start at j * d[i] in the output. With networks of 256 and 128 values, the
    // second one's values for image 1 are read from o + 128 and land in out[1] at 256 to 383.
    for (int j = 0; j < batch; ++j)
      std::copy_n(o + j * d[i], d[i], out[static_cast<size_t>(j)].begin() + offset);
    const int F = p.extra_normalize_offset;
    // Here offset is still the length written by the earlier networks, so the two parts normalised
    // are [0, F) and [F, offset), and this network's own values stay as they are. With 256 values
    // before it and F = 128, each half gets unit length separately. The first network never does
    // this, as offset is 0.
    if (F > 0 && F < offset) {
      for (auto& v : out) {
        l2_normalize(v.data(), static_cast<size_t>(F));
        l2_normalize(v.data() + F, static_cast<size_t>(offset - F));
      }
    }
    offset += d[i];
  }
  return 0;
}

int Engine::RunOne(const std::vector<Patch>& patches, std::vector<float>& out) {
  std::vector<std::vector<float>> all;
  const int code = Run(patches, 1, all);
  // out is replaced only on success; a failed run leaves the caller's vector alone.
  if (code == 0) out = std::move(all.front());
  return code;
}

void Engine::Project(const std::vector<float>& in, std::vector<float>& out) const {
  out = pca_ != nullptr ? pca_->Project(in) : in;
}

int Engine::FeatureLength() const {
  // With a PCA model the length is that of the projected vector, matching what Project returns;
  // otherwise it is the sum over the networks, capped at INT32_MAX.
  if (pca_ != nullptr) return pca_->GetOutputDim();
  int64_t sum = 0;
  for (size_t i = 0; i < net_cnt_; ++i) sum += netinfos_[i].net->GetOutputElementCount();
  return static_cast<int>(std::min<int64_t>(sum, INT32_MAX));
}

void Engine::ReleaseNetMemory() {
  // Release is called on each network, but the objects stay in netinfos_, so the count and the
  // indices still hold.
  for (size_t i = 0; i < net_cnt_; ++i)
    if (netinfos_[i].net != nullptr) netinfos_[i].net->Release();
}

void Engine::ReleaseModels() {
  if (initialised_) netinfos_.clear();
  // The count has to follow the list, since the loops index netinfos_ by it. The settings remain,
  // so CropPatches still yields patches, but Run refuses them once the count is 0.
  net_cnt_ = netinfos_.size();
  // Drops this engine's share only; a clone that holds the same model keeps it alive.
  pca_.reset();
}

std::unique_ptr<Engine> Engine::Clone() const {
  auto copy = std::make_unique<Engine>();
  copy->configs_ = configs_;
  copy->pca_ = pca_;
  copy->is_int8_ = is_int8_;
  copy->input_tensor_type_ = input_tensor_type_;
  copy->version_ = version_;
  for (size_t i = 0; i < net_cnt_; ++i) {
    // Only this network type offers the Clone used here. On any null return the partly built copy
    // and the networks cloned so far are freed with it.
    const auto* mvr = dynamic_cast<const protector::CaffeModelMVR*>(netinfos_[i].net.get());
    if (mvr == nullptr) {
      DZ_LOGE("verification engine: network %zu cannot be cloned", i);
      return nullptr;
    }
    NetInfo info;
    info.net.reset(mvr->Clone());
    info.index = netinfos_[i].index;
    if (info.net == nullptr) return nullptr;
    copy->netinfos_.push_back(std::move(info));
  }
  copy->net_cnt_ = copy->netinfos_.size();
  copy->initialised_ = initialised_;
  // The copy gets a pool of its own, because pools are not shared between engines.
  copy->StartPool(thread_count_);
  return copy;
}

}  // namespace verif_engine
