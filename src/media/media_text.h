#pragma once
// Text rules of the media code: Unicode white space trimming, full Unicode
// lower-casing for the substring tests of the classification, and the
// conversion of the UTF-16 texts Windows hands over.
#include <cstddef>
#include <string>
#include <string_view>

namespace tarnel::media {

// Without Unicode White_Space characters at both ends.
std::string_view trim_unicode(std::string_view utf8);
// Lower-cased code point by code point (U+0130 becomes "i̇", as in full
// lower-casing); invalid UTF-8 is replaced first.
std::string to_lower_unicode(std::string_view utf8);
// The number of code points.
size_t code_point_count(std::string_view utf8);

}  // namespace tarnel::media
