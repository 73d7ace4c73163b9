// Runs one image action the way `file_action` does, for the image benchmark
// (bench/image_bench.py), which times it beside other programs.
//
//   image_action_cli fixtures <folder>   writes photo.jpg (6000 x 4000) and
//                                         subject.png (2000 x 2000)
//   image_action_cli <op> <path>...      e.g. png photo.jpg
#include <cstdio>
#include <string>
#include <vector>

#include "files/image/image_codec.h"
#include "files/image_actions.h"

namespace {

using vips::VImage;

// A photograph stand-in: smooth structure at several scales with a little
// grain, so that it compresses like a photo rather than like noise or flat
// colour.
VImage photo_like(int w, int h) {
  std::vector<VImage> bands;
  for (int cell : {512, 300, 180}) {
    VImage p = VImage::perlin(w, h, VImage::option()->set("cell_size", cell)->set("seed", cell));
    bands.push_back(p);
  }
  VImage rgb = VImage::bandjoin(bands);
  VImage grain = VImage::gaussnoise(w, h, VImage::option()->set("sigma", 4.0)->set("mean", 0.0));
  return ((rgb * 110 + 128) + grain).cast(VIPS_FORMAT_UCHAR).copy(
      VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
}

int make_fixtures(const std::string& folder) {
  tarnel::files::ensure_vips();
  photo_like(6000, 4000).jpegsave((folder + "/photo.jpg").c_str(), VImage::option()->set("Q", 90));
  // A textured disc on a gently graded light background.
  const int side = 2000;
  VImage xy = VImage::xyz(side, side);
  VImage dx = xy[0] - side / 2.0, dy = xy[1] - side / 2.0;
  VImage inside = (dx * dx + dy * dy) < (650.0 * 650.0);
  VImage background = (xy[1] * (20.0 / side) + 225).cast(VIPS_FORMAT_UCHAR);
  VImage bg3 = VImage::bandjoin({background, background, background});
  VImage subject = inside.ifthenelse(photo_like(side, side), bg3);
  subject.copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB))
      .pngsave((folder + "/subject.png").c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s fixtures <folder> | <op> <path>...\n", argv[0]);
    return 2;
  }
  const std::string op = argv[1];
  if (op == "fixtures") return make_fixtures(argv[2]);
  std::vector<std::string> paths(argv + 2, argv + argc);
  auto result = tarnel::files::run_image_action(op, paths);
  if (!result) {
    std::fprintf(stderr, "%s\n", tarnel::files::to_json(result.error()).dump().c_str());
    return 1;
  }
  std::printf("%s\n", tarnel::files::to_json(*result).dump().c_str());
  return 0;
}
