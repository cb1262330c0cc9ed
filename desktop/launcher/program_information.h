// What the program says about itself when asked on the command line.
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace lanvex {

// This program's version, "X.Y.Z".
std::string_view programVersion();

// "lanvex " followed by the version and the platform key: "lanvex 0.1.0 linux-amd64".
std::string versionLine();

// What the program does, its modes, the native commands and the environment variables it reads.
std::string helpText();

// Answers `lanvex --version` and `lanvex --help` on `out`; true when the arguments were one of
// those two, false for anything else (which keeps its own meaning).
bool answerInformationRequest(const std::vector<std::string>& arguments, std::ostream& out);

}  // namespace lanvex
