// Where software tokens are registered: HKCU\Software\SignerComponent\Tokens\<provider>, whose
// default value names the token's PKCS#12 file relative to the layer's root folder.
#pragma once

#include <optional>
#include <string>

namespace signer_com {

inline constexpr const char16_t* kTokensKey = u"Software\\SignerComponent\\Tokens";

// The token file of `provider` (UTF-8), or nothing when none is registered or the registered
// name would lead outside the root folder.
std::optional<std::string> LocateRegisteredToken(const std::string& provider);

}  // namespace signer_com
