#pragma once
// Values of vek-spatial's options. Every parser takes the whole text or nothing: "12x" is not 12.
// Negative numbers are ordinary values ("--yaw -63").
#include <string>
#include <vector>

namespace vekspatial {

// One word of a subcommand's command line: a file (any word that does not begin with "--", and
// every word after "--"), the "--" that ends the options, or an option "--name" or "--name=value".
struct CommandWord {
    enum Kind { kFile, kEndOfOptions, kOption } kind;
    std::string text;   // the file, or the option's name ("--yaw")
    std::string value;  // the value after '=', if any
    bool inlineValue;   // the option had "=value"
};
CommandWord classify_word(const std::string& word, bool optionsEnded);

// Decimal integer with an optional sign.
bool parse_int(const std::string& text, int* out);
// Finite decimal number (no inf or nan).
bool parse_double(const std::string& text, double* out);

// One entry of a direction list: degrees, azimuth positive to the left, elevation positive
// upwards; the distance defaults to 1.
struct Direction {
    double azimuthDeg = 0.0;
    double elevationDeg = 0.0;
    double distance = 1.0;
};

// "az,el[,dist];az,el[,dist];..." (one trailing ';' allowed). False with a reason naming the
// entry for an empty or malformed entry.
bool parse_directions(const std::string& text, std::vector<Direction>* out, std::string* error);

}  // namespace vekspatial
