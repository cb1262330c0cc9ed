#include "platform/login_start.h"

#include "util/text.h"

namespace lanvex {

namespace {

// Characters the Desktop Entry rules reserve: an argument holding one must be quoted.
constexpr std::string_view reservedCharacters = " \t\n\"'\\><~|&;$*?#()`";

std::string quotedArgument(const std::string& argument) {
  if (!argument.empty() && argument.find_first_of(reservedCharacters) == std::string::npos) return argument;
  std::string quoted = "\"";
  for (const char c : argument) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + '"';
}

// The escapes of a string value, applied after the quoting: a reader undoes them first.
std::string stringValue(std::string_view text) {
  std::string value;
  for (const char c : text) {
    switch (c) {
      case '\\': value += "\\\\"; break;
      case '\n': value += "\\n"; break;
      case '\t': value += "\\t"; break;
      case '\r': value += "\\r"; break;
      default: value += c;
    }
  }
  return value;
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

}  // namespace

Result<std::string> desktopEntryExec(const std::vector<std::string>& arguments) {
  std::string line;
  for (const std::string& argument : arguments) {
    if (validUtf8(argument) != argument) return Error{"a desktop entry cannot name " + validUtf8(argument) + ": not UTF-8 text"};
    std::string quoted;
    // A field code is a "%" and a letter, also inside quotes: a literal one is doubled.
    for (const char c : quotedArgument(argument)) quoted += c == '%' ? std::string("%%") : std::string(1, c);
    if (!line.empty()) line += ' ';
    line += quoted;
  }
  return stringValue(line);
}

Result<std::string> autostartDesktopEntry(const std::string& program) {
  Result<std::string> exec = desktopEntryExec({program, std::string(atLoginFlag)});
  if (!exec) return exec.error();
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=Lanvex\n"
         "Comment=Starts Lanvex in the background; its dashboard opens when you start it again\n"
         "Exec=" + *exec + "\n"
         "Terminal=false\n";
}

std::string activeDesktopEntryExec(std::string_view entry) {
  bool inMainGroup = false;
  std::string exec;
  bool skipped = false;
  while (!entry.empty()) {
    const std::size_t end = entry.find('\n');
    const std::string_view line = trimmed(entry.substr(0, end));
    entry.remove_prefix(end == std::string_view::npos ? entry.size() : end + 1);
    if (line.starts_with('[')) {
      inMainGroup = line == "[Desktop Entry]";
      continue;
    }
    const std::size_t equals = line.find('=');
    if (!inMainGroup || line.starts_with('#') || equals == std::string_view::npos) continue;
    const std::string_view key = trimmed(line.substr(0, equals));
    const std::string_view value = trimmed(line.substr(equals + 1));
    if (key == "Exec") exec = value;
    if ((key == "Hidden" && value == "true") || (key == "X-GNOME-Autostart-enabled" && value == "false")) skipped = true;
  }
  return skipped ? std::string() : exec;
}

Result<std::string> windowsRunCommand(const std::string& program) {
  if (program.find('"') != std::string::npos) return Error{"a program path cannot hold a double quote"};
  return "\"" + program + "\" " + std::string(atLoginFlag);
}

}  // namespace lanvex
