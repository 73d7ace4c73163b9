#pragma once
// The application's identity, fixed at build time.
#include <string_view>

namespace tarnel::config {

inline constexpr std::string_view kProductName = "Solvo Tarnel";
inline constexpr std::string_view kVersion = "1.0.0";
// Names the per-user folders and the single-instance guard: never change it.
inline constexpr std::string_view kIdentifier = "dev.solvotarnel.tarnel";
inline constexpr std::string_view kPackageName = "Solvo Tarnel";
inline constexpr std::string_view kPackageDescription = "A small animated window at the top of the screen";
inline constexpr std::string_view kInternalName = "solvotarnel";

}  // namespace tarnel::config
