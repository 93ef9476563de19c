/*
 * Converts the parent's row spans to anchor spans in bitmap coordinates, shrinks them when the
 * soft edge is wider than the margin, then paints in two passes. The first stamps a round kernel
 * along the anchors' outline; the second fills their interior and clears the parent's pixels. This
 * order matters because stamps also land under the parent.
 */
#include "ui/wnd_shadow_raster.h"

#include <algorithm>
#include <cmath>
#include <vector>

// The top byte stays zero so that callers can OR in the alpha. Division truncates: channel 50 at
// alpha 30 gives 1500 / 255 = 5.
std::uint32_t PremultiplyColor(COLORREF colour, std::uint8_t alpha) {
  const std::uint32_t r = GetRValue(colour) * alpha / 255u;
  const std::uint32_t g = GetGValue(colour) * alpha / 255u;
  const std::uint32_t b = GetBValue(colour) * alpha / 255u;
  return (r << 16) | (g << 8) | b;
}

namespace {

class ShadowImage {
 public:
  ShadowImage(platform::Bitmap& bitmap) : bitmap_(bitmap) {}
  int width() const { return bitmap_.width(); }
  int height() const { return bitmap_.height(); }

  // Fills columns [from, to) of row y, clipped to the image.
  void Fill(int y, int from, int to, std::uint32_t value) {
    if (y < 0 || y >= height()) return;
    from = std::max(from, 0);
    to = std::min(to, width());
    if (from < to) std::fill(bitmap_.row(y) + from, bitmap_.row(y) + to, value);
  }
  // Keeps the larger of the pixel and `value`, compared as whole 32-bit numbers.
  void Max(int y, int x, std::uint32_t value) {
    if (y < 0 || y >= height() || x < 0 || x >= width()) return;
    std::uint32_t& p = bitmap_.row(y)[x];
    // Alpha is the top byte and all stamps share one colour, so the more opaque pixel wins and
    // overlapping stamps don't add up.
    p = std::max(p, value);
  }

 private:
  platform::Bitmap& bitmap_;
};

}  // namespace

