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

// Whether a file can be made at `utf8`, an absolute path chosen in a save dialog whose code-page
// form is `ansi`: its folder is there, its name is no longer than the disk holds, and the path
// fits MAX_PATH in the code page, where the callers keep it. Otherwise the person is told which
// of these it fails (as above) and the dialog asks again: a path taken without them would only
// fail when the file is written, after the dialog, and what was to be saved would be lost.
bool SavablePathOrRefuse(const std::string& utf8, const std::string& ansi, const std::string& owner,
                         const std::string& caption);

}  // namespace plat::user
