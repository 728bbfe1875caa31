// The signer family: each kind of signature calls its own operation of the component.
#include "EtxSign.h"

namespace {

// Variants that are cleared however the call ends.
struct TScopedVariant {
  VARIANT V;
  TScopedVariant() { VariantInit(&V); }
  // Takes over v without copying its contents; the destructor clears it, so whoever handed v over
  // must not clear it again.
  explicit TScopedVariant(VARIANT v) : V(v) {}
  ~TScopedVariant() { VariantClear(&V); }
  TScopedVariant(const TScopedVariant&) = delete;
  TScopedVariant& operator=(const TScopedVariant&) = delete;
};

std::u16string Wide(const std::string& ansi) { return AnsiToWide(ansi); }

// Source becomes a byte-array variant, call fills the result variant, and the result is written to
// Dest. Both variants are cleared on every exit, including when call or the write throws.
template <typename Call>
void SignThrough(TMemoryStream& Source, TMemoryStream& Dest, Call&& call) {
  TScopedVariant data(StreamToByteArray(Source));
  TScopedVariant result;
  // call gets the input by const reference and must write its output into result.V, which starts
  // out VT_EMPTY.
  call(data.V, result.V);
  ByteArrayToStream(result.V, Dest);
}

}  // namespace

void TQXtxSinger::SignFile(const std::string& Path1, const std::string& Path2,
                           const std::string& SignatureId) {
  // The file operations pass an empty option; only the stream operations forward the caller's
  // Option.
  FSigner->SignXtxFile(Wide(Path1), Wide(Path2), u"", Wide(SignatureId));
}

void TQXtxSinger::SignStream(TMemoryStream& Source, TMemoryStream& Dest,
                             const std::string& Option, const std::string& SignatureId) {
  SignThrough(Source, Dest, [&](const VARIANT& data, VARIANT& result) {
    // Option and SignatureId are converted inside the lambda, so the wide copies exist only for
    // the component call.
    FSigner->SignXtxData(data, result, Wide(Option), Wide(SignatureId));
  });
}

void TQCertRegistSigner::SignFile(const std::string& Path1, const std::string& Path2,
                                  const std::string& SignatureId) {
  // FKind goes to the component unchanged, for files and for streams alike.
  FSigner->SignCertRegistFile(Wide(Path1), Wide(Path2), FKind, u"", Wide(SignatureId));
}

void TQCertRegistSigner::SignStream(TMemoryStream& Source, TMemoryStream& Dest,
                                    const std::string& Option, const std::string& SignatureId) {
  SignThrough(Source, Dest, [&](const VARIANT& data, VARIANT& result) {
    FSigner->SignCertRegistData(data, result, FKind, Wide(Option), Wide(SignatureId));
  });
}

void TQAttorneySigner::SignFile(const std::string& Path1, const std::string& Path2,
                                const std::string& SignatureId) {
  FSigner->SignAttorneyFile(Wide(Path1), Wide(Path2), u"", Wide(SignatureId));
}

void TQAttorneySigner::SignStream(TMemoryStream& Source, TMemoryStream& Dest,
                                  const std::string& Option, const std::string& SignatureId) {
  SignThrough(Source, Dest, [&](const VARIANT& data, VARIANT& result) {
    FSigner->SignAttorneyData(data, result, Wide(Option), Wide(SignatureId));
  });
}
