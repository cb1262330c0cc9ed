// A set of byte values kept as a table: one look-up per character where a chain of comparisons
// costs several, which counts in the texts that a large catalogue holds by the thousand.
#pragma once

#include <algorithm>
#include <array>
#include <string_view>

namespace lanvex {

class CharacterClass {
 public:
  // The class of the bytes for which `isMember` is true.
  template <class Predicate>
  constexpr explicit CharacterClass(Predicate isMember) {
    for (std::size_t byte = 0; byte < members_.size(); ++byte) members_[byte] = isMember(static_cast<char>(byte));
  }

  constexpr bool contains(char c) const { return members_[static_cast<unsigned char>(c)]; }
  constexpr bool containsAll(std::string_view text) const {
    return std::all_of(text.begin(), text.end(), [this](char c) { return contains(c); });
  }

 private:
  std::array<bool, 256> members_{};
};

}  // namespace lanvex
