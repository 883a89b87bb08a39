#pragma once
// Lenient Base64 decoding for the command-line argument.
#include <string>

namespace qb {

// Decodes with the standard alphabet (A-Z a-z 0-9 + /) in groups of four
// characters. A "=" in a group's third or fourth place ends that group with
// one or two bytes; a carriage return or line feed where a group would begin
// is skipped. Never fails: characters outside the alphabet count as zero bits
// and a short last group is read as if padded, so bad input just gives other bytes.
std::string Base64Decode(const std::string& input);

}  // namespace qb
