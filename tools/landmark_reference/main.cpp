// Landmarks of the faces in a PNG from dlib's frontal face detector and
// 68-point shape predictor, as JSON on standard output: the reference the
// face tests measure our points against, made by another program's models.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include <dlib/image_processing.h>
#include <dlib/image_processing/frontal_face_detector.h>
#include <nlohmann/json.hpp>

#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: %s photo.png [doublings]\n", argv[0]);
    return 2;
  }
  // Faces under about 80 pixels are found in the photograph enlarged by
  // doublings (0 to 3); points and boxes come back in the photograph's pixels.
  const int doublings = argc == 3 ? std::atoi(argv[2]) : 0;
  // Text that isn't a number reads as 0 from atoi and so means no enlargement.
  if (doublings < 0 || doublings > 3) {
    std::fprintf(stderr, "landmark reference: doublings are 0 to 3\n");
    return 2;
  }
  try {
    int width = 0, height = 0, channels = 0;
    // The final 3 makes stb deliver packed R, G, B bytes whatever the file holds; channels
    // receives the file's own count and isn't used.
    unsigned char* rgb = stbi_load(argv[1], &width, &height, &channels, 3);
    if (rgb == nullptr) {
      std::fprintf(stderr, "landmark reference: cannot read %s\n", argv[1]);
      return 1;
    }
    // dlib takes rows before columns, here and in image[y][x].
    dlib::array2d<dlib::rgb_pixel> image(height, width);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const unsigned char* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
        image[y][x] = dlib::rgb_pixel(p[0], p[1], p[2]);
      }
    }
    // The pixels have been copied, so the buffer can go before detection starts.
    stbi_image_free(rgb);
    for (int i = 0; i < doublings; ++i) dlib::pyramid_up(image);
    // Factor from the enlarged image back to the photograph: 2 doublings give 1/4, so x = 200 is
    // reported as 50.
    const double unit = 1.0 / (1 << doublings);
    dlib::frontal_face_detector detector = dlib::get_frontal_face_detector();
    dlib::shape_predictor predictor;
    // A model file that can't be opened throws, which ends in the catch below with exit code 1.
    dlib::deserialize(DZ_DLIB_SHAPE_MODEL) >> predictor;
    nlohmann::json faces = nlohmann::json::array();
    // With no face found the loop doesn't run, and the output has an empty "faces" array with exit
    // code 0.
    for (const dlib::rectangle& box : detector(image)) {
      const dlib::full_object_detection shape = predictor(image, box);
      nlohmann::json points = nlohmann::json::array();
      for (unsigned long i = 0; i < shape.num_parts(); ++i) {
        // dlib's coordinates are whole numbers and stay integers in the JSON here; multiplying by
        // unit would turn them into floating-point values.
        if (doublings == 0) {
          points.push_back({shape.part(i).x(), shape.part(i).y()});
        } else {
          points.push_back({shape.part(i).x() * unit, shape.part(i).y() * unit});
        }
      }
      if (doublings == 0) {
        // dlib's right and bottom are the last pixels inside the box, so its width is right - left
        // + 1.
        faces.push_back({{"box", {box.left(), box.top(), box.right(), box.bottom()}}, {"points68", points}});
      } else {
        faces.push_back({{"box", {box.left() * unit, box.top() * unit, box.right() * unit, box.bottom() * unit}},
                         {"points68", points}});
      }
    }
    const std::string name = argv[1];
    // Printed only once every face is done, so a failure before this leaves standard output empty.
    // A name without a slash stays whole, since npos + 1 wraps to 0.
    std::cout << nlohmann::json{{"about", "dlib 19.24 frontal face detector and shape_predictor_68_face_landmarks "
                                          "(Debian libdlib-data) on " + name.substr(name.find_last_of('/') + 1) +
                                          "; image pixels, x right, y down"},
                                {"faces", faces}}
                     .dump(1)
              << "\n";
  } catch (const std::exception& e) {
    std::fprintf(stderr, "landmark reference: %s\n", e.what());
    return 1;
  }
  return 0;
}
