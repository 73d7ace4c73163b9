/*
 * Runs the lookup and the request handling against a small table compressed on the spot. One
 * table-driven test walks the fallback chain; the others pin the headers and the exactness of
 * keys. The fixture always holds the page, so each request here ends in a 200, even for an unknown
 * path.
 */
#include "config/assets.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarnel {
namespace {

// `size` goes in as the buffer's capacity and comes back as the compressed length, to which the
// buffer is then cut.
std::vector<unsigned char> pack(std::string_view text) {
  size_t size = BrotliEncoderMaxCompressedSize(text.size()) + 16;
  std::vector<unsigned char> out(size);
  EXPECT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
                                    reinterpret_cast<const uint8_t*>(text.data()), &size, out.data()));
  out.resize(size);
  return out;
}

// A small table shaped like the real build output.
struct Fixture {
  // Order matters here: the table's entries are views of the vectors above it, and `assets` is a
  // view of the table. Members are initialised in declaration order, so the bytes must come first.
  // A copied Fixture would still point into the one it was copied from.
  std::vector<unsigned char> page = pack("<!doctype html><div id=\"root\"></div>");
  std::vector<unsigned char> script = pack("console.log(1)");
  std::vector<unsigned char> style = pack("body{}");
  std::vector<unsigned char> sound = pack("RIFF....WAVE");
  std::vector<unsigned char> icon = pack("<svg/>");
  std::vector<unsigned char> docs = pack("<p>docs</p>");
  std::vector<unsigned char> spaced = pack("spaced");
  // Not a valid brotli stream, so its key exists but its lookup gives none.
  const unsigned char broken[3] = {1, 2, 3};
  std::vector<EmbeddedAsset> table{
      {"/index.html", page},        {"/assets/index-AbC123.js", script}, {"/assets/index-Xy9.css", style},
      {"/assets/drop-Q1.wav", sound}, {"/tarnel.svg", icon},               {"/docs/index.html", docs},
      {"/a b.txt", spaced},          {"/broken.js", broken},
  };
  AssetProvider assets{table};
};

std::string body(const AssetResponse& r) { return {r.body.begin(), r.body.end()}; }

TEST(ServeAsset, AnswersEveryPathByTheFallbackChain) {
  Fixture f;
  // The expected body tells which entry answered, since status and type are the same for the page
  // and the docs.
  struct Case {
    std::string path, type, body;
  } cases[] = {
      {"/", "text/html", "<!doctype html><div id=\"root\"></div>"},
      {"", "text/html", "<!doctype html><div id=\"root\"></div>"},
      {"/index.html", "text/html", "<!doctype html><div id=\"root\"></div>"},
      {"/assets/index-AbC123.js", "text/javascript", "console.log(1)"},
      {"/assets/index-Xy9.css?v=2", "text/css", "body{}"},
      {"/assets/index-Xy9.css#top", "text/css", "body{}"},
      {"/assets/drop-Q1.wav", "audio/x-wav", "RIFF....WAVE"},
      {"/tarnel.svg", "image/svg+xml", "<svg/>"},
      {"/docs", "text/html", "<p>docs</p>"},           // path + "/index.html"
      {"/docs/", "text/html", "<p>docs</p>"},          // one trailing "/" dropped
      {"/index", "text/html", "<!doctype html><div id=\"root\"></div>"},  // path + ".html"
      {"/a%20b.txt", "application/octet-stream", "spaced"},               // percent-decoded
      {"/nothing/here", "text/html", "<!doctype html><div id=\"root\"></div>"},
      {"/INDEX.HTML", "text/html", "<!doctype html><div id=\"root\"></div>"},  // keys are case-sensitive
      {"/broken.js", "text/html", "<!doctype html><div id=\"root\"></div>"},   // undecodable stream: no hit
  };
  for (const auto& c : cases) {
    // Names the failing path, as all cases share the same assertions.
    SCOPED_TRACE(c.path);
    auto r = serve_asset(f.assets, c.path, "tarnel://app");
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.content_type, c.type);
    EXPECT_EQ(body(r), c.body);
  }
}

TEST(ServeAsset, HeadersCarryTypeAndOriginButNoPolicy) {
  Fixture f;
  auto r = serve_asset(f.assets, "/assets/index-Xy9.css", "tarnel://app");
  std::vector<std::pair<std::string, std::string>> expected{{"Content-Type", "text/css"},
                                                            {"Access-Control-Allow-Origin", "tarnel://app"}};
  // Compares the whole list, so an added header or another order fails too.
  EXPECT_EQ(r.headers, expected);
  for (const auto& [name, value] : r.headers) EXPECT_NE(name, "Content-Security-Policy");
}

TEST(LookupAsset, IsExactAndDecodesEveryTime) {
  Fixture f;
  EXPECT_EQ(f.assets.lookup_asset("/tarnel.svg").value(), std::vector<unsigned char>({'<', 's', 'v', 'g', '/', '>'}));
  // The leading "/" is part of the key; adding it is serve_asset's work, not the lookup's.
  EXPECT_FALSE(f.assets.lookup_asset("tarnel.svg"));
  EXPECT_FALSE(f.assets.lookup_asset("/Tarnel.svg"));
  // Fails outright here, whereas serve_asset goes on to the page for the same key.
  EXPECT_FALSE(f.assets.lookup_asset("/broken.js"));
}

}  // namespace
}  // namespace tarnel
