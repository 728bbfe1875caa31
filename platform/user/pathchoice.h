// Internal to the user facility: a path a person chose in a file dialog, on its way to a caller
// that keeps its paths in the ANSI code page.
#pragma once

#include <optional>
#include <string>

namespace plat::user {

// The code-page form of `utf8`, a path chosen in a file dialog; or nothing, after a message box
// (owned by `owner`, captioned `caption`) has told the person which characters of it the code
// page cannot hold, so that the dialog asks again. A path is never taken with "?" in their place:
// that would read or write another file.
std::optional<std::string> AnsiPathOrRefuse(const std::string& utf8, const std::string& owner,
                                            const std::string& caption);

}  // namespace plat::user
