#pragma once
// doc_pdf and pdf_docx: Microsoft Word through its COM automation (a fixed
// PowerShell script, which only Windows can run; here the platform's
// programs answer for it), and LibreOffice headless when Word fails. Each
// LibreOffice run has its own work folder and profile in the user's private
// temporary folder, and a time limit: a document can make it hang.
#include <filesystem>
#include <string>
#include <string_view>

#include "files/convert.h"

namespace tarnel::files {

// The last Word failure's log, in the user's private temporary folder.
inline constexpr const char* kWordLogName = "tarnel_convert.log";

// The Word error as the reply shows it: white space runs collapsed and
// trimmed, at most 108 characters and "…" after.
std::string shorten_word_error(std::string_view text);

Result<std::filesystem::path> convert_office_document(ConvertContext& ctx, const std::filesystem::path& source,
                                                      bool to_pdf);

}  // namespace tarnel::files
