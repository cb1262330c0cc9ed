#include "platform/windows_command_line.h"

#include <string_view>

namespace lanvex {
namespace {

// Backslashes are literal unless they precede a double quote, where each pair stands for one
// backslash and an odd one escapes the quote; so only runs before a quote, or before the closing
// quote, are doubled.
void appendArgument(std::string& line, std::string_view argument) {
  if (argument.empty()) {
    line += "\"\"";
    return;
  }
  const bool hasSpace = argument.find_first_of(" \t") != std::string_view::npos;
  const bool needsEscape = argument.find_first_of("\"\\") != std::string_view::npos;
  if (!hasSpace && !needsEscape) {
    line += argument;
    return;
  }
  if (hasSpace) line += '"';
  std::size_t backslashes = 0;
  for (const char character : argument) {
    if (character == '\\') {
      ++backslashes;
    } else {
      if (character == '"') line.append(backslashes + 1, '\\');
      backslashes = 0;
    }
    line += character;
  }
  if (hasSpace) {
    line.append(backslashes, '\\');
    line += '"';
  }
}

}  // namespace

std::string windowsCommandLine(const std::string& program, const std::vector<std::string>& arguments) {
  // The runtime reads the program name up to the next space, or between quotes with no escapes.
  const std::string_view name = std::string_view(program).substr(0, program.find('"'));
  std::string line;
  if (name.find_first_of(" \t") != std::string_view::npos || name.empty()) {
    line += '"';
    line += name;
    line += '"';
  } else {
    line += name;
  }
  for (const std::string& argument : arguments) {
    line += ' ';
    appendArgument(line, argument);
  }
  return line;
}

}  // namespace lanvex
