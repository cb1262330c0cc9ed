// Windows hands a program one command line, not an argument list; the program's C runtime splits
// it again. This builds that line so that the split gives back exactly the arguments meant.
#pragma once

#include <string>
#include <vector>

namespace lanvex {

// Joins a program name and its arguments with single spaces. The program name is quoted when it
// holds a space or tab (a name is never escaped, so a double quote in it ends it); each argument is
// quoted and backslash-escaped only as far as the C runtime's rules need.
std::string windowsCommandLine(const std::string& program, const std::vector<std::string>& arguments);

}  // namespace lanvex
