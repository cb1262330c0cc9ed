// Test helper: tar archives written byte by byte, so a test can make exactly the hostile headers
// it needs (any name, type flag and declared size, pax and GNU long-name records, cut-off data),
// and gzip streams around them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lanvex::testing {

class TarBuilder {
 public:
  // One entry: its name (up to 100 bytes, or use a pax or GNU record first), type flag, content and
  // the size its header declares (the content's size unless given; a larger one cuts the entry).
  TarBuilder& entry(std::string_view name, char type, std::string_view content = {},
                    std::optional<std::int64_t> declaredSize = std::nullopt, std::string_view linkName = {});
  TarBuilder& file(std::string_view name, std::string_view content) { return entry(name, '0', content); }
  TarBuilder& directory(std::string_view name) { return entry(name, '5'); }

  // A pax extended header whose "path" record names the next entry.
  TarBuilder& paxPath(std::string_view path);

  // A GNU long-name record naming the next entry.
  TarBuilder& gnuLongName(std::string_view name);

  // The archive with its two zero end blocks, or without them.
  std::string tar() const { return bytes_ + std::string(1024, '\0'); }
  const std::string& withoutEnd() const { return bytes_; }

 private:
  std::string bytes_;
};

// The bytes as one gzip stream.
std::string gzipped(std::string_view bytes);

}  // namespace lanvex::testing
