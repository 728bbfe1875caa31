// Base64 text of any bytes, as the service delivers documents, for the tests and benches that
// feed the report engine.
#pragma once

#include <cstddef>
#include <string>

namespace vstest {

// Base64 of `bytes`; with `line` > 0 a CR LF after every `line` characters.
std::string Base64Of(const std::string& bytes, size_t line = 0);

}  // namespace vstest
