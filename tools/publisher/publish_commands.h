// The publisher's tool, `lanvex-publish`: make a catalogue key, sign a catalogue or a release
// file, verify one as the launcher would, pack and lint engine packages. Each command answers an exit status: 0 done, 1 refused, 2 misused.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace lanvex::publisher {

// Runs the command named by `arguments` (without the program's name); results go to `out`,
// messages and summaries for a person to `err`.
int runPublishCommand(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

}  // namespace lanvex::publisher
