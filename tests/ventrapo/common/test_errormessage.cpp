// The error message table and the messages built around a detail text.
#include <gtest/gtest.h>

#include <iconv.h>

#include <cstring>
#include <regex>
#include <string>

#include "errormessage.h"
#include "sjischar.h"

namespace {

// The library keeps its texts in Shift-JIS; the expectations here are written in UTF-8.
std::string Sjis(const char* utf8) {
  // Converts to CP932 with iconv. The output buffer, at twice the input plus one, is never too
  // small, because CP932 never takes more bytes than UTF-8. out is cut to the bytes written.
  iconv_t cd = iconv_open("CP932", "UTF-8");
  std::string in(utf8), out(in.size() * 2 + 1, '\0');
  char* src = in.data();
  char* dst = out.data();
  size_t inLeft = in.size(), outLeft = out.size();
  EXPECT_NE(iconv(cd, &src, &inLeft, &dst, &outLeft), (size_t)-1) << utf8;
  iconv_close(cd);
  out.resize(out.size() - outLeft);
  return out;
}

// Lets a u8 literal, typed char8_t, be passed where char text is expected.
const char* U(const char8_t* s) { return reinterpret_cast<const char*>(s); }

// The expected text of each code that has its own message, 71 rows.
const struct {
  int code;
  const char8_t* text;
} kTable[] = {
    {-9, u8"処理を中断しました"},
    {20, u8"印刷データ作成が失敗しました。システム管理者にご連絡ください。"},
    {21, u8"サーバーから返された内容が不正である。（返信内容がJSONではない）"},
    {23, u8"サーバーからの返信を解読する処理で内部バッファが確保出来なかった"},
    {30, u8"指定されたページにアクセスできません"},
    {32, u8"処理を中断しました"},
    {40, u8"メインスレッドが二重に作成されようとしました"},
    {50, u8"プリンター情報登録が行われませんでした"},
    {51, u8"プリンター情報登録エラー"},
    {60, u8"結果送信中にエラー発生"},
    {61, u8"結果送信中にサーバーから返された値が不正である"},
    {63, u8"結果送信中にサーバーからの返信を解読する処理で内部バッファが確保出来なかった"},
    {70, u8"画面変更エラー（画面初期化）"},
    {71, u8"画面変更エラー（コントロール単位）"},
    {80, u8"一括印刷リスト受信中にキャンセルした"},
    {95, u8"指定されたプリンターが見つかりませんでした"},
    {96, u8"指定された印刷データはRSI形式ではありません"},
    {97, u8"内部エラー：印刷すべきRSIファイルがメモリ上にない"},
    {100, u8"ファイル指定がキャンセルされました"},
    {101, u8"ファイルを保存できませんでした。保存先を確認して、もう一度ダウンロードしてください。"},
    {110, u8"PDFダウンロードに失敗しました"},
    {120, u8"事業者情報が削除されている依頼があります"},
    {130, u8"情報：既に印刷が完了しています"},
    {131, u8"一括印刷リスト読込エラー：印刷サーバーがDBに接続出来ませんでした"},
    {132, u8"一括印刷リスト読込エラー：印刷サーバーとの通信手順が不正です"},
    {133, u8"一括印刷リスト読込エラー：印刷サーバーとの接続が出来ませんでした"},
    {140, u8"印刷処理済みのデータを印刷しようとしました"},
    {150, u8"バックアップ等の処理中により、印刷情報が作成されませんでした"},
    {160, u8"マスター再計算を行う必要があります"},
    {170, u8"「会計」データが存在しません。"},
    {171, u8"「税務」データが存在しません。"},
    {172, u8"ファイル作成がタイムアウトにより失敗しました。一括印刷状況確認より再度印刷を行ってください。"},
    {173, u8"パラメーターが不正です。もう一度印刷処理をやり直してください"},
    {174, u8"システム内でエラーが発生しました。下記のメッセージをシステム管理者にご連絡ください。"},
    {175, u8"タイムアウトによりファイル作成が失敗しました"},
    {176, u8"印刷が正常に完了していないため、一括印刷状況確認にて印刷状況を確認し、印刷を行ってください。"},
    {177, u8"一括印刷リスト取得ができませんでした。再度、一括印刷の実行を行ってください。"},
    {178, u8"残高・仕訳の発生がないため、印刷されませんでした。"},
    {179, u8"担当者コードが長すぎるため印刷できませんでした。システム管理者にご連絡ください。"},
    {180, u8"印刷データのファイルパスが長すぎるため印刷できませんでした。システム管理者にご連絡ください。"},
    {181, u8"印刷サーバー名が長すぎるため印刷できませんでした。システム管理者にご連絡ください。"},
    {182, u8"サーバーから受け取った値に使用できない文字があるため印刷できませんでした。システム管理者にご連絡ください。"},
    {183, u8"印刷サーバーが応答しないため、プリンター一覧を取得できませんでした。印刷サーバーを確認してください。"},
    {184, u8"印刷サーバーが応答しないため、プリンターのトレイ情報を取得できませんでした。印刷サーバーを確認してください。"},
    {185, u8"印刷は完了しましたが、結果がサーバーに記録されていません。一括印刷状況確認で印刷済みと表示されるまで再度印刷しないでください。"},
    {200, u8"排他情報規定外エラーコード"},
    {201, u8"その他エラー (排他情報 -1)"},
    {202, u8"ロック中 (排他情報 -2)"},
    {203, u8"システム管理者によりログイン情報がリセットされました。 ログアウト後に再度ログインしてください。（排他情報 -3）"},
    {204, u8"ﾚｺｰﾄﾞ追加エラー (排他情報 -4)"},
    {205, u8"レベル取得失敗 (排他情報 -5)"},
    {206, u8"端末会社単独実行中 (排他情報 -6)"},
    {207, u8"端末会社単独設定不可 (排他情報 -7)"},
    {208, u8"会社別処理単独実行中 (排他情報 -8)"},
    {209, u8"他のユーザーが同一事業者データでこの機能を使用中のため、現在使用できません。　しばらくしてから選択してください。 (排他情報 -9)"},
    {210, u8"会社更新ﾓｰﾄﾞ実行中 (排他情報 -10)"},
    {211, u8"会社更新ﾓｰﾄﾞ設定不可 (排他情報 -11)"},
    {212, u8"他のユーザーが単独処理を実行中のため、現在使用できません。 しばらくしてから選択してください。 (排他情報 -12)"},
    {213, u8"他のユーザーが同一事業者データで処理を実行中のため、現在使用できません。 しばらくしてから選択してください。 (排他情報 -13)"},
    {214, u8"他のユーザーが単独処理を実行中のため、現在使用できません。 しばらくしてから選択してください。 (排他情報 -14)"},
    {215, u8"他のユーザーが同一事業者データで処理を実行中のため、現在使用できません。 しばらくしてから選択してください。 (排他情報 -15)"},
    {216, u8"他のユーザーが単独処理を実行中のため、現在使用できません。 しばらくしてから選択してください。 (排他情報 -16)"},
    {217, u8"他のユーザーが処理を実行中のため、現在使用できません。 しばらくしてから選択してください。 (排他情報 -17)"},
    {218, u8"他のユーザーが単独処理を実行中のため、現在使用できません。 しばらくしてから選択してください。 (排他情報 -18)"},
    {219, u8"他のユーザーが処理を実行中のため、現在使用できません。 しばらくしてから選択してください。 (排他情報 -19)"},
    {220, u8"他のユーザーが単独処理を実行中のため、現在使用できません。 しばらくしてから選択してください。 (排他情報 -20)"},
    {221, u8"他のユーザーが処理を実行中のため、現在使用できません。 しばらくしてから選択してください。 (排他情報 -21)"},
    {222, u8"端末強制解放処理エラー (排他情報 -22)"},
    {223, u8"端末解放処理エラー (排他情報 -23)"},
    {224, u8"ﾚｺｰﾄﾞ削除エラー (排他情報 -24)"},
    {225, u8"ｵﾌﾟｼｮﾝ単独実行中 (排他情報 -25)"},
};

// The message returned for any code not in the table.
const char8_t kDefault[] = u8"エラーが発生しました。一括印刷状況確認にて印刷状況を確認し、印刷を行ってください。";

TEST(ErrorMessageTest, EveryCodeHasItsText) {
  // The row count is fixed, so the table is checked in full.
  EXPECT_EQ(sizeof kTable / sizeof kTable[0], 71u);
  for (const auto& row : kTable) EXPECT_EQ(std::string(GetErrorMessage(row.code)), Sjis(U(row.text))) << row.code;
  // Codes outside the table, including 0, -1 and the neighbours 199 and 226, all get the default
  // text.
  for (int code : {0, -2, 226, 199, 1000, -1}) EXPECT_EQ(std::string(GetErrorMessage(code)), Sjis(U(kDefault))) << code;
  // -9 and 32 share one text.
  EXPECT_STREQ(GetErrorMessage(-9), GetErrorMessage(32));
  // Half-width katakana and the full-width space, byte for byte.
  EXPECT_EQ(std::string(GetErrorMessage(204)).substr(0, 6), "\xDA\xBA\xB0\xC4\xDE\x92");
  EXPECT_NE(std::string(GetErrorMessage(209)).find("\x81\x40"), std::string::npos);
  // No message exceeds 126 bytes anywhere from -30 to 299.
  for (int code = -30; code < 300; code++) EXPECT_LE(strlen(GetErrorMessage(code)), 126u) << code;
}

TEST(ErrorMessageTest, FormattedCodesTakeDetailAndCode) {
  char message[ERROR_MESSAGE_SIZE];
  char detail[ERROR_MESSAGE_SIZE] = "2017/3/14 9:5:7";
  // Code 61 has a format of its own: a lead text, CR LF, then the detail in parentheses and a text
  // that ends with the code.
  MakeErrorMessage(message, 61, detail);
  EXPECT_EQ(std::string(message), Sjis(U(u8"その他のエラーが発生しました。下記のメッセージをシステム管理者にご連絡ください。\r\n"
                                          u8"(2017/3/14 9:5:7) サーバーから返されたパラメータが不正です。エラーコード(61)")));
  // -1 is not in the table but still has a format, and that format leaves out the code.
  MakeErrorMessage(message, -1, detail);
  EXPECT_EQ(std::string(message), Sjis(U(u8"サーバーに接続できませんでした。下記のメッセージをシステム管理者にご連絡ください。\r\n"
                                          u8"(2017/3/14 9:5:7) PRサーバーに接続できませんでした。")));
  // For 97 the detail sits at the end of the first line, before CR LF.
  MakeErrorMessage(message, 97, detail);
  EXPECT_EQ(std::string(message), Sjis(U(u8"その他のエラーが発生しました。下記のメッセージをシステム管理者にご連絡ください。(2017/3/14 9:5:7)\r\n"
                                          u8"実行PCのメモリ不良が想定されます。エラーコード(97)")));
  // 101's detail is where the file was to be saved.
  char path[ERROR_MESSAGE_SIZE];
  strcpy(path, Sjis(U(u8"/home/経理/ない/請求書.zip")).c_str());
  // The path is shown as given, in parentheses, with no time and no code.
  MakeErrorMessage(message, 101, path);
  EXPECT_EQ(std::string(message), Sjis(U(u8"ファイルを保存できませんでした。保存先を確認して、もう一度ダウンロードしてください。\r\n"
                                          u8"(/home/経理/ない/請求書.zip)")));
  // Codes without a format of their own copy the table text and leave the detail out.
  MakeErrorMessage(message, 178, detail);
  EXPECT_STREQ(message, GetErrorMessage(178));
  MakeErrorMessage(message, 999, detail);
  EXPECT_STREQ(message, GetErrorMessage(999));
  // A detail that is not empty is left unchanged.
  EXPECT_STREQ(detail, "2017/3/14 9:5:7");
}

TEST(ErrorMessageTest, EmptyDetailReceivesTheTime) {
  char message[ERROR_MESSAGE_SIZE];
  char detail[ERROR_MESSAGE_SIZE] = "";
  MakeErrorMessage(message, 60, detail);
  // An empty detail is filled with the current time in y/m/d h:m:s form, and that text appears in
  // parentheses in the message.
  EXPECT_TRUE(std::regex_match(detail, std::regex("\\d+/\\d+/\\d+ \\d+:\\d+:\\d+"))) << detail;
  EXPECT_NE(std::string(message).find(std::string("(") + detail + ")"), std::string::npos);

  detail[0] = 0;
  // 177 has no format, yet the detail is still filled; the message is just the table text.
  MakeErrorMessage(message, 177, detail);
  EXPECT_NE(detail[0], 0);
  EXPECT_EQ(std::string(message), Sjis(U(u8"一括印刷リスト取得ができませんでした。再度、一括印刷の実行を行ってください。")));
}

TEST(ErrorMessageTest, LongDetailIsCutAtACharacterBorder) {
  // 172 has Japanese text behind its detail: detail lengths one apart move the cut across both
  // bytes of a character; the message never ends in half of one and never passes the buffer.
  bool cutBack = false;
  // A 16-byte guard filled with 'Z' follows the message buffer, and its first byte must survive
  // every length.
  for (size_t n = 100; n < 140; n++) {
    char message[ERROR_MESSAGE_SIZE + 16];
    memset(message, 'Z', sizeof message);
    char detail[ERROR_MESSAGE_SIZE];
    memset(detail, 'd', n);
    detail[n] = 0;
    MakeErrorMessage(message, 172, detail);
    const size_t len = strlen(message);
    // The length is ERROR_MESSAGE_SIZE - 1 when the cut falls between characters, and one less
    // when it was moved back off a lead byte.
    ASSERT_GE(len, (size_t)ERROR_MESSAGE_SIZE - 2) << n;
    ASSERT_LE(len, (size_t)ERROR_MESSAGE_SIZE - 1) << n;
    EXPECT_EQ(message[ERROR_MESSAGE_SIZE], 'Z');
    // Class 1 marks a lead byte, which must not end the message.
    EXPECT_NE(GetSjisCharType(message, (int)len - 1), 1) << n;
    if (len == ERROR_MESSAGE_SIZE - 2) cutBack = true;
  }
  // At least one detail length must force the cut back, or the border case went untested.
  EXPECT_TRUE(cutBack);
}

}  // namespace
