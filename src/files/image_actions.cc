/*
 * Passes an image operation on to the file codecs module, or returns the error from getting it.
 */
#include "files/image_actions.h"

#include "files/file_codecs.h"

namespace tarnel::files {

FileResult<FileToolResult> run_image_action(std::string_view op, const std::vector<std::string>& paths) {
  auto codecs = file_codecs();
  if (!codecs) return detail_error(codecs.error());
  return (*codecs)->image_action(op, paths);
}

}  // namespace tarnel::files
