// The platform this build targets, named the way catalogue packages and status records name it.
// Everything here is decided by the compiler's target macros, so a build only ever knows itself.
#pragma once

#include <string_view>

#if defined(_WIN32)
#define LANVEX_OPERATING_SYSTEM "windows"
#elif defined(__APPLE__) && defined(__MACH__)
#define LANVEX_OPERATING_SYSTEM "darwin"
#elif defined(__linux__)
#define LANVEX_OPERATING_SYSTEM "linux"
#elif defined(__FreeBSD__)
#define LANVEX_OPERATING_SYSTEM "freebsd"
#else
#error "unsupported operating system"
#endif

#if defined(__x86_64__) || defined(_M_X64) || defined(_M_AMD64)
#define LANVEX_ARCHITECTURE "amd64"
#elif defined(__aarch64__) || defined(_M_ARM64)
#define LANVEX_ARCHITECTURE "arm64"
#elif defined(__i386__) || defined(_M_IX86)
#define LANVEX_ARCHITECTURE "386"
#elif defined(__arm__) || defined(_M_ARM)
#define LANVEX_ARCHITECTURE "arm"
#elif defined(__riscv) && __riscv_xlen == 64
#define LANVEX_ARCHITECTURE "riscv64"
#elif defined(__powerpc64__) && defined(__LITTLE_ENDIAN__)
#define LANVEX_ARCHITECTURE "ppc64le"
#else
#error "unsupported processor architecture"
#endif

namespace lanvex {

// The operating system's name: "windows", "darwin", "linux" or "freebsd".
inline constexpr std::string_view operatingSystemName = LANVEX_OPERATING_SYSTEM;

// The processor's name: "amd64", "arm64", "386", "arm", "riscv64" or "ppc64le".
inline constexpr std::string_view architectureName = LANVEX_ARCHITECTURE;

// The key that selects this build's package in the catalogue, such as "linux-amd64".
inline constexpr std::string_view platformKey = LANVEX_OPERATING_SYSTEM "-" LANVEX_ARCHITECTURE;

// The platform as the chain's status record shows it, such as "linux/amd64".
inline constexpr std::string_view platformText = LANVEX_OPERATING_SYSTEM "/" LANVEX_ARCHITECTURE;

// What an engine's base name needs appended to become its file name: ".exe" on Windows only.
#if defined(_WIN32)
inline constexpr std::string_view engineExecutableSuffix = ".exe";
#else
inline constexpr std::string_view engineExecutableSuffix = "";
#endif

}  // namespace lanvex

#undef LANVEX_OPERATING_SYSTEM
#undef LANVEX_ARCHITECTURE