platform::Bitmap RasterizeShadow(int pw, int ph, const ShadowParams& params,
                                 std::span<const ShadowSpan> rows) {
  const int s = params.size;
  const int sh = std::max(params.sharpness, 0);
  const auto d = static_cast<std::uint8_t>(std::clamp(params.darkness, 0, 255));
  const int xo = params.x_offset;
  const int yo = params.y_offset;
  const int W = pw + 2 * s;
  const int H = ph + 2 * s;
  if (pw <= 0 || ph <= 0 || W <= 0 || H <= 0) return {};
  platform::Bitmap bitmap(W, H, platform::PixelFormat::Argb32, 0);
  ShadowImage image(bitmap);

  // Begin lies past end, so a max of begins and min of ends that includes this span stays empty.
  const ShadowSpan empty{pw, 0};
  const int neg = std::max(-s, 0);
  const int n = std::max(ph, H);
  // Anchor spans of the shadow's rows (with a sentinel row at each end), the parent's spans.
  std::vector<ShadowSpan> A(static_cast<std::size_t>(n) + 2, empty);
  std::vector<ShadowSpan> O(static_cast<std::size_t>(ph), empty);
  for (int y = 0; y < ph; ++y) {
    ShadowSpan row{0, pw};
    if (!rows.empty()) {
      row = static_cast<std::size_t>(y) < rows.size() ? rows[y] : empty;
      row.begin = std::max(row.begin, 0);
      row.end = std::min(row.end, pw);
    }
    // The 1 skips the leading sentinel. With size -5, S() makes bitmap row 0 read parent row 5.
    ShadowSpan& anchor = A[static_cast<std::size_t>(y + 1 + std::max(s, 0))];
    if (row.begin < row.end) {
      anchor = {row.begin + s, row.end + s};
      O[y] = row;
    } else {
      anchor = empty;
      O[y] = empty;
    }
  }
  // Erosion: each round shrinks the shape by one pixel on every side.
  if (sh > s) {
    std::vector<ShadowSpan> T(A.size(), empty);
    // With size 5 and sharpness 8, three rounds move a full rectangle's left anchor from 5 to 8,
    // so a kernel of radius 8 just reaches column 0.
    for (int round = 0; round < sh - s; ++round) {
      for (int j = 1; j <= n; ++j) {
        T[j].begin = std::max({A[j - 1].begin, A[j].begin, A[j + 1].begin}) + 1;
        T[j].end = std::min({A[j - 1].end, A[j].end, A[j + 1].end}) - 1;
      }
      A.swap(T);
    }
  }
  const auto S = [&](int i) { return A[static_cast<std::size_t>(i + neg + 1)]; };

  // The round kernel of the soft edge.
  const int K = std::max(s, sh);
  const int C = s > sh ? s - sh : 0;
  const int side = 2 * K + 1;
  std::vector<std::uint32_t> kernel(static_cast<std::size_t>(side) * side, 0);
  for (int r = 0; r < side; ++r) {
    for (int q = 0; q < side; ++q) {
      const double dist = std::sqrt(double((r - K) * (r - K)) + double((q - K) * (q - K)));
      std::uint32_t value = 0;
      if (dist < C) {
        value = (std::uint32_t(d) << 24) | PremultiplyColor(params.colour, d);
      } else if (dist <= K) {
        // With size 3, sharpness 1 and darkness 255, C is 2: distance 2 gives 255 and distance 3
        // gives 127.
        const auto f = static_cast<std::uint32_t>((1.0 - (dist - C) / (sh + 1)) * d);
        value = (f << 24) | PremultiplyColor(params.colour, static_cast<std::uint8_t>(f & 0xFF));
      }
      kernel[static_cast<std::size_t>(r) * side + q] = value;
    }
  }
  const auto stamp = [&](int i, int j) {
    for (int k = 0; k < side; ++k) {
      const std::uint32_t* row = kernel.data() + static_cast<std::size_t>(k) * side;
      for (int q = 0; q < side; ++q) image.Max(i - K + k, j - K + q, row[q]);
    }
  };
  // Soft edges: stamped wherever a row's span reaches beyond the rows above and below.
  for (int i = K; i < H - K; ++i) {
    const ShadowSpan cur = S(i), up = S(i - 1), down = S(i + 1);
    if (cur.begin >= cur.end) continue;
    int j = cur.begin;
    // A row beginning at 30 with neighbours at 30 and 33 is stamped at 30 to 33. Beside an empty
    // neighbour, the two loops together stamp the whole row.
    for (const int stop = std::min(std::max(up.begin, down.begin) + 1, cur.end); j < stop; ++j)
      stamp(i, j);
    for (j = std::max(j, std::min(up.end, down.end) - 1); j < cur.end; ++j) stamp(i, j);
  }
  // The solid part, and the transparent hole under the parent.
  const std::uint32_t centre = (std::uint32_t(d) << 24) | PremultiplyColor(params.colour, d);
  // The range also covers hole rows that an offset pushes into the soft edge: size and sharpness
  // 30 with y offset 10 start at row 20, not 30.
  const int first = std::min(K, std::max(s - yo, 0));
  const int last = std::min(std::max(H - K, std::min(ph + s - yo, ph + 2 * s)), H);
  for (int i = std::max(first, 0); i < last; ++i) {
    const ShadowSpan cur = S(i);
    const int r = i - s + yo;
    if (r < 0 || r >= ph) {
      image.Fill(i, cur.begin, cur.end, centre);
      continue;
    }
    // For an empty parent row b lies beyond e, so the two solid fills overlap and cover the whole
    // anchor span.
    const int b = O[r].begin + s - xo;
    const int e = O[r].end + s - xo;
    image.Fill(i, cur.begin, std::min(b, cur.end), centre);
    image.Fill(i, std::max(b, 0), std::min(e, W), 0);
    image.Fill(i, std::max(e, cur.begin), cur.end, centre);
  }
  return bitmap;
}
