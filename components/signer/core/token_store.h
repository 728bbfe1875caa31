// IC cards as software tokens. A card is a PKCS#12 file kept in the layer's root folder and
// registered under the name of the provider that would read it; its PIN is the file's
// password, asked from the person each time the card is opened.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "credential.h"

namespace signer {

// Where the token of `provider` is: the path of its PKCS#12 file, or nothing when no card
// is registered for the provider.
using TokenLocator = std::function<std::optional<std::string>(const std::string& provider)>;

// Asks for the PIN of the card read by `provider`; nothing when the person cancels. The
// returned string is wiped by the caller after use.
using PinPrompt = std::function<std::optional<std::string>(const std::string& provider)>;

// Opens the card: kNoCard when none is registered or its file is gone, kCancelled when the
// PIN question is cancelled, kWrongPin for a PIN that does not open it, kCertFileInvalid for
// a broken token file.
std::shared_ptr<const Credential> OpenToken(const std::string& provider,
                                            const TokenLocator& locate, const PinPrompt& ask_pin);

// The PIN question as the layer's user hook puts it: a form named "SignerPinPrompt" whose
// caption is the provider name; OK with the PIN as the answer's text.
std::optional<std::string> AskPinThroughUser(const std::string& provider);

}  // namespace signer
