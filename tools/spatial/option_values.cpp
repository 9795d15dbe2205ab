/*
 * Turns the words of a command line into files, options and typed values. classify_word() keeps no
 * state: the caller passes in whether "--" has been seen. The number parsers write their result
 * only on success, and parse_directions() builds on them after cutting its text at ';' and then at
 * ','.
 */
#include "tools/spatial/option_values.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace vekspatial {

CommandWord classify_word(const std::string& word, bool optionsEnded) {
    // A single dash does not make an option, so "-63" and "-" count as files here.
    if (optionsEnded || word.size() < 2 || word.compare(0, 2, "--") != 0)
        return {CommandWord::kFile, word, "", false};
    if (word == "--") return {CommandWord::kEndOfOptions, word, "", false};
    // Only the first '=' divides: "--device=a=b" gives the value "a=b", and "--device=" gives an
    // empty value that still counts as inline.
    const std::size_t eq = word.find('=');
    if (eq == std::string::npos) return {CommandWord::kOption, word, "", false};
    return {CommandWord::kOption, word.substr(0, eq), word.substr(eq + 1), true};
}

bool parse_int(const std::string& text, int* out) {
    if (text.empty()) return false;
    // strtol() reports overflow through errno but never resets it, so an old error would otherwise
    // reject a good number.
    errno = 0;
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    // The range test matters where long is wider than int.
    if (errno != 0 || *end != '\0' || v < INT_MIN || v > INT_MAX) return false;
    *out = static_cast<int>(v);
    return true;
}

bool parse_double(const std::string& text, double* out) {
    if (text.empty()) return false;
    errno = 0;
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    // strtod() reads "inf" and "nan" without an error, hence the isfinite() test.
    if (errno != 0 || *end != '\0' || !std::isfinite(v)) return false;
    *out = v;
    return true;
}

namespace {

// Splits at every separator, keeping empty pieces ("a;;b" gives three).
std::vector<std::string> split(const std::string& text, char separator) {
    // Starting with one piece means empty text gives one empty entry, which parse_directions()
    // refuses.
    std::vector<std::string> pieces(1);
    for (char ch : text) {
        if (ch == separator)
            pieces.emplace_back();
        else
            pieces.back() += ch;
    }
    return pieces;
}

}  // namespace

bool parse_directions(const std::string& text, std::vector<Direction>* out, std::string* error) {
    out->clear();
    std::string body = text;
    if (!body.empty() && body.back() == ';') body.pop_back();
    const std::vector<std::string> entries = split(body, ';');
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::vector<std::string> fields = split(entries[i], ',');
        Direction d;
        // The size tests come first so that no missing field is read. "30,0" keeps the default
        // distance.
        const bool ok = (fields.size() == 2 || fields.size() == 3) &&
                        parse_double(fields[0], &d.azimuthDeg) &&
                        parse_double(fields[1], &d.elevationDeg) &&
                        (fields.size() == 2 || parse_double(fields[2], &d.distance));
        if (!ok) {
            *error = "direction " + std::to_string(i + 1) + " ('" + entries[i] +
                     "') is not az,el or az,el,dist";
            out->clear();
            return false;
        }
        out->push_back(d);
    }
    return true;
}

}  // namespace vekspatial
