// Self-test of ExStr: exercises fill, format, repeated append, tokens and sub-strings on the
// tracked heap. Its results are not kept anywhere.
#include "exstr.h"

void ExStrSelfTest(void) {
  ExStr line;
  ExStr report;
  ExStr tokens;
  line.Fill(260, '-');
  report.Format("[%s] Len=%d", line.text, line.length);
  line.Set("");
  for (int i = 0; i < 100; ++i) {
    ExStr* crlf = new ExStr;
    crlf->Set("\r\n");
    ExStr number;
    number.Format("[%d]", i);
    line.Add(number.text);
    line.Add(crlf->text);
    delete crlf;
  }
  int count = 0;
  const char* rest = line.text;
  ExStr token;
  for (;;) {
    int delimiter = token.GetToken(rest, "\r\n", &rest, '"');
    if (delimiter == '\r') {
      tokens.Add(token.text);
      tokens.Add("*");
      ++count;
    }
    if (delimiter == 0) break;
  }
  report.Format("Result=%s cnt=%d", tokens.text, count);
  if (tokens.length > 0) tokens.SetSub(tokens.text, 0, tokens.length - 1);
}
