/*
 * Cuts the subject out of an RGBA raster in place. One threshold t, taken from the colour spread
 * of the border samples, steers both the flood fill and the soft alpha. The mask is the shared
 * state: the fill and the speck pass write it, and the ring, the local background colours and the
 * alpha derive from it, so it has to be final before the ring is built. Pixel bytes are written
 * only in the last two loops, after the last failure return, so a failure leaves the image
 * unchanged.
 */
#include "files/image/background_removal.h"

#include <algorithm>
#include <cmath>
#include <deque>

namespace tarnel::files {

namespace {

constexpr uint8_t kBackground = 1;
constexpr uint8_t kSubject = 0;
constexpr uint8_t kFarFromOutline = 255;

float lab_dist(const LabTriple& a, const LabTriple& b) {
  const float dl = a[0] - b[0], da = a[1] - b[1], db = a[2] - b[2];
  return std::sqrt(dl * dl + da * da + db * db);
}

// The straight segment replaces the cube root near zero; both give about 0.2069 at 0.008856, so
// the curve has no jump.
float lab_f(float t) { return t > 0.008856f ? std::cbrt(t) : 7.787f * t + 16.0f / 116.0f; }

// Calls fn(neighbour index) for each 4-neighbour inside the image.
template <typename Fn>
void for_each_neighbour(uint32_t i, uint32_t w, uint32_t h, Fn&& fn) {
  const uint32_t x = i % w, y = i / w;
  if (x > 0) fn(i - 1);
  if (x + 1 < w) fn(i + 1);
  if (y > 0) fn(i - w);
  if (y + 1 < h) fn(i + w);
}

// The border band, row by row from the top: whole rows in the top and bottom
// bands, the first and last `band` pixels of the rows between.
std::vector<uint32_t> border_list(uint32_t w, uint32_t h, uint32_t band) {
  // Needs 2 * band <= w, or the left and right runs of a row would overlap and list pixels twice.
  std::vector<uint32_t> list;
  for (uint32_t y = 0; y < h; ++y) {
    const uint32_t row = y * w;
    if (y < band || y >= h - band) {
      for (uint32_t x = 0; x < w; ++x) list.push_back(row + x);
    } else {
      for (uint32_t x = 0; x < band; ++x) list.push_back(row + x);
      for (uint32_t x = w - band; x < w; ++x) list.push_back(row + x);
    }
  }
  return list;
}

// Clamps before the cast, since converting an out-of-range float to a byte is undefined. The
// fraction is dropped: 254.9 gives 254.
uint8_t clamp_byte(float v) { return static_cast<uint8_t>(std::clamp(v, 0.0f, 255.0f)); }

}  // namespace

LinearTable make_linear_table() {
  LinearTable table{};
  for (int i = 0; i < 256; ++i) {
    const double v = i / 255.0;
    table[i] = static_cast<float>(v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4));
  }
  return table;
}

LabTriple linear_rgb_to_lab(uint8_t r8, uint8_t g8, uint8_t b8, const LinearTable& table) {
  const float r = table[r8], g = table[g8], b = table[b8];
  const float x = (0.4124564f * r + 0.3575761f * g + 0.1804375f * b) / 0.95047f;
  const float y = 0.2126729f * r + 0.7151522f * g + 0.072175f * b;
  const float z = (0.0193339f * r + 0.119192f * g + 0.9503041f * b) / 1.08883f;
  const float fx = lab_f(x), fy = lab_f(y), fz = lab_f(z);
  return {116.0f * fy - 16.0f, 500.0f * (fx - fy), 200.0f * (fy - fz)};
}

float median_lab_channel(const std::vector<LabTriple>& values, int channel) {
  std::vector<float> sorted;
  sorted.reserve(values.size());
  for (const auto& v : values) sorted.push_back(v[channel]);
  std::sort(sorted.begin(), sorted.end());
  return sorted[sorted.size() / 2];
}

