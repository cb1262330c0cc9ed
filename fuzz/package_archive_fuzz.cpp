// Turns the fuzz bytes into a well-formed gzip-compressed tar, so the fuzzer explores names,
// types and sizes rather than compression: each entry is a type byte, a name length byte, the
// name, a declared-size byte and that many content bytes (a size beyond what is left cuts the
// entry short). A type byte of 'x' or 'L' makes a pax path or GNU long-name record instead.
#include <cstdint>
#include <string>

#include "extraction_harness.h"
#include "support/tar_builder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto take = [&input](std::size_t count) {
    const std::string_view taken = input.substr(0, count);
    input.remove_prefix(taken.size());
    return taken;
  };
  lanvex::testing::TarBuilder tar;
  while (input.size() >= 3) {
    const char type = input[0];
    const auto nameLength = static_cast<unsigned char>(input[1]);
    input.remove_prefix(2);
    const std::string_view name = take(nameLength);
    if (input.empty()) break;
    const auto declared = static_cast<unsigned char>(input[0]);
    input.remove_prefix(1);
    if (type == 'x') {
      tar.paxPath(name);
    } else if (type == 'L') {
      tar.gnuLongName(name);
    } else {
      tar.entry(name, type, take(declared), declared);
    }
  }
  lanvex::fuzzing::extractAndCheck(lanvex::testing::gzipped(tar.tar()));
  return 0;
}
