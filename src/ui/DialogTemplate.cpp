#include "ui/DialogTemplate.h"

#include "app/Resource.h"

const DialogTemplate& MainDialogTemplate() {
    static const DialogTemplate main{
        "Trelvik",
        "MS UI Gothic",
        9,
        211,
        295,
        {
            {IDC_START, ControlKind::PushButton, "開始", 7, 5, 44, 16},
            {IDC_STOP, ControlKind::PushButton, "停止", 53, 5, 41, 16},
            {IDC_SHOW_REALTIME, ControlKind::PushButton, "realtime.html 表示", 103, 6, 67, 16},
            {IDC_OPTION, ControlKind::PushButton, "ｵﾌﾟｼｮﾝ", 173, 6, 32, 16},
            {IDC_SOURCE_TAB, ControlKind::TabStrip, "", 7, 25, 197, 15},
            {IDC_COMM_GROUP, ControlKind::GroupBox, "通信オプション", 7, 44, 197, 99},
            {IDC_COM_PORT_LABEL, ControlKind::Text, "COMポート", 14, 59, 31, 8},
            {IDC_COM_PORT, ControlKind::Edit, "", 50, 54, 40, 14},
            {IDC_BAUD_RATE_LABEL, ControlKind::Text, "ボーレート", 104, 59, 28, 8},
            {IDC_BAUD_RATE, ControlKind::Edit, "", 140, 54, 40, 14},
            {IDC_AUTO_CONNECT, ControlKind::CheckBox, "自動接続", 50, 73, 43, 10},
            {IDC_NEXT_START_NOTE, ControlKind::Text, "( 次回プログラム起動時有効 )", 95, 74, 90, 8},
            {IDC_PSEUDO_GROUP, ControlKind::GroupBox, "擬似GPS位置設定", 7, 44, 197, 99},
            {IDC_LAT_LABEL, ControlKind::Text, "緯度", 14, 57, 15, 8},
            {IDC_LAT, ControlKind::Edit, "", 34, 54, 40, 14},
            {IDC_LNG_LABEL, ControlKind::Text, "経度", 79, 57, 15, 8},
            {IDC_LNG, ControlKind::Edit, "", 99, 54, 40, 14},
            {IDC_ANGLE_LABEL, ControlKind::Text, "方位角", 144, 57, 22, 8},
            {IDC_ANGLE, ControlKind::Edit, "", 171, 54, 20, 14},
            {IDC_SET_CURRENT, ControlKind::PushButton, "現在地を反映", 89, 69, 50, 14},
            {IDC_ACCEL, ControlKind::SteerButton, "8\n加速", 155, 82, 20, 22},
            {IDC_LEFT, ControlKind::SteerButton, "4\n左", 133, 105, 20, 22},
            {IDC_DECEL, ControlKind::SteerButton, "5\n減速", 155, 105, 20, 22},
            {IDC_RIGHT, ControlKind::SteerButton, "6\n右", 178, 105, 20, 22},
            {IDC_KEYPAD_LABEL, ControlKind::Text, "GPS操作テンキー", 143, 131, 49, 8},
            {IDC_NMEA_GROUP, ControlKind::GroupBox, "NMEA選択", 7, 44, 197, 99},
            {IDC_NMEA_FILE_LABEL, ControlKind::Text, "NMEAファイル", 14, 56, 39, 8},
            {IDC_NMEA_DROP_NOTE, ControlKind::Text, "(ｴｸｽﾌﾟﾛｰﾗよりﾄﾞﾗｯｸﾞ＆ﾄﾞﾛｯﾌﾟしてください)", 61,
             56, 118, 8},
            {IDC_NMEA_FILE, ControlKind::DropEdit, "", 14, 66, 185, 14},
            {IDC_REPLAY_SPEED_LABEL, ControlKind::Text, "再現速度", 118, 82, 28, 8},
            {IDC_SPEED_X1, ControlKind::PushRadioFirst, "x1", 148, 82, 16, 13},
            {IDC_SPEED_X2, ControlKind::PushRadio, "x2", 166, 82, 16, 13},
            {IDC_SPEED_X4, ControlKind::PushRadio, "x4", 184, 82, 16, 13},
            {IDC_SPEED_X8, ControlKind::PushRadio, "x8", 130, 95, 16, 13},
            {IDC_SPEED_X16, ControlKind::PushRadio, "x16", 148, 95, 16, 13},
            {IDC_SPEED_X32, ControlKind::PushRadio, "x32", 166, 95, 16, 13},
            {IDC_SPEED_X64, ControlKind::PushRadio, "x64", 184, 95, 16, 13},
            {IDC_REPLAY_LOG_NOTE, ControlKind::Text, "GPSログ再現時、ログ出力は無効です。", 15, 158,
             183, 43},
            {0, ControlKind::GroupBox, "ログオプション", 7, 147, 197, 59},
            {IDC_LOG_OUTPUT, ControlKind::CheckBox, "ログ出力", 17, 161, 40, 10},
            {IDC_MARK, ControlKind::PushButton, "軌跡ﾛｸﾞ用ﾏｰｶｰ", 134, 159, 61, 14},
            {0, ControlKind::Text, "ログ出力フォルダ", 17, 178, 45, 8},
            {0, ControlKind::Text, "(ｴｸｽﾌﾟﾛｰﾗよりﾄﾞﾗｯｸﾞ＆ﾄﾞﾛｯﾌﾟしてください)", 65, 178, 118, 8},
            {IDC_LOG_FOLDER, ControlKind::DropEdit, "", 17, 188, 178, 14},
            {0, ControlKind::GroupBox, "特殊オプション", 6, 209, 197, 62},
            {IDC_FORWARD, ControlKind::CheckBox, "COM転送", 9, 223, 44, 10},
            {0, ControlKind::Text, "出力ポート", 53, 224, 31, 8},
            {IDC_FORWARD_PORT, ControlKind::Edit, "", 84, 220, 22, 14},
            {IDC_FORWARD_ALL, ControlKind::RadioFirst, "全ｾﾝﾃﾝｽ", 115, 219, 41, 14},
            {IDC_FORWARD_GGA_RMC, ControlKind::Radio, "GGA,RMC", 158, 219, 43, 14},
            {IDC_CLIP_SPEED, ControlKind::CheckBox, "ｸﾘｯﾌﾟﾎﾞｰﾄﾞへの速度ｾｯﾄ", 9, 238, 79, 10},
            {0, ControlKind::Text, "作動最低速度", 92, 239, 42, 8},
            {IDC_CLIP_MIN_SPEED, ControlKind::Edit, "", 138, 236, 40, 14},
            {0, ControlKind::Text, "km/h", 184, 239, 16, 8},
            {IDC_FLOATING_INFO, ControlKind::CheckBox, "フローティング走行情報　（最小化時に表示）",
             9, 253, 137, 10},
            {IDC_STATUS, ControlKind::StatusEdit, "", 7, 276, 166, 14},
            {IDC_VERSION, ControlKind::RightText, "ver.", 182, 279, 22, 8},
        }};
    return main;
}

