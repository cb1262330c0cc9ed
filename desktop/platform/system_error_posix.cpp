#include "platform/system_error.h"

#include <string>
#include <system_error>

namespace lanvex {

std::string systemErrorText(int code) {
  // The C library capitalises its sentences ("No such file or directory"); messages here are
  // lower case, but an acronym such as "I/O" keeps its capitals.
  std::string text = std::generic_category().message(code);
  if (text.size() >= 2 && text[0] >= 'A' && text[0] <= 'Z' && !(text[1] >= 'A' && text[1] <= 'Z')) {
    text[0] = static_cast<char>(text[0] - 'A' + 'a');
  }
  return text;
}

}  // namespace lanvex
