/*
 * Opens a software token in a fixed order: the locator maps the provider to a PKCS#12 file, the
 * file's bytes are read, the person is asked for the PIN, and only then are the bytes decoded with
 * that PIN. A missing or unreadable card is therefore reported before any PIN is asked. The PIN
 * string is wiped whether decoding succeeds or throws. AskPinThroughUser puts the PIN question
 * through the layer's user hook.
 */
#include "token_store.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "signer_failure.h"
#include "userhook.h"
#include "winuser.h"

namespace signer {

std::shared_ptr<const Credential> OpenToken(const std::string& provider,
                                            const TokenLocator& locate,
                                            const PinPrompt& ask_pin) {
  // An empty provider name is never handed to the locator and counts as no card.
  std::optional<std::string> where = provider.empty() ? std::nullopt : locate(provider);
  std::error_code ec;
  if (!where || !std::filesystem::is_regular_file(*where, ec))
    throw SignerFailure(kNoCard, "No card is present for the provider \"" + provider + "\".");
  std::ifstream in(*where, std::ios::binary);
  std::vector<unsigned char> der((std::istreambuf_iterator<char>(in)),
                                 std::istreambuf_iterator<char>());
  if (!in.eof() && in.fail())
    throw SignerFailure(kNoCard, "The card of the provider \"" + provider + "\" cannot be read.");

  std::optional<std::string> pin = ask_pin(provider);
  if (!pin) throw SignerFailure(kCancelled, "The PIN entry was cancelled.");
  // The PIN is wiped on both the return path and the rethrow path; a PIN that does not open the
  // bytes surfaces as kWrongPin instead of kBadPassword.
  try {
    auto credential = OpenPkcs12Bytes(der, *pin, kWrongPin);
    plat::WipeString(*pin);
    return credential;
  } catch (...) {
    plat::WipeString(*pin);
    throw;
  }
}

std::optional<std::string> AskPinThroughUser(const std::string& provider) {
  plat::Question q;
  q.kind = plat::AskKind::Form;
  q.owner = "SignerPinPrompt";
  q.caption = provider;
  q.text = "PIN";
  plat::Answer a = plat::AskUser(q);
  // Any answer other than OK counts as cancelled, and its text is still wiped.
  if (a.result != IDOK) {
    plat::WipeString(a.text);
    return std::nullopt;
  }
  // Copy, then wipe the answer's own buffer (a short string lives inside the object).
  std::optional<std::string> pin(a.text);
  plat::WipeString(a.text);
  return pin;
}

}  // namespace signer
