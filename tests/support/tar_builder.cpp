#include "support/tar_builder.h"

#include <cstdio>
#include <stdexcept>

#include <archive.h>
#include <archive_entry.h>

namespace lanvex::testing {

namespace {

std::string header(std::string_view name, char type, std::int64_t size, std::string_view linkName) {
  std::string block(512, '\0');
  block.replace(0, std::min<std::size_t>(name.size(), 100), name.substr(0, 100));
  std::snprintf(block.data() + 100, 8, "%07o", 0644);
  std::snprintf(block.data() + 108, 8, "%07o", 0);
  std::snprintf(block.data() + 116, 8, "%07o", 0);
  std::snprintf(block.data() + 124, 12, "%011llo", static_cast<unsigned long long>(size));
  std::snprintf(block.data() + 136, 12, "%011o", 0);
  block[156] = type;
  block.replace(157, std::min<std::size_t>(linkName.size(), 100), linkName.substr(0, 100));
  block.replace(257, 6, std::string("ustar\0", 6));
  block.replace(263, 2, "00");
  // The checksum counts its own field as spaces.
  block.replace(148, 8, "        ");
  unsigned sum = 0;
  for (const char c : block) sum += static_cast<unsigned char>(c);
  std::snprintf(block.data() + 148, 8, "%06o", sum);
  block[155] = ' ';
  return block;
}

std::string padded(std::string_view content) {
  std::string out(content);
  out.append((512 - content.size() % 512) % 512, '\0');
  return out;
}

}  // namespace

TarBuilder& TarBuilder::entry(std::string_view name, char type, std::string_view content,
                              std::optional<std::int64_t> declaredSize, std::string_view linkName) {
  bytes_ += header(name, type, declaredSize.value_or(static_cast<std::int64_t>(content.size())), linkName);
  bytes_ += padded(content);
  return *this;
}

TarBuilder& TarBuilder::paxPath(std::string_view path) {
  // A record is "LENGTH path=VALUE\n", LENGTH counting the whole record including itself.
  const std::string body = " path=" + std::string(path) + "\n";
  std::size_t length = body.size() + 1;
  while (std::to_string(length).size() + body.size() != length) ++length;
  return entry("PaxHeaders/next", 'x', std::to_string(length) + body);
}

TarBuilder& TarBuilder::gnuLongName(std::string_view name) {
  return entry("././@LongLink", 'L', std::string(name) + '\0');
}

std::string gzipped(std::string_view bytes) {
  archive* writer = archive_write_new();
  archive_write_add_filter_gzip(writer);
  archive_write_set_format_raw(writer);
  archive_write_set_bytes_in_last_block(writer, 1);
  std::string out(bytes.size() + 65536, '\0');
  std::size_t used = 0;
  archive_write_open_memory(writer, out.data(), out.size(), &used);
  archive_entry* entry = archive_entry_new();
  archive_entry_set_filetype(entry, AE_IFREG);
  archive_write_header(writer, entry);
  archive_write_data(writer, bytes.data(), bytes.size());
  archive_entry_free(entry);
  if (archive_write_close(writer) != ARCHIVE_OK) throw std::runtime_error("gzip failed");
  archive_write_free(writer);
  out.resize(used);
  return out;
}

}  // namespace lanvex::testing
