#include "app/run.h"
#include "common/utf8.h"

namespace tarnel {

std::string webview_args_value(const char* current) {
  if (!current || !is_utf8(current)) return kAutoplayFlag;
  std::string value(current);
  // Any autoplay policy already named stays, whatever it says.
  if (value.find("--autoplay-policy") != std::string::npos) return value;
  return value + " " + kAutoplayFlag;
}

}  // namespace tarnel
