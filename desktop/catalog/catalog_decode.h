// The catalogue's documents as the strict JSON reader maps them onto its records; catalog.h's
// decoders read with these, and the fuzz target holds their one-pass reading to mapping a parsed
// value.
#pragma once

#include "catalog/catalog.h"
#include "util/strict_json.h"

namespace lanvex {

json::FieldSet catalogEnvelopeFields(CatalogEnvelope& envelope);
json::FieldSet catalogPayloadFields(CatalogPayload& payload);

}  // namespace lanvex
