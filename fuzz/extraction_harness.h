// What both extraction fuzz targets do with a package's bytes: extract them into a fresh
// directory and trap unless everything that landed there is a plain file or directory in an
// allowed place, whether the extraction succeeded or not.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "install/package_extraction.h"
#include "platform/platform_key.h"
#include "platform/private_file.h"

namespace lanvex::fuzzing {

inline void extractAndCheck(std::string_view packageBytes) {
  static const std::filesystem::path work = [] {
    Result<std::filesystem::path> created =
        createPrivateTemporaryDirectory(std::filesystem::temp_directory_path(), "lanvex-fuzz-");
    if (!created) std::abort();
    return *created;
  }();
  const auto package = work / "package.tar.gz";
  const auto destination = work / "extracted";
  std::filesystem::remove_all(destination);
  std::filesystem::create_directory(destination);
  std::ofstream(package, std::ios::binary | std::ios::trunc).write(packageBytes.data(), static_cast<std::streamsize>(packageBytes.size()));
  // Small limits keep a declared size from making the fuzzer write gigabytes.
  (void)extractPackage(package, destination, platformKey, ExtractionLimits{1 << 20, 4 << 20});
  for (const auto& entry : std::filesystem::recursive_directory_iterator(destination)) {
    const std::string name = entry.path().lexically_relative(destination).generic_string();
    const auto type = entry.symlink_status().type();
    if (type == std::filesystem::file_type::directory) {
      if (!allowedPackagePath(name, '5')) __builtin_trap();
    } else if (type != std::filesystem::file_type::regular || !allowedPackagePath(name, '0')) {
      __builtin_trap();
    }
  }
  // Nothing may appear beside the destination either.
  for (const auto& entry : std::filesystem::directory_iterator(work)) {
    const auto name = entry.path().filename();
    if (name != "package.tar.gz" && name != "extracted") __builtin_trap();
  }
}

}  // namespace lanvex::fuzzing
