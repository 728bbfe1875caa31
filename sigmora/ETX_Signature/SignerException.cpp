// The signer codes with their messages, and the exception that carries them.
#include "EtxSign.h"

namespace {

struct TSignerCodeText {
  int Code;
  const char* Message;
};

// The library's string table of signer messages.
const TSignerCodeText kSignerCodeTexts[] = {
    {SIGN_ERR_UNEXPECTED, "予期せぬエラーが発生しました"},
    {SIGN_ERR_CERT_FILE_NOT_FOUND, "電子証明書ファイルが見つかりません"},
    {SIGN_ERR_CERT_FILE_INVALID, "電子証明書ファイルが不正です"},
    {SIGN_ERR_BAD_PASSWORD, "入力されたパスワードが不正です"},
    {SIGN_ERR_CANCELLED, "キャンセルされました"},
    {SIGN_ERR_BAD_SIGN_TARGET, "署名対象のXTXファイルが不正です"},
    {SIGN_ERR_NO_SIGNATURE, "署名がありません"},
    {SIGN_ERR_BAD_VERIFY_TARGET, "検証対象のXMLファイルが不正です"},
    {SIGN_ERR_VERIFY_FAILED, "署名の検証が正しく行われませんでした"},
    {SIGN_ERR_CERT_VERIFY_FAILED, "証明書の検証ができませんでした"},
    {SIGN_ERR_NO_SIGN_KIND, "署名種類が指定されていません"},
    {SIGN_ERR_NO_VERIFY_KIND, "検証種類が指定されていません"},
};

// The OLE error code that marks an exception carrying its own signer code.
constexpr HRESULT kOwnCodeMark = 1;

}  // namespace

std::string SignerCodeMessage(int Code) {
  for (const auto& t : kSignerCodeTexts)
    if (t.Code == Code) return t.Message;
  return std::string();
}

EQSignerException EQSignerException::CreateCode(int Code) {
  return EQSignerException("", kOwnCodeMark, "", "", 0, Code);
}

int EQSignerException::Code() const {
  if (ErrorCode == kOwnCodeMark) return FCode;
  switch (static_cast<uint32_t>(ErrorCode)) {
    case 0x800703EEu: return SIGN_ERR_CERT_FILE_NOT_FOUND;
    case 0x80092009u: return SIGN_ERR_CERT_FILE_INVALID;
    case 0x80070056u: return SIGN_ERR_BAD_PASSWORD;
    default: return SIGN_ERR_UNEXPECTED;
  }
}

std::string EQSignerException::CodeMessage() const { return SignerCodeMessage(Code()); }
