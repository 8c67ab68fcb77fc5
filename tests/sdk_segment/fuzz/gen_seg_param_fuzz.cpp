// Arbitrary text as both parameter documents of a segmentation package, then
// one small frame through the engine when it initialises.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "scripted_network.h"
#include "segment/gen_seg.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  seg_test::SetScript([](const protector::ShadowBlob& in, int) {
    return std::map<std::string, protector::ShadowBlob>{
        {"seg", seg_test::MakeBlob(in.shape_[0], 1, 5, 5, [](int, int, int y, int x) {
           return static_cast<float>(x - y);
         })}};
  });
  auto package = seg_test::MakePackage(text, text, true);
  if (package == nullptr) return 0;
  GenSeg g;
  if (!g.Init(&package->package)) return 0;
  // Keep the frame small whatever size the document asks for.
  for (auto* list : {&g.m_net_params_list}) {
    for (GenSegNetParam& p : *list) {
      if (p.width > 64) p.width = 64;
      if (p.height > 64) p.height = 64;
      p.output_name = {"seg"};
    }
  }
  for (GenSegPostParam& p : g.m_seg_params_list)
    if (p.post_length > 64) p.post_length = 64;
  std::vector<unsigned char> pixels(24 * 16 * 3, 90);
  cv_image_t frame{};
  frame.data = pixels.data();
  frame.pixel_format = CV_PIX_FMT_BGR888;
  frame.width = 24;
  frame.height = 16;
  frame.stride = 72;
  cv_segmenting_bbox_t bbox{};
  g.Process(&frame, nullptr, nullptr, &bbox);
  GenSeg::ReleaseBoxArrays(&bbox);
  return 0;
}
