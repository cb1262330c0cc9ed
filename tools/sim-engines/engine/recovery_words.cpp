#include "engine/recovery_words.h"

#include <algorithm>
#include <vector>

#include "util/text.h"

namespace lanvex::sim {
namespace {

// In ascending order, so a word's byte value is found by binary search.
constexpr std::array<std::string_view, 256> wordList = {
    "acorn",   "adapt",   "admit",   "adobe",   "agent",   "album",   "alert",   "alley",    "amber",   "ample",
    "angle",   "ankle",   "apple",   "april",   "arena",   "argue",   "arrow",   "aspen",    "atlas",   "attic",
    "audio",   "autumn",  "avoid",   "awake",   "bacon",   "badge",   "baker",   "bamboo",   "banjo",   "barley",
    "basil",   "basket",  "beacon",  "beetle",  "bench",   "berry",   "bison",   "blanket",  "blossom", "bonus",
    "border",  "bottle",  "bounce",  "bracket", "breeze",  "bridge",  "bright",  "broom",    "bubble",  "bucket",
    "budget",  "buffalo", "bundle",  "butter",  "cabin",   "cactus",  "camel",   "candle",   "canoe",   "canvas",
    "carbon",  "cargo",   "carpet",  "carrot",  "castle",  "cedar",   "cellar",  "cherry",   "chimney", "cider",
    "circle",  "citrus",  "clover",  "cobalt",  "cocoa",   "comet",   "copper",  "coral",    "cotton",  "cradle",
    "crater",  "crayon",  "cricket", "crystal", "cushion", "dagger",  "daisy",   "dancer",   "delta",   "denim",
    "desert",  "diesel",  "dinner",  "dolphin", "donkey",  "dragon",  "drift",   "eagle",    "easel",   "echo",
    "eclipse", "elbow",   "ember",   "empire",  "engine",  "equal",   "falcon",  "feather",  "fender",  "ferry",
    "fiddle",  "fig",     "finch",   "flannel", "flute",   "forest",  "fossil",  "fountain", "fox",     "galaxy",
    "garden",  "garlic",  "gazelle", "geyser",  "ginger",  "glacier", "globe",   "goblet",   "gravel",  "guitar",
    "hammer",  "harbor",  "harvest", "hazel",   "helmet",  "heron",   "hollow",  "honey",    "horizon", "iceberg",
    "igloo",   "indigo",  "island",  "ivory",   "jacket",  "jaguar",  "jasmine", "jelly",    "jigsaw",  "jungle",
    "kayak",   "kernel",  "kettle",  "kiwi",    "koala",   "ladder",  "lagoon",  "lantern",  "lemon",   "lentil",
    "lilac",   "linen",   "lizard",  "lobster", "locket",  "lotus",   "lumber",  "magnet",   "mango",   "maple",
    "marble",  "meadow",  "melon",   "mirror",  "mitten",  "mosaic",  "muffin",  "nectar",   "needle",  "nickel",
    "noodle",  "nutmeg",  "oasis",   "ocean",   "olive",   "onion",   "orbit",   "orchid",   "otter",   "oyster",
    "paddle",  "pebble",  "pepper",  "pigeon",  "pillow",  "pine",    "planet",  "plum",     "pocket",  "pony",
    "poppy",   "puzzle",  "quartz",  "quill",   "rabbit",  "radar",   "raisin",  "raven",    "ribbon",  "river",
    "robin",   "rocket",  "saddle",  "saffron", "salmon",  "sandal",  "satin",   "scarf",    "shadow",  "shell",
    "shovel",  "silver",  "sketch",  "sled",    "spider",  "spruce",  "squash",  "summit",   "sunset",  "tablet",
    "tango",   "teapot",  "thimble", "thistle", "thunder", "tiger",   "timber",  "tomato",   "topaz",   "trumpet",
    "tulip",   "tundra",  "turnip",  "velvet",  "violin",  "wagon",   "walnut",  "walrus",   "wheat",   "whisker",
    "willow",  "window",  "yarn",    "yogurt",  "zebra",   "zephyr",
};

std::string_view checksumWord(const WalletSeed& seed) {
  return wordList[sha256(std::string_view(reinterpret_cast<const char*>(seed.data()), seed.size()))[0]];
}

std::vector<std::string> splitWords(std::string_view text) {
  std::vector<std::string> words;
  constexpr std::string_view separators = " \t\n\r\v\f";
  while (true) {
    const std::size_t start = text.find_first_not_of(separators);
    if (start == std::string_view::npos) return words;
    text.remove_prefix(start);
    const std::size_t end = text.find_first_of(separators);
    words.push_back(asciiLower(text.substr(0, end)));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end);
  }
}

}  // namespace

const std::array<std::string_view, 256>& recoveryWordList() { return wordList; }

std::string recoveryWords(const WalletSeed& seed) {
  std::string words;
  for (const unsigned char byte : seed) {
    words += wordList[byte];
    words += ' ';
  }
  words += checksumWord(seed);
  return words;
}

Result<WalletSeed> seedFromRecoveryWords(std::string_view text) {
  const std::vector<std::string> words = splitWords(text);
  if (words.size() != recoveryWordCount) {
    return Error{"recovery words must be 25 words, got " + std::to_string(words.size())};
  }
  WalletSeed seed{};
  for (std::size_t index = 0; index < words.size(); ++index) {
    const auto found = std::lower_bound(wordList.begin(), wordList.end(), words[index]);
    if (found == wordList.end() || *found != words[index])
      return Error{"unknown recovery word " + quoted(words[index])};
    if (index < seed.size()) seed[index] = static_cast<unsigned char>(found - wordList.begin());
  }
  if (words.back() != checksumWord(seed)) return Error{"recovery words do not match their checksum word"};
  return seed;
}

}  // namespace lanvex::sim
