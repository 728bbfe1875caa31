// The constants units' texts and the floating-point set-up of the loading thread.
#include "ConstTexts.h"

const char g_FullWidthSymbols[] = "！”＃＄％＆’（）＝‘｜－＾￥￣｛＠「＋＊｝；：」＜＞？＿、。・，．／ー";
const char g_HalfWidthSymbols[] = "!\"#$%&'()=`|-^\\~{@[+*};:]<>?_､｡･,./ｰ";

const char g_ConstTextB[] = "";

const char* const g_ButtonCaptions[9] = {"はい(&Y)", "いいえ(&N)", "すべてはい", "すべていいえ", "OK",
                                         "キャンセル", "中止(&A)", "再試行(&R)", "無視(&I)"};
const char* const g_MessageTitles[4] = {"警告", "エラー", "情報", "確認"};
const char* const g_ButtonNames[9] = {"Yes", "No", "YesToAll", "NoToAll", "OK", "Cancel", "Abort", "Retry", "Ignore"};
const char* const g_ButtonCaptions2[9] = {"はい(&Y)", "いいえ(&N)", "すべてはい", "すべていいえ", "OK",
                                          "キャンセル", "中止(&A)", "再試行(&R)", "無視(&I)"};

void ConstUnitB_Load(void) {
#if defined(__i386__) || defined(__x86_64__)
  // Pending exceptions are cleared first: with them unmasked, a stale one would trap at the
  // next x87 instruction. The word stays with the loading thread, usually the host's.
  unsigned short cw = LOAD_FPU_CONTROL_WORD;
  __asm__ __volatile__("fnclex\n\tfldcw %0" : : "m"(cw));
#endif
}
