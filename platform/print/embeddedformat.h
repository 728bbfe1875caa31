// Internal to the print facility: the key=value text of the embedded set's descriptions and
// job records.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace plat::print {

// A value as written: a backslash doubled, other control bytes as \xHH.
std::string EscapeValue(const std::string& raw);

// One "key=value" line per pair, values escaped.
std::string FormatRecord(const std::vector<std::pair<std::string, std::string>>& fields);

// Reads "key=value" lines (blank lines and lines starting with "#" skipped, a CR before the
// line end dropped) with their values unescaped. False with "line N: ..." in *error.
bool ParseRecord(const std::string& text,
                 std::vector<std::pair<std::string, std::string>>* fields, std::string* error);

// A file name stem for the printer `name`: letters, digits, "-" and "_" kept, every other
// byte as %XX, long names cut and marked with a hash of the whole name. Never ".", ".." or a
// path.
std::string FileStem(const std::string& name);

}  // namespace plat::print
