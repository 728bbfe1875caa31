// The job error codes' texts as the status window shows them.
#include "errormessage.h"

#include <stdio.h>
#include <string.h>

#include "debuglog.h"
#include "sjistext.h"

namespace {

struct ErrorText {
  int code;
  const char* text;
};

// Codes 201-225 carry the server's exclusion code -1 to -25 as 200 minus that code.
const ErrorText kErrorTexts[] = {
    {-9, "処理を中断しました"},  // the run was cancelled
    {20, "印刷データ作成が失敗しました。システム管理者にご連絡ください。"},  // print data creation failed
    {21, "サーバーから返された内容が不正である。（返信内容がJSONではない）"},  // the reply is not JSON
    {23, "サーバーからの返信を解読する処理で内部バッファが確保出来なかった"},  // no memory to decode the reply
    {30, "指定されたページにアクセスできません"},  // the requested page cannot be reached
    {32, "処理を中断しました"},  // the run was cancelled
    {40, "メインスレッドが二重に作成されようとしました"},  // the display thread was to be started twice
    {50, "プリンター情報登録が行われませんでした"},  // printer registration was not done
    {51, "プリンター情報登録エラー"},  // printer registration failed
    {60, "結果送信中にエラー発生"},  // sending a print result failed
    {61, "結果送信中にサーバーから返された値が不正である"},  // invalid reply to a print result
    {63, "結果送信中にサーバーからの返信を解読する処理で内部バッファが確保出来なかった"},  // no memory to decode the reply to a print result
    {70, "画面変更エラー（画面初期化）"},  // screen change failed (whole screen)
    {71, "画面変更エラー（コントロール単位）"},  // screen change failed (one control)
    {80, "一括印刷リスト受信中にキャンセルした"},  // cancelled while receiving the batch print list
    {95, "指定されたプリンターが見つかりませんでした"},  // printer not found
    {96, "指定された印刷データはRSI形式ではありません"},  // print data is not in the report format
    {97, "内部エラー：印刷すべきRSIファイルがメモリ上にない"},  // print data to print is not in memory
    {100, "ファイル指定がキャンセルされました"},  // file selection cancelled
    {101, "ファイルを保存できませんでした。保存先を確認して、もう一度ダウンロードしてください。"},  // the chosen file cannot be written
    {110, "PDFダウンロードに失敗しました"},  // PDF download failed
    {120, "事業者情報が削除されている依頼があります"},  // a request of a deleted business
    {130, "情報：既に印刷が完了しています"},  // already printed (information)
    {131, "一括印刷リスト読込エラー：印刷サーバーがDBに接続出来ませんでした"},  // list read: print server cannot reach its database
    {132, "一括印刷リスト読込エラー：印刷サーバーとの通信手順が不正です"},  // list read: invalid exchange with the print server
    {133, "一括印刷リスト読込エラー：印刷サーバーとの接続が出来ませんでした"},  // list read: print server unreachable
    {140, "印刷処理済みのデータを印刷しようとしました"},  // data already printed
    {150, "バックアップ等の処理中により、印刷情報が作成されませんでした"},  // print information not made (backup running)
    {160, "マスター再計算を行う必要があります"},  // master data must be recalculated
    {170, "「会計」データが存在しません。"},  // accounting data missing
    {171, "「税務」データが存在しません。"},  // tax data missing
    {172, "ファイル作成がタイムアウトにより失敗しました。一括印刷状況確認より再度印刷を行ってください。"},  // file creation timed out
    {173, "パラメーターが不正です。もう一度印刷処理をやり直してください"},  // invalid parameters
    {174, "システム内でエラーが発生しました。下記のメッセージをシステム管理者にご連絡ください。"},  // system error, report the message
    {175, "タイムアウトによりファイル作成が失敗しました"},  // file creation timed out
    {176, "印刷が正常に完了していないため、一括印刷状況確認にて印刷状況を確認し、印刷を行ってください。"},  // printing not completed
    {177, "一括印刷リスト取得ができませんでした。再度、一括印刷の実行を行ってください。"},  // batch print list not received
    {178, "残高・仕訳の発生がないため、印刷されませんでした。"},  // nothing to print (no balances or journal entries)
    {179, "担当者コードが長すぎるため印刷できませんでした。システム管理者にご連絡ください。"},  // staff code too long
    {180, "印刷データのファイルパスが長すぎるため印刷できませんでした。システム管理者にご連絡ください。"},  // data file path too long
    {181, "印刷サーバー名が長すぎるため印刷できませんでした。システム管理者にご連絡ください。"},  // print server name too long
    {182, "サーバーから受け取った値に使用できない文字があるため印刷できませんでした。システム管理者にご連絡ください。"},  // a carried value has a character Shift-JIS cannot hold
    {183, "印刷サーバーが応答しないため、プリンター一覧を取得できませんでした。印刷サーバーを確認してください。"},  // the inventory: the printer list was not read
    {184, "印刷サーバーが応答しないため、プリンターのトレイ情報を取得できませんでした。印刷サーバーを確認してください。"},  // the inventory: a printer's trays were not read
    {185, "印刷は完了しましたが、結果がサーバーに記録されていません。一括印刷状況確認で印刷済みと表示されるまで再度印刷しないでください。"},  // printed, but the service has not recorded it
    {200, "排他情報規定外エラーコード"},  // undefined exclusion code
    {201, "その他エラー (排他情報 -1)"},  // other error (exclusion -1)
    {202, "ロック中 (排他情報 -2)"},  // locked (exclusion -2)
    {203, "システム管理者によりログイン情報がリセットされました。 ログアウト後に再度ログインしてください。（排他情報 -3）"},  // login reset by the administrator (exclusion -3)
    {204, "ﾚｺｰﾄﾞ追加エラー (排他情報 -4)"},  // record add error (exclusion -4)
    {205, "レベル取得失敗 (排他情報 -5)"},  // level not obtained (exclusion -5)
    {206, "端末会社単独実行中 (排他情報 -6)"},  // terminal-company exclusive run (exclusion -6)
    {207, "端末会社単独設定不可 (排他情報 -7)"},  // terminal-company exclusive setting refused (exclusion -7)
    {208, "会社別処理単独実行中 (排他情報 -8)"},  // per-company exclusive run (exclusion -8)
    {209, "他のユーザーが同一事業者データでこの機能を使用中のため、現在使用できません。　しばらくしてから選択してください。 (排他情報 -9)"},  // another user uses this function on the same business (exclusion -9)
    {210, "会社更新ﾓｰﾄﾞ実行中 (排他情報 -10)"},  // company update mode running (exclusion -10)
    {211, "会社更新ﾓｰﾄﾞ設定不可 (排他情報 -11)"},  // company update mode refused (exclusion -11)
    {212, "他のユーザーが単独処理を実行中のため、現在使用できません。 しばらくしてから選択してください。 (排他情報 -12)"},  // another user runs an exclusive job (exclusion -12)
    {213, "他のユーザーが同一事業者データで処理を実行中のため、現在使用できません。 しばらくしてから選択してください。 (排他情報 -13)"},  // another user works on the same business (exclusion -13)
    {214, "他のユーザーが単独処理を実行中のため、現在使用できません。 しばらくしてから選択してください。 (排他情報 -14)"},  // another user runs an exclusive job (exclusion -14)
    {215, "他のユーザーが同一事業者データで処理を実行中のため、現在使用できません。 しばらくしてから選択してください。 (排他情報 -15)"},  // another user works on the same business (exclusion -15)
    {216, "他のユーザーが単独処理を実行中のため、現在使用できません。 しばらくしてから選択してください。 (排他情報 -16)"},  // another user runs an exclusive job (exclusion -16)
    {217, "他のユーザーが処理を実行中のため、現在使用できません。 しばらくしてから選択してください。 (排他情報 -17)"},  // another user is working (exclusion -17)
    {218, "他のユーザーが単独処理を実行中のため、現在使用できません。 しばらくしてから選択してください。 (排他情報 -18)"},  // another user runs an exclusive job (exclusion -18)
    {219, "他のユーザーが処理を実行中のため、現在使用できません。 しばらくしてから選択してください。 (排他情報 -19)"},  // another user is working (exclusion -19)
    {220, "他のユーザーが単独処理を実行中のため、現在使用できません。 しばらくしてから選択してください。 (排他情報 -20)"},  // another user runs an exclusive job (exclusion -20)
    {221, "他のユーザーが処理を実行中のため、現在使用できません。 しばらくしてから選択してください。 (排他情報 -21)"},  // another user is working (exclusion -21)
    {222, "端末強制解放処理エラー (排他情報 -22)"},  // forced terminal release failed (exclusion -22)
    {223, "端末解放処理エラー (排他情報 -23)"},  // terminal release failed (exclusion -23)
    {224, "ﾚｺｰﾄﾞ削除エラー (排他情報 -24)"},  // record delete error (exclusion -24)
    {225, "ｵﾌﾟｼｮﾝ単独実行中 (排他情報 -25)"},  // option exclusive run (exclusion -25)
};

const char kDefaultText[] = "エラーが発生しました。一括印刷状況確認にて印刷状況を確認し、印刷を行ってください。";

// Codes whose message is built around the detail text (the failure time); withCode: the code
// follows the detail as a decimal number.
struct ErrorFormat {
  int code;
  const char* format;
  bool withDetail;
  bool withCode;
};

const ErrorFormat kErrorFormats[] = {
    {-1, "サーバーに接続できませんでした。下記のメッセージをシステム管理者にご連絡ください。\r\n(%s) PRサーバーに接続できませんでした。", true, false},
    {40, "その他のエラーが発生しました。下記のメッセージをシステム管理者にご連絡ください。\r\n(%s) 実行PCのメモリ不良が想定されます。エラーコード(%d)", true, true},
    {60, "サーバーに接続できませんでした。システム管理者にご連絡し、\r\nDBサーバー及びPRサーバーをご確認ください。 (%s)", true, false},
    {61, "その他のエラーが発生しました。下記のメッセージをシステム管理者にご連絡ください。\r\n(%s) サーバーから返されたパラメータが不正です。エラーコード(%d)", true, true},
    {63, "その他のエラーが発生しました。下記のメッセージをシステム管理者にご連絡ください。\r\n(%s) 実行PCのメモリ不足が想定されます。エラーコード(%d)", true, true},
    {96, "ファイルのアクセスに失敗しました。PRサーバーのフォルダのアクセス権を確認してください。\r\n不明な場合は、システム管理者にご連絡ください(%s)", true, false},
    {97, "その他のエラーが発生しました。下記のメッセージをシステム管理者にご連絡ください。(%s)\r\n実行PCのメモリ不良が想定されます。エラーコード(%d)", true, true},
    // The detail is the path the file was to be written to; a path too long for the message
    // loses its end.
    {101, "ファイルを保存できませんでした。保存先を確認して、もう一度ダウンロードしてください。\r\n(%s)", true, false},
    {131, "サーバーに接続できませんでした。下記のメッセージをシステム管理者にご連絡ください。\r\n(%s) DBサーバーに接続できませんでした。", true, false},
    {132, "その他のエラーが発生しました。下記のメッセージをシステム管理者にご連絡ください。\r\n(%s) サーバーから返されたパラメータが不正です。エラーコード(%d)", true, true},
    {133, "サーバーに接続できませんでした。下記のメッセージをシステム管理者にご連絡ください。\r\n(%s) PRサーバーに接続できませんでした。", true, false},
    {172, "ファイル作成がタイムアウトにより失敗しました。\r\n(%s) 一括印刷状況確認より再度印刷を行ってください。\r\nもし該当の依頼が表示されない場合は、一括印刷依頼一覧の出力済より印刷を行ってください。", true, false},
    {173, "パラメーターが不正です。もう一度印刷処理をやり直してください。\r\n(%s)", true, false},
    {174, "システム内でエラーが発生しました。下記のメッセージをシステム管理者にご連絡ください。\r\n(%s) 帳票出力処理に失敗しました。", true, false},
    {177, "一括印刷リスト取得ができませんでした。再度、一括印刷の実行を行ってください。", false, false},
};

}  // namespace

const char* GetErrorMessage(int code) {
  for (const ErrorText& e : kErrorTexts) {
    if (e.code == code) return e.text;
  }
  return kDefaultText;
}

void MakeErrorMessage(char* message, int code, char* detail) {
  message[0] = 0;
  if (detail[0] == 0) GetNowTimeStr(detail);
  for (const ErrorFormat& f : kErrorFormats) {
    if (f.code != code) continue;
    char text[1024];
    if (!f.withDetail) {
      snprintf(text, sizeof text, "%s", f.format);
    } else if (f.withCode) {
      snprintf(text, sizeof text, f.format, detail, code);
    } else {
      snprintf(text, sizeof text, f.format, detail);
    }
    SjisCopyBounded(message, ERROR_MESSAGE_SIZE, text);
    return;
  }
  SjisCopyBounded(message, ERROR_MESSAGE_SIZE, GetErrorMessage(code));
}
