// Glue over OpenCV's C contour API: one memory storage per call, results copied
// out into plain vectors before the storage is released.
#include <opencv2/core/core_c.h>
#include <opencv2/imgproc/imgproc_c.h>

#include <cstring>

#include "cvglue.h"

namespace cvglue {

namespace {

struct Storage {
  CvMemStorage* s = cvCreateMemStorage(0);
  ~Storage() {
    if (s) cvReleaseMemStorage(&s);
  }
};

Contour copy_seq(const CvSeq* seq) {
  Contour c(static_cast<size_t>(seq->total), imgbase::Point2i{0, 0});
  static_assert(sizeof(imgbase::Point2i) == sizeof(CvPoint), "point layouts match");
  if (!c.empty()) cvCvtSeqToArray(seq, c.data(), CV_WHOLE_SEQ);
  return c;
}

// Node, then its children, then its next sibling.
void walk(const CvSeq* node, std::vector<Contour>& out) {
  for (; node != nullptr; node = node->h_next) {
    out.push_back(copy_seq(node));
    walk(node->v_next, out);
  }
}

}  // namespace

void findContours(imgbase::CImageRef<unsigned char>& mask, int mode, int method,
                  std::vector<Contour>& contours) {
  const int w = mask.Width(), h = mask.Height();
  if (mask.IsNull() || w <= 0 || h <= 0) {
    contours.clear();
    return;
  }
  for (int y = 0; y < h; ++y) {
    unsigned char* row = mask.Row(y);
    for (int x = 0; x < w; ++x) row[x] = row[x] != 0 ? 1 : 0;
  }
  // OpenCV reads the header as packed rows of `w` bytes and overwrites them
  // with its tracing marks (edge pixels cleared), so it gets a packed copy and
  // the caller keeps the binarised mask.
  imgbase::CImageRef<unsigned char> packed(w, h);
  if (!packed.Allocate()) return;
  packed.CopyFrom(mask);
  CvMat header = cvMat(h, w, CV_8UC1, packed.RawData());
  Storage storage;
  if (storage.s != nullptr) {
    CvSeq* first = nullptr;
    cvFindContours(&header, storage.s, &first, sizeof(CvContour), mode, method, cvPoint(0, 0));
    if (first != nullptr) {
      cvTreeToNodeSeq(first, sizeof(CvSeq), storage.s);
      walk(first, contours);
    } else {
      contours.clear();
    }
  }
  packed.Free();
}

void approxPolyDP(const Contour& points, Contour& out, int closed, double epsilon) {
  if (points.empty()) {
    out.clear();
    return;
  }
  CvMat header = cvMat(static_cast<int>(points.size()), 1, CV_32SC2,
                       const_cast<imgbase::Point2i*>(points.data()));
  Storage storage;
  if (storage.s == nullptr) return;
  CvSeq* res = cvApproxPoly(&header, sizeof(CvContour), storage.s, CV_POLY_APPROX_DP, epsilon,
                            closed);
  if (res != nullptr && res->total > 0) out = copy_seq(res);
}

imgbase::Rect boundingRect(const Contour& points) {
  if (points.empty()) return imgbase::Rect{0, 0, 0, 0};
  CvMat header = cvMat(static_cast<int>(points.size()), 1, CV_32SC2,
                       const_cast<imgbase::Point2i*>(points.data()));
  const CvRect r = cvBoundingRect(&header, 0);
  return imgbase::Rect{r.x, r.y, r.width, r.height};
}

}  // namespace cvglue
