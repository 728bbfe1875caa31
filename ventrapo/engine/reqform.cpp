// The form body that every request with a program identifier sends:
// "userid=" user "&param={" object text "}&checksum=" checksum.
#include <cstdio>
#include <cstring>

#include "debuglog.h"
#include "reqform.h"

// The service expects a checksum field of 32 hexadecimal digits in every request. It is the same
// constant in every request and computed from nothing: it is part of the wire form only and
// authenticates nothing, so it is no secret and proves nothing about the sender.
const char g_ReqFormChecksum[] = "7d3f9a0c52e84b16a9c0e3d7215f8b64";

namespace {

int Add(ExStr* body, const char* text) { return body->Add(text) != nullptr ? 0 : REQFORM_NOMEM; }

// The separator before a pair: none right after the opening of an object or array.
int AddSeparator(ExStr* body) {
  size_t n = body->text ? strlen(body->text) : 0;
  if (n > 0 && (body->text[n - 1] == '{' || body->text[n - 1] == '[')) return 0;
  return Add(body, ",");
}

int AddKey(ExStr* body, int quote, const char* key) {
  char q[2] = {(char)quote, 0};
  int r = AddSeparator(body);
  if (r == 0) r = Add(body, q);
  if (r == 0) r = Add(body, key);
  if (r == 0) r = Add(body, q);
  if (r == 0) r = Add(body, ":");
  return r;
}

}  // namespace

int ReqForm_Begin(ExStr* body, const char* userId, const char* progId, int quote) {
  ExStr user;
  if (EscapeParamValue(&user, userId, 0) == nullptr) return REQFORM_NOMEM;
  if (body->Set("userid=") == nullptr) return REQFORM_NOMEM;
  int r = Add(body, user.text);
  if (r == 0) r = Add(body, "&param={");
  if (r == 0) r = ReqForm_AddText(body, quote, "ProgID", progId);
  if (r == 0) r = ReqForm_AddText(body, quote, "RequestVersion", "0100");
  return r;
}

int ReqForm_AddTextEx(ExStr* body, int keyQuote, const char* key, int valueQuote, const char* value, int sjis) {
  ExStr esc;
  if (EscapeParamValueEx(&esc, value, valueQuote, sjis) == nullptr) return REQFORM_NOMEM;
  char q[2] = {(char)valueQuote, 0};
  int r = AddKey(body, keyQuote, key);
  if (r == 0) r = Add(body, q);
  if (r == 0) r = Add(body, esc.text);
  if (r == 0) r = Add(body, q);
  return r;
}

int ReqForm_AddText(ExStr* body, int quote, const char* key, const char* value) {
  return ReqForm_AddTextEx(body, quote, key, quote, value, 1);
}

int ReqForm_AddInt(ExStr* body, int quote, const char* key, int n) {
  char num[16];
  snprintf(num, sizeof(num), "%d", n);
  int r = AddKey(body, quote, key);
  if (r == 0) r = Add(body, num);
  return r;
}

int ReqForm_AddIntText(ExStr* body, int quote, const char* key, const char* text) {
  if (!IsDecimalIntText(text)) {
    DebugLog("リクエスト中止 %sが整数ではありません", key);
    return REQFORM_NOTNUMBER;
  }
  int r = AddKey(body, quote, key);
  if (r == 0) r = Add(body, text);
  return r;
}

int ReqForm_AddRaw(ExStr* body, const char* text) {
  if (strcmp(text, "{") == 0 || strcmp(text, "[") == 0) {
    // An object or array that stands as a value or element still needs its separator.
    size_t n = body->text ? strlen(body->text) : 0;
    if (n > 0 && body->text[n - 1] != ':') {
      int r = AddSeparator(body);
      if (r != 0) return r;
    }
  }
  return Add(body, text);
}

int ReqForm_End(ExStr* body, const char* closing) {
  int r = Add(body, closing);
  if (r == 0) r = Add(body, "&checksum=");
  if (r == 0) r = Add(body, g_ReqFormChecksum);
  return r;
}
