// Standard Base64 (RFC 4648 alphabet, "=" padding) as the catalogue's envelope and key carry it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lanvex {

// Decodes standard Base64. Carriage returns and line feeds anywhere in the text are skipped;
// everything else must be the exact alphabet with complete "=" padding. Bits left over in the
// last character are ignored, as common decoders do. Answers nullopt for any other text.
std::optional<std::string> decodeBase64(std::string_view text);

// Encodes bytes as standard Base64 with padding and no line breaks.
std::string encodeBase64(std::string_view bytes);

}  // namespace lanvex
