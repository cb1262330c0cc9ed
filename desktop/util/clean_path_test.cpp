#include "util/clean_path.h"

#include <gtest/gtest.h>

namespace lanvex {
namespace {

TEST(CleanPath, ResolvesLexically) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "."},          {"/", "/"},           {"//", "/"},          {"/a/b/", "/a/b"},
      {"/a//b", "/a/b"},  {"/a/./b", "/a/b"},   {"/a/../b", "/b"},    {"/../a", "/a"},
      {"/a/b/..", "/a"},  {"a/../..", ".."},    {"../../a", "../../a"}, {"a/b/../../..", ".."},
      {"./", "."},        {"/x/.", "/x"},       {"/.hidden/..x", "/.hidden/..x"},
  };
  for (const auto& [input, expected] : cases) {
    EXPECT_EQ(cleanPath(input), expected) << input;
  }
}

}  // namespace
}  // namespace lanvex