const DialogTemplate& InfoDialogTemplate() {
    static const DialogTemplate info{"", "MS UI Gothic", 9, 187, 83, {}};
    return info;
}

const DialogTemplate& OptionDialogTemplate() {
    static const DialogTemplate option{
        "option",
        "MS Shell Dlg",
        8,
        305,
        153,
        {
            {0, ControlKind::Text, "realtime.htmlを実行するブラウザを指定してください", 7, 9, 157,
             8},
            {IDC_OPT_FIREFOX, ControlKind::PushRadioFirst, "Firefox", 19, 22, 40, 14},
            {IDC_OPT_CHROME, ControlKind::PushRadio, "Chrome", 68, 22, 40, 14},
            {IDC_OPT_EDGE, ControlKind::PushRadio, "Edge", 119, 22, 40, 14},
            {IDC_OPT_DEFAULT_BROWSER, ControlKind::PushRadio, "既定ブラウザで開く", 178, 22, 75,
             14},
            {IDC_OPT_NOTE, ControlKind::NoteEdit, "", 28, 43, 252, 78},
            // Where the files are, in the free place left of the buttons; it scrolls sideways.
            {IDC_OPT_FOLDERS, ControlKind::StatusEdit, "", 7, 132, 165, 14},
            {1, ControlKind::DefPushButton, "OK", 178, 132, 50, 14},
            {2, ControlKind::PushButton, "キャンセル", 232, 132, 50, 14},
        }};
    return option;
}
