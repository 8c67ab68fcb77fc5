// The host side of the video-SDK plug-in on the demo photograph: this
// program plays the host. It loads libdu_zadero.so as a plug-in, takes the
// provider from the registration entry, creates the "Effect" video filter,
// configures it through its JSON properties (effect handle, face networks,
// a sepia colour style at full strength) and hands it the photograph as an
// I420 frame (or a picture of one's own). The rendered frame is written as
// host_plugin_sepia.png; the filter draws only frames with a face, and on a
// picture without one the demo says so and writes nothing.
#include <cstdio>
#include <string>
#include <vector>

#include "demo.h"
#include "fake_host.h"
#include "frame_kit.h"
#include "yuv_oracle.h"

namespace {

using namespace host_fake;

int SetProperty(IExtensionVideoFilter& filter, const char* name, const std::string& json) {
  return filter.setProperty(name, json.c_str(), json.size() + 1);
}

// The sepia style is the demo's own file in the temporary folder: it goes
// on every way out, a picture that cannot be read included.
struct TemporaryFile {
  std::string path;
  ~TemporaryFile() {
    if (!path.empty()) std::remove(path.c_str());
  }
};

}  // namespace

int main(int argc, char** argv) {
  Demo demo({"host_plugin_sepia.png"});
  if (!demo_photo::ArgumentsFit(argc, argv, 3, kPhotoDemoPlaces)) return 1;
  demo.out_dir = argc > 1 ? argv[1] : DZ_DEMO_OUT_DIR;
  // [output folder] [picture] [models folder], as the other demos take them.
  const std::string picture = argc > 2 ? argv[2] : "";
  const std::string models = argc > 3 ? argv[3] : DZ_DEMO_MODELS_DIR;
  if (!demo.Open()) return 1;
  const std::string error = ModelsProblem(models, {"face_video.model"});
  if (!error.empty()) {
    std::fprintf(stderr, "%s", error.c_str());
    return 1;
  }
  const LoadRecord& load = LoadPlugin();
  if (!load.loaded) {
    std::fprintf(stderr, "cannot load the plug-in: %s\n", load.error.c_str());
    return 1;
  }
  vorna_refptr<IExtensionProvider> provider = RunEntry(true);
  if (!provider) {
    std::fprintf(stderr, "the plug-in registered no provider\n");
    return 1;
  }
  ExtensionControl& host_control = Host().control;
  provider->setExtensionControl(&host_control);
  IExtensionProvider::ExtensionMetaInfo info{};
  int count = 1;
  provider->enumerateExtensions(&info, count);
  std::printf("provider %s offers %d extension(s), the first \"%s\"\n",
              host_control.names.back().c_str(), count, info.extension_name);

  vorna_refptr<IExtensionVideoFilter> filter = provider->createVideoFilter(info.extension_name);
  vorna_refptr<FilterControl> control(new FilterControl());
  filter->start(control);  // the filter's GL context is current on this thread from here
  const TemporaryFile style{host_test::WriteSepiaStyle()};
  // An empty path clears the filter's style: the frame would come back
  // without the sepia and pass for it.
  if (style.path.empty()) {
    std::fprintf(stderr, "cannot write the sepia style into the temporary folder\n");
    filter->stop();
    return 1;
  }
  demo.Check(SetProperty(*filter, "du_zadero_effect_create_handle", "{}"), "effect handle");
  demo.Check(SetProperty(*filter, "du_zadero_human_action_create",
                         "{\"model_path\":\"" + models + "/face_video.model\",\"config\":327680}"),
             "face networks (run scripts/setup-deps.sh when they are missing)");
  demo.Check(SetProperty(*filter, "du_zadero_effect_set_beauty",
                         "{\"param\":501,\"path\":\"" + style.path + "\"}"),
             "sepia style");
  demo.Check(SetProperty(*filter, "du_zadero_effect_set_beauty_strength",
                         "{\"param\":501,\"val\":1.0}"),
             "style strength");

  // A picture of one's own is read as the other demos read it: turned
  // upright as its Exif orientation says, a reason given when it cannot be.
  host_test::I420Frame frame;
  if (picture.empty()) {
    frame = host_test::PhotoFrame(0, 0, 512, 512);
  } else {
    std::vector<unsigned char> rgba;
    int w = 0, h = 0;
    if (!LoadPhoto(picture, rgba, w, h)) return 1;
    frame = host_test::PictureFrame(rgba, w, h);
  }
  if (frame.bytes.empty()) {
    std::fprintf(stderr, "cannot read %s\n", picture.empty() ? "the photograph" : picture.c_str());
    return 1;
  }
  const std::vector<uint8_t> sent = frame.bytes;
  VideoFrameData data;
  data.pixels = {frame.bytes.data(), frame.bytes.size()};
  data.width = frame.width;
  data.height = frame.height;
  vorna_refptr<IVideoFrame> in(new Frame(data)), out;
  demo.Check(filter->adaptVideoFrame(in, out), "adaptVideoFrame");
  for (const auto& line : host_control.lines)
    std::printf("plug-in log (level %d): %s\n", line.first, line.second.c_str());

  // The filter draws only frames where it finds a face and passes any other
  // frame through as it came: that is no sepia frame to show. After a
  // failed step the reason is that step, already told.
  if (frame.bytes == sent) {
    if (demo.failed_call.empty())
      std::fprintf(stderr, "the Effect filter left the frame of %s unchanged: it draws only frames where it finds "
                   "a face, and found none there\n", picture.empty() ? "the photograph" : picture.c_str());
    filter->stop();
    return 1;
  }
  // The frame came back in place: show it as the plug-in reads I420.
  const size_t area = static_cast<size_t>(frame.width) * frame.height;
  std::vector<unsigned char> rgba(area * 4, 255);
  for (int r = 0; r < frame.height; ++r)
    for (int c = 0; c < frame.width; ++c) {
      const size_t k = area + static_cast<size_t>(r / 2) * (frame.width / 2) + c / 2;
      host_test::YuvToRgb(frame.bytes[static_cast<size_t>(r) * frame.width + c], frame.bytes[k],
                          frame.bytes[k + area / 4], &rgba[(static_cast<size_t>(r) * frame.width + c) * 4]);
    }
  demo.Write("host_plugin_sepia.png", rgba.data(), frame.width, frame.height, 4, frame.width * 4,
             "the Effect filter's sepia frame");

  filter->stop();
  return demo.failures == 0 ? 0 : 1;
}
