#include "xml_signature.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlsave.h>
#include <libxml/xmlerror.h>
#include <xmlsec/crypto.h>
#include <xmlsec/errors.h>
#include <xmlsec/templates.h>
#include <xmlsec/xmldsig.h>
#include <xmlsec/xmlsec.h>
#include <xmlsec/xmltree.h>
#include <xmlsec/openssl/evp.h>
#include <xmlsec/openssl/x509.h>

#include <climits>
#include <memory>
#include <mutex>
#include <string_view>

#include "signer_failure.h"

namespace signer {
namespace {

// The XML libraries would print every complaint about bad input on stderr of the host; the
// caller learns of it through our HRESULT instead.
void QuietXmlError(void*, const xmlError*) {}
void QuietGenericError(void*, const char*, ...) {}
void QuietXmlSecError(const char*, int, const char*, const char*, const char*, int,
                      const char*) {}

void InitOnce() {
  static std::once_flag once;
  static bool ready = false;
  std::call_once(once, [] {
    xmlInitParser();
    if (xmlSecInit() < 0) return;
    if (xmlSecCheckVersion() != 1) return;
    if (xmlSecOpenSSLAppInit(nullptr) < 0) return;
    if (xmlSecOpenSSLInit() < 0) return;
    xmlSecErrorsSetCallback(QuietXmlSecError);
    ready = true;
  });
  if (!ready) throw SignerFailure(kFail, "The XML signature library could not be started.");
}

// Keeps libxml2's complaints of this thread quiet while we work, as it was before after.
class QuietXml {
 public:
  QuietXml() {
    xmlSetStructuredErrorFunc(nullptr, reinterpret_cast<xmlStructuredErrorFunc>(QuietXmlError));
    xmlSetGenericErrorFunc(nullptr, QuietGenericError);
  }
  ~QuietXml() {
    xmlSetStructuredErrorFunc(nullptr, nullptr);
    xmlSetGenericErrorFunc(nullptr, nullptr);
  }
};

// An entity reference cannot be canonicalised, so it cannot be signed; and we do not expand
// it (that could read files named by the data).
bool HasEntityReference(xmlNodePtr node) {
  for (; node; node = node->next) {
    if (node->type == XML_ENTITY_REF_NODE) return true;
    if (node->type == XML_ELEMENT_NODE && HasEntityReference(node->children)) return true;
  }
  return false;
}

struct DocFree {
  void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
};
struct KeyFree {
  void operator()(xmlSecKey* k) const { xmlSecKeyDestroy(k); }
};
struct DsigCtxFree {
  void operator()(xmlSecDSigCtx* c) const { xmlSecDSigCtxDestroy(c); }
};

// Parses without touching the network or expanding external entities: the data comes from
// a web page and must not make us read files or fetch anything.
std::unique_ptr<xmlDoc, DocFree> ParseStrict(std::span<const unsigned char> xml, XmlBytes bytes) {
  if (xml.empty() || xml.size() > static_cast<size_t>(INT_MAX))
    throw SignerFailure(kInvalidArg, "The data to sign is not an XML document.");
  int options = XML_PARSE_NONET | XML_PARSE_NOWARNING | XML_PARSE_NOERROR;
  if (bytes == XmlBytes::kUtf8) options |= XML_PARSE_IGNORE_ENC;
  std::unique_ptr<xmlDoc, DocFree> doc(
      xmlReadMemory(reinterpret_cast<const char*>(xml.data()), static_cast<int>(xml.size()),
                    "data.xml", nullptr, options));
  if (!doc || !xmlDocGetRootElement(doc.get()))
    throw SignerFailure(kInvalidArg, "The data to sign is not well-formed XML.");
  if (HasEntityReference(xmlDocGetRootElement(doc.get())))
    throw SignerFailure(kInvalidArg, "The data to sign uses entity references.");
  return doc;
}

std::unique_ptr<xmlSecKey, KeyFree> SigningKey(const Credential& credential) {
  EVP_PKEY_up_ref(credential.key());
  xmlSecKeyDataPtr value = xmlSecOpenSSLEvpKeyAdopt(credential.key());
  if (!value) {
    EVP_PKEY_free(credential.key());
    throw SignerFailure(kFail, "The signing key could not be used.");
  }
  std::unique_ptr<xmlSecKey, KeyFree> key(xmlSecKeyCreate());
  if (!key || xmlSecKeySetValue(key.get(), value) < 0) {
    xmlSecKeyDataDestroy(value);
    throw SignerFailure(kFail, "The signing key could not be used.");
  }
  // The certificate goes into KeyInfo from the key's X509 data: once as the key's own
  // certificate, once in the list that is written out.
  xmlSecKeyDataPtr x509 = xmlSecKeyEnsureData(key.get(), xmlSecOpenSSLKeyDataX509Id);
  for (int as_key_cert = 1; as_key_cert >= 0; --as_key_cert) {
    X509* copy = X509_dup(credential.certificate());
    int rc = !x509 || !copy ? -1
             : as_key_cert  ? xmlSecOpenSSLKeyDataX509AdoptKeyCert(x509, copy)
                            : xmlSecOpenSSLKeyDataX509AdoptCert(x509, copy);
    if (rc < 0) {
      X509_free(copy);
      throw SignerFailure(kFail, "The signing certificate could not be used.");
    }
  }
  return key;
}

// The XML declaration that `xml` starts with (after a byte order mark), or an empty text.
// Only called on a document that parsed, so a declaration there is complete.
std::string_view OwnDeclaration(std::span<const unsigned char> xml) {
  std::string_view text(reinterpret_cast<const char*>(xml.data()), xml.size());
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  if (text.size() < 6 || !text.starts_with("<?xml") ||
      std::string_view(" \t\r\n").find(text[5]) == std::string_view::npos)
    return {};
  size_t end = text.find("?>");
  return end == std::string_view::npos ? std::string_view() : text.substr(0, end + 2);
}

struct BufferFree {
  void operator()(xmlBuffer* b) const { xmlBufferFree(b); }
};

// The signed document as UTF-8 under the declaration `xml` came with: the declaration names
// the encoding the holder of the text will save it in, which changes no signed byte (the
// signature covers the canonical form, which is always UTF-8).
std::vector<unsigned char> DumpUtf8(xmlDoc* doc, std::span<const unsigned char> xml) {
  std::string_view own = OwnDeclaration(xml);
  std::string text(own.empty() ? std::string_view("<?xml version=\"1.0\" encoding=\"UTF-8\"?>")
                               : own);
  text += '\n';
  std::unique_ptr<xmlBuffer, BufferFree> buffer(xmlBufferCreate());
  xmlSaveCtxtPtr save = buffer ? xmlSaveToBuffer(buffer.get(), "UTF-8", XML_SAVE_NO_DECL) : nullptr;
  if (!save) throw SignerFailure(kFail, "Out of memory.");
  long written = xmlSaveDoc(save, doc);
  if (xmlSaveClose(save) < 0 || written < 0) throw SignerFailure(kFail, "Out of memory.");
  text.append(reinterpret_cast<const char*>(xmlBufferContent(buffer.get())),
              static_cast<size_t>(xmlBufferLength(buffer.get())));
  return std::vector<unsigned char>(text.begin(), text.end());
}

}  // namespace

std::vector<unsigned char> SignXmlEnveloped(const Credential& credential,
                                            std::span<const unsigned char> xml,
                                            const std::string& signature_id,
                                            XmlBytes bytes) {
  InitOnce();
  QuietXml quiet;
  std::unique_ptr<xmlDoc, DocFree> doc = ParseStrict(xml, bytes);

  const xmlChar* id =
      signature_id.empty() ? nullptr : reinterpret_cast<const xmlChar*>(signature_id.c_str());
  xmlNodePtr sig = xmlSecTmplSignatureCreate(doc.get(), xmlSecTransformInclC14NId,
                                             xmlSecTransformRsaSha256Id, id);
  if (!sig) throw SignerFailure(kFail, "The signature template could not be made.");
  xmlAddChild(xmlDocGetRootElement(doc.get()), sig);
  xmlNodePtr ref = xmlSecTmplSignatureAddReference(sig, xmlSecTransformSha256Id, nullptr,
                                                   reinterpret_cast<const xmlChar*>(""), nullptr);
  xmlNodePtr key_info = xmlSecTmplSignatureEnsureKeyInfo(sig, nullptr);
  xmlNodePtr x509_data = key_info ? xmlSecTmplKeyInfoAddX509Data(key_info) : nullptr;
  if (!ref || !xmlSecTmplReferenceAddTransform(ref, xmlSecTransformEnvelopedId) || !x509_data ||
      !xmlSecTmplX509DataAddCertificate(x509_data))
    throw SignerFailure(kFail, "The signature template could not be made.");

  std::unique_ptr<xmlSecDSigCtx, DsigCtxFree> ctx(xmlSecDSigCtxCreate(nullptr));
  if (!ctx) throw SignerFailure(kFail, "Out of memory.");
  ctx->signKey = SigningKey(credential).release();  // the context destroys it
  if (xmlSecDSigCtxSign(ctx.get(), sig) < 0)
    throw SignerFailure(kFail, "The data could not be signed.");

  if (bytes == XmlBytes::kUtf8) return DumpUtf8(doc.get(), xml);
  xmlChar* out = nullptr;
  int size = 0;
  // Without a declared encoding libxml2 would write every non-ASCII character as a character
  // reference; the page expects its text back as it gave it, so such documents stay UTF-8.
  const char* encoding = doc->encoding ? reinterpret_cast<const char*>(doc->encoding) : "UTF-8";
  xmlDocDumpMemoryEnc(doc.get(), &out, &size, encoding);
  if (!out) throw SignerFailure(kFail, "Out of memory.");
  std::vector<unsigned char> signed_xml(out, out + size);
  xmlFree(out);
  return signed_xml;
}

}  // namespace signer