std::variant<std::monostate, BackgroundFailure> remove_background(Raster8& image) {
  const uint32_t w = image.width, h = image.height;
  // Multiplied in 64 bits so that long sides cannot wrap below the limit. Past this check n is at
  // most 36,000,000, so 4 * i fits in 32 bits.
  const uint64_t n64 = uint64_t{w} * h;
  if (n64 > kMaxBackgroundPixels) return BackgroundFailure::TooBig;
  if (w < 8 || h < 8) return BackgroundFailure::NoBackground;
  if (image.channels != 4 || !image.well_formed()) return BackgroundFailure::NoBackground;
  const uint32_t n = static_cast<uint32_t>(n64);
  uint8_t* px = image.pixels.data();

  const LinearTable table = make_linear_table();
  std::vector<LabTriple> lab(n);
  {
    // Pictures repeat their colours (a plain background above all): a small
    // direct-mapped cache of exact results saves most of the cube roots.
    struct Cached {
      // No 24-bit colour equals UINT32_MAX, so an unused slot never matches.
      uint32_t rgb = UINT32_MAX;
      LabTriple lab;
    };
    std::vector<Cached> cache(1 << 16);
    for (uint32_t i = 0; i < n; ++i) {
      const uint32_t rgb = uint32_t{px[4 * i]} << 16 | uint32_t{px[4 * i + 1]} << 8 | px[4 * i + 2];
      // The product wraps modulo 2^32 and its top 16 bits pick one of 65536 slots. Colours that
      // share a slot overwrite each other, which costs only a recomputation.
      Cached& slot = cache[(rgb * 2654435761u) >> 16];
      if (slot.rgb != rgb) slot = {rgb, linear_rgb_to_lab(px[4 * i], px[4 * i + 1], px[4 * i + 2], table)};
      lab[i] = slot.lab;
    }
  }

  // The background colour and how much the border varies around it.
  const uint32_t short_side = std::min(w, h);
  const uint32_t band = short_side < 100 ? 1 : std::min<uint32_t>(6, short_side / 100);
  const std::vector<uint32_t> border = border_list(w, h, band);
  const size_t step = std::max<size_t>(1, border.size() / 20000);
  std::vector<LabTriple> samples;
  for (size_t k = 0; k < border.size(); k += step) samples.push_back(lab[border[k]]);
  const LabTriple bg = {median_lab_channel(samples, 0), median_lab_channel(samples, 1),
                        median_lab_channel(samples, 2)};
  std::vector<float> spread;
  spread.reserve(samples.size());
  for (const auto& s : samples) spread.push_back(lab_dist(s, bg));
  std::sort(spread.begin(), spread.end());
  // Taking the 60th percentile ignores the farthest samples, such as a subject touching the
  // border. A flat border has d60 = 0 and gets the minimum t = 10; d60 = 4 gives 16; from 8.8 on,
  // t stays at 28.
  const float d60 = spread[6 * spread.size() / 10];
  const float t = std::min(28.0f, std::max(10.0f, 2.5f * d60 + 6.0f));

  std::vector<float> dist(n);
  for (uint32_t i = 0; i < n; ++i) dist[i] = lab_dist(lab[i], bg);

  // Grow the background from the border: close to the background colour, or
  // a little further when the step from the pixel it came from is small
  // (a gentle gradient).
  std::vector<uint8_t> mask(n, kSubject);
  std::vector<uint32_t> queue;
  queue.reserve(border.size());
  for (uint32_t i : border) {
    if (mask[i] == kSubject && dist[i] < 1.6f * t) {
      mask[i] = kBackground;
      queue.push_back(i);
    }
  }
  // Uses an index because push_back may reallocate the queue during the loop. Pixels are marked
  // when queued, so none enters twice and the final size is the background count.
  for (size_t head = 0; head < queue.size(); ++head) {
    const uint32_t i = queue[head];
    for_each_neighbour(i, w, h, [&](uint32_t j) {
      if (mask[j] == kBackground) return;
      // With t = 10, a pixel under 10 joins outright, and one from 10 up to 24 joins only if it
      // differs from pixel i by less than 3. The cap at 24 ends a long chain of small steps.
      if (dist[j] < t || (dist[j] < 2.4f * t && lab_dist(lab[j], lab[i]) < 0.3f * t)) {
        mask[j] = kBackground;
        queue.push_back(j);
      }
    });
  }
  const uint64_t background_count = queue.size();
  // At 64 x 64, n / 200 is 20, so fewer than 20 or more than 4076 background pixels is a failure.
  if (background_count < n / 200 || background_count > n - n / 200) return BackgroundFailure::NoBackground;
  std::vector<uint32_t>().swap(queue);
  std::vector<float>().swap(dist);

  // Specks: subject regions too small to be the subject go to the background.
  {
    const uint32_t min_size = std::max<uint32_t>(12, n / 5000);
    std::vector<uint8_t> seen(n, 0);
    std::vector<uint32_t> region;
    for (uint32_t start = 0; start < n; ++start) {
      // Each start that passes yields one whole 4-connected region. Without seen, a region large
      // enough to stay would be walked again from each of its pixels.
      if (mask[start] != kSubject || seen[start]) continue;
      region.clear();
      region.push_back(start);
      seen[start] = 1;
      for (size_t head = 0; head < region.size(); ++head) {
        for_each_neighbour(region[head], w, h, [&](uint32_t j) {
          if (mask[j] == kSubject && !seen[j]) {
            seen[j] = 1;
            region.push_back(j);
          }
        });
      }
      if (region.size() < min_size)
        for (uint32_t i : region) mask[i] = kBackground;
    }
  }

  // Distance in steps (0 to 3) from the outline, on both sides of it.
  std::vector<uint8_t> ring(n, kFarFromOutline);
  std::vector<uint32_t> ring_queue;
  for (uint32_t i = 0; i < n; ++i) {
    bool outline = false;
    for_each_neighbour(i, w, h, [&](uint32_t j) { outline = outline || mask[j] != mask[i]; });
    if (outline) {
      ring[i] = 0;
      ring_queue.push_back(i);
    }
  }
  for (size_t head = 0; head < ring_queue.size(); ++head) {
    const uint32_t i = ring_queue[head];
    // Pixels at 3 are not expanded, so everything beyond keeps 255. All outline pixels are queued
    // first, so breadth-first order gives each ring pixel its smallest step count.
    if (ring[i] > 2) continue;
    for_each_neighbour(i, w, h, [&](uint32_t j) {
      if (ring[j] == kFarFromOutline) {
        ring[j] = static_cast<uint8_t>(ring[i] + 1);
        ring_queue.push_back(j);
      }
    });
  }
  std::vector<uint32_t>().swap(ring_queue);
  std::vector<uint32_t> edges;
  for (uint32_t i = 0; i < n; ++i)
    if (ring[i] <= 3) edges.push_back(i);

  std::array<float, 3> global_bg = {255.0f, 255.0f, 255.0f};
  {
    double sum[3] = {0, 0, 0};
    uint64_t count = 0;
    for (uint32_t i : border) {
      if (mask[i] != kBackground) continue;
      for (int c = 0; c < 3; ++c) sum[c] += px[4 * i + c];
      ++count;
    }
    if (count > 0)
      for (int c = 0; c < 3; ++c) global_bg[c] = static_cast<float>(sum[c] / count);
  }

  std::vector<uint8_t> alpha(n);
  for (uint32_t i = 0; i < n; ++i) alpha[i] = mask[i] == kBackground ? 0 : 255;

  // Soft alpha on the ring: how far each pixel is from the background that
  // surrounds it locally, through a smoothstep.
  std::vector<std::array<float, 3>> local(edges.size());
  for (size_t k = 0; k < edges.size(); ++k) {
    const uint32_t i = edges[k];
    const int x = static_cast<int>(i % w), y = static_cast<int>(i / w);
    double far_sum[3] = {0, 0, 0}, all_sum[3] = {0, 0, 0};
    uint32_t far_count = 0, all_count = 0;
    for (int yy = std::max(0, y - 5); yy <= std::min<int>(h - 1, y + 5); ++yy) {
      for (int xx = std::max(0, x - 5); xx <= std::min<int>(w - 1, x + 5); ++xx) {
        const uint32_t j = static_cast<uint32_t>(yy) * w + xx;
        if (mask[j] != kBackground) continue;
        // Background pixels at ring 0 or 1 may be mixed with subject colour, so they count only
        // when the window holds none farther out. The untouched value 255 also passes as far.
        const bool far = ring[j] >= 2;
        for (int c = 0; c < 3; ++c) {
          all_sum[c] += px[4 * j + c];
          if (far) far_sum[c] += px[4 * j + c];
        }
        ++all_count;
        if (far) ++far_count;
      }
    }
    std::array<float, 3> colour = global_bg;
    if (far_count > 0) {
      for (int c = 0; c < 3; ++c) colour[c] = static_cast<float>(far_sum[c] / far_count);
    } else if (all_count > 0) {
      for (int c = 0; c < 3; ++c) colour[c] = static_cast<float>(all_sum[c] / all_count);
    }
    local[k] = colour;
    const LabTriple local_lab = linear_rgb_to_lab(clamp_byte(colour[0]), clamp_byte(colour[1]),
                                                  clamp_byte(colour[2]), table);
    // Ramps from 0 at 0.7 t to 1 at 2 t: with t = 10, a distance of 7 gives alpha 0, 13.5 about
    // half and 20 gives 255. The result replaces the mask's value on both sides of the outline.
    const float e = std::clamp((lab_dist(lab[i], local_lab) - 0.7f * t) / (1.3f * t), 0.0f, 1.0f);
    alpha[i] = static_cast<uint8_t>(std::clamp(std::round((3.0f - 2.0f * e) * e * e * 255.0f), 0.0f, 255.0f));
  }
  std::vector<LabTriple>().swap(lab);

  {
    // The 3x3 mean reads a copy so that averaged pixels do not feed into later ones. Away from the
    // picture's edge count is 9: three pixels of 255 and six of 0 give 85.
    const std::vector<uint8_t> copy = alpha;
    for (uint32_t i : edges) {
      const int x = static_cast<int>(i % w), y = static_cast<int>(i / w);
      uint32_t sum = 0, count = 0;
      for (int yy = std::max(0, y - 1); yy <= std::min<int>(h - 1, y + 1); ++yy)
        for (int xx = std::max(0, x - 1); xx <= std::min<int>(w - 1, x + 1); ++xx, ++count)
          sum += copy[static_cast<uint32_t>(yy) * w + xx];
      alpha[i] = static_cast<uint8_t>(sum / count);
    }
  }

  // Take the local background's tint out of half-transparent edge pixels.
  for (size_t k = 0; k < edges.size(); ++k) {
    const uint32_t i = edges[k];
    const float a = alpha[i] / 255.0f;
    // Zero alpha would divide by zero, and full alpha has no background to remove.
    if (!(a > 0.0f && a < 0.999f)) continue;
    // Solves pixel = a * subject + (1 - a) * background for the subject: at alpha 51, a is 0.2,
    // and 210 over a background of 250 gives about 50.
    for (int c = 0; c < 3; ++c)
      px[4 * i + c] = clamp_byte((px[4 * i + c] - local[k][c] * (1.0f - a)) / a);
  }

  // Scales the input alpha, so it never rises: 100 with a computed 128 gives 50.
  for (uint32_t i = 0; i < n; ++i) px[4 * i + 3] = static_cast<uint8_t>(px[4 * i + 3] * alpha[i] / 255);
  return std::monostate{};
}

}  // namespace tarnel::files
