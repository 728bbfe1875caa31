// The control's debug log as UTF-8, with the texts it kept as escaped wide text (names the ANSI
// code page cannot hold) shown as the characters they stand for.
#pragma once

#include <string>

namespace vtptest {

// The log of `folder` ("RorAZevo.Log"), "" when there is none.
std::string ReadDebugLogExact(const std::string& folder);

}  // namespace vtptest
