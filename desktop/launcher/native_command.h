// The two command-line words that answer as JSON instead of opening a dashboard:
// `--native-catalog` prints the verified catalogue with each chain's availability and install
// state, `--native-install TICKER` installs that chain and prints where it went. Nothing
// interactive happens: no server, no browser, no engine.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "catalog/publisher_settings.h"
#include "install/copy_with_progress.h"
#include "util/result.h"

namespace lanvex {

// Whether the first argument after the program's name is exactly one of the two words.
bool isNativeCommand(const std::vector<std::string>& arguments);

// What a native command works with besides its words: the manager data root (or why there is
// none), the publisher, an optional progress callback for the install's download, and an optional
// question that ends the downloads, the wait for the install turn and the install when it says so.
struct NativeCommandContext {
  Result<std::filesystem::path> managerDataRoot;
  PublisherSettings publisher;
  ProgressCallback progress;
  std::function<bool()> cancelled;
};

// Runs the command whose word is the first of `arguments` and answers the record to print: one
// line of compact JSON with a final line feed. The catalogue is loaded before the other
// arguments are looked at.
Result<std::string> executeNativeCommand(const std::vector<std::string>& arguments, const NativeCommandContext& context);

// Runs a native command line as the launcher's entry does: false when `arguments` (with the
// program's name first) is not one; otherwise prints the record and answers true, or prints the
// error on standard error and ends the process with status 1 ("interrupted" after an interrupt,
// terminate or hang-up signal, which ends the work and removes its temporaries). When standard error is a terminal,
// an install's download progress is shown there on one line, cleared before anything is printed.
bool runNativeCommand(const std::vector<std::string>& arguments);

}  // namespace lanvex
