// The user's own delivery specs: delivery_specs.json in the application-support folder, one JSON
// object from a standard's key to its limits, read in file order and listed after the built-in
// standards. A file with anything wrong in it is refused whole with one message that names the
// problem and where it is (the standard's key and the field); the built-ins work on, and the file is
// only ever read, never rewritten.
//
// A standard has the built-in fields and a few of its own, each optional, null counting as absent:
//   "lufs": [low, high]        LUFS, inclusive; null for an open end ([null, -14])
//   "dialog_gated": bool       the range judges the dialog-gated loudness (needs "lufs")
//   "tp_max", "lra_max", "leqm_max", "max_short_term", "max_momentary": number
//                              dBTP, LU, dB SPL, LUFS, LUFS; inclusive
//   "sample_rates": [48000]    Hz, whole numbers above 0; a clip at another rate fails
//   "bit_depths": [24, 0]      whole numbers of bits from 1 to 64, 0 for floating point
//   "label": text              shown in lists and legends (default: the key)
//   "code": text               short code of at most 5 characters, for badges, columns and
//                              velmor-measure --standards (default: the key's first four
//                              characters upper-cased)
// Every standard sets at least one limit. Keys and short codes, the built-ins' included, all differ
// with letter case ignored, so each names one standard wherever a standard is chosen by name.
#pragma once

#include <QString>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "velmor/loudness/delivery_standards.h"

namespace velmor {

// Larger files are refused unread: 1 MB.
inline constexpr qint64 DELIVERY_SPECS_MAX_BYTES = 1024 * 1024;
// More specs than this are refused: each is a checkbox, a matrix column and two CSV columns.
inline constexpr std::size_t MAX_CUSTOM_SPECS = 32;

// "delivery_specs.json" in the application-support folder (read afresh on every call).
QString DELIVERY_SPECS_PATH();

struct DeliverySpecsRead {
    std::vector<DeliveryStandard> standards;  // custom = true, label and code filled in, file order
    std::string refusal;                      // "" when the file was read or is absent
};

// The specs of a file's contents, or none and the refusal ("delivery_specs.json refused: standard
// \"Loud TV\", field \"tp_max\" must be a number or null, not a string"). Never throws.
DeliverySpecsRead parse_delivery_specs(std::string_view text);

// The specs of the file at `path`: none and no refusal when there is no file; a refusal when it
// is not a regular file, cannot be read or is larger than DELIVERY_SPECS_MAX_BYTES (checked
// before reading). Never throws, never writes.
DeliverySpecsRead read_delivery_specs(const QString& path);

// Reads the support folder's delivery_specs.json and puts its specs in effect
// (set_custom_standards); a refusal is logged as a warning with the file's path. Returns the
// refusal ("" when none).
std::string load_custom_standards();

}  // namespace velmor
