/*
 * Samples tone curves at 256 input levels. Each public function picks a curve per channel and
 * hands it to Make, which turns the results into bytes through Level.
 */
#include "beautify_tables_generator.h"

#include <cmath>

namespace beautify_tables {
namespace {

uint8_t Level(double v) {
  const double scaled = std::floor(v * 255.0 + 0.5);
  return static_cast<uint8_t>(scaled < 0 ? 0 : (scaled > 255 ? 255 : scaled));
}

// Needs b above 1, since log(1) would make the divisor zero. For b = 4, an input of 0.5 gives
// about 0.66.
double LogCurve(double x, double b) { return std::log1p((b - 1.0) * x) / std::log(b); }

template <typename R, typename G, typename B>
Table Make(const std::string& name, R red, G green, B blue) {
  Table table{name, std::vector<uint8_t>(256 * 3)};
  for (int i = 0; i < 256; ++i) {
    const double x = i / 255.0;
    table.pixels[i * 3 + 0] = Level(red(x));
    table.pixels[i * 3 + 1] = Level(green(x));
    table.pixels[i * 3 + 2] = Level(blue(x));
  }
  return table;
}

}  // namespace

Table Whiten(int mode) {
  static const char* const kNames[3] = {"lookupWhitenSigmoid", "lookupWhitenSigmoid2",
                                        "lookupWhitenSigmoid3"};
  // Modes outside 0 to 2 take the nearest one, which keeps the name index in range.
  const int m = mode < 0 ? 0 : (mode > 2 ? 2 : mode);
  const double b = 2.0 * (1 << m);
  auto curve = [b](double x) { return LogCurve(x, b); };
  return Make(kNames[m], curve, curve, curve);
}

Table Redden() {
  auto same = [](double x) { return x; };
  return Make("lookupReddenSigmoid", [](double x) { return LogCurve(x, 3.0); }, same, same);
}

Table Contrast() {
  auto logistic = [](double x) { return 1.0 / (1.0 + std::exp(-8.0 * (x - 0.5))); };
  // The raw logistic runs only from about 0.018 to 0.982, so its end values are needed to stretch
  // it to 0 and 1.
  const double low = logistic(0.0), high = logistic(1.0);
  auto curve = [=](double x) { return (logistic(x) - low) / (high - low); };
  return Make("lookupContrastSigmoid", curve, curve, curve);
}

std::vector<Table> AllTables() { return {Whiten(0), Whiten(1), Whiten(2), Redden(), Contrast()}; }

}  // namespace beautify_tables
