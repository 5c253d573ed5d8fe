/*
 * Drives Win32Host against a real dialog built from MainDialogTemplate() and checks the outcome
 * through the host's own getters, raw Win32 calls or a recording client. The argument-quoting test
 * needs no window; the others build their own TableDialog and stop if its window is null. Posted
 * messages, timer ticks and wake-ups are delivered while the test thread pumps its queue. Those
 * tests therefore set the client first, trigger the event, pump until a condition or time limit,
 * and then compare what was recorded.
 */
#include "TestWindow.h"

#include <gtest/gtest.h>

#include <thread>
#include <tuple>

namespace {

using win32_test::PumpUntil;
using win32_test::TableDialog;

/// Records what the host delivers.
struct RecordingClient : IHostClient {
    std::vector<unsigned> timers;
    std::vector<std::tuple<unsigned, uintptr_t, intptr_t>> messages;
    // Has no lock, although wake-ups are requested from another thread: this relies on OnWake
    // running on the thread that pumps.
    int wakes = 0;
    void OnTimer(unsigned id) override { timers.push_back(id); }
    intptr_t OnMessage(unsigned message, uintptr_t wParam, intptr_t lParam) override {
        messages.emplace_back(message, wParam, lParam);
        return 0;
    }
    void OnWake() override { ++wakes; }
};

TEST(Win32Host, ControlsAreReadAndWrittenById) {
    TableDialog dialog(MainDialogTemplate());
    ASSERT_NE(dialog.window, nullptr);
    Win32Host& host = dialog.host;

    // Both the Japanese text and the bare \n must survive the round trip, in whatever form the
    // control stores them.
    host.SetText(IDC_STATUS, "開始後はrealtime.htmlにて\n現在地表示できます。");
    EXPECT_EQ(host.GetText(IDC_STATUS), "開始後はrealtime.htmlにて\n現在地表示できます。");
    host.SetText(IDC_LAT, "35.681236");
    EXPECT_EQ(host.GetText(IDC_LAT), "35.681236");

    // Radios of one group: checking one by program unchecks the others; all may be unchecked.
    host.SetChecked(IDC_SPEED_X4, true);
    host.SetChecked(IDC_SPEED_X8, true);
    EXPECT_FALSE(host.IsChecked(IDC_SPEED_X4));
    EXPECT_TRUE(host.IsChecked(IDC_SPEED_X8));
    host.SetChecked(IDC_SPEED_X8, false);
    for (int id : {IDC_SPEED_X1, IDC_SPEED_X2, IDC_SPEED_X4, IDC_SPEED_X8, IDC_SPEED_X64})
        EXPECT_FALSE(host.IsChecked(id)) << id;
    // Another group is left alone.
    host.SetChecked(IDC_FORWARD_ALL, true);
    // Checking a speed radio must clear only its own group; unchecking that ran too far would also
    // clear IDC_FORWARD_ALL.
    host.SetChecked(IDC_SPEED_X1, true);
    EXPECT_TRUE(host.IsChecked(IDC_FORWARD_ALL));
    host.SetChecked(IDC_LOG_OUTPUT, true);
    EXPECT_TRUE(host.IsChecked(IDC_LOG_OUTPUT));
    EXPECT_FALSE(host.IsChecked(IDC_START)) << "a push button is never checked";

    host.SetReadOnly(IDC_LAT, true);
    EXPECT_TRUE(host.IsReadOnly(IDC_LAT));
    host.SetReadOnly(IDC_LAT, false);
    EXPECT_FALSE(host.IsReadOnly(IDC_LAT));
    host.SetEnabled(IDC_STOP, false);
    EXPECT_FALSE(host.IsEnabled(IDC_STOP));
    EXPECT_TRUE(host.IsEnabled(IDC_START));
    host.SetVisible(IDC_NMEA_GROUP, false);
    EXPECT_FALSE(host.IsVisible(IDC_NMEA_GROUP));
    host.SetVisible(IDC_NMEA_GROUP, true);
    // IsWindowVisible would report false for a child of a hidden parent, so the host has to look
    // at the control alone.
    EXPECT_TRUE(host.IsVisible(IDC_NMEA_GROUP)) << "the control's own state, window hidden";
    host.SetPressed(IDC_ACCEL, true);
    EXPECT_TRUE(host.IsPressed(IDC_ACCEL));
    host.SetPressed(IDC_ACCEL, false);
    EXPECT_FALSE(host.IsPressed(IDC_ACCEL));

    host.SetTabItems(IDC_SOURCE_TAB, {"COMポートGPS", "擬似GPS", "GPSログ再現"});
    host.SetCurSel(IDC_SOURCE_TAB, 2);
    EXPECT_EQ(host.GetCurSel(IDC_SOURCE_TAB), 2);
    // Indexes start at 0, so with three tabs 2 is the last and 3 is the first one out of range.
    host.SetCurSel(IDC_SOURCE_TAB, 3);  // no such item: unchanged
    EXPECT_EQ(host.GetCurSel(IDC_SOURCE_TAB), 2);

    // A control that does not exist reads as empty and takes writes without harm.
    host.SetText(4999, "x");
    EXPECT_EQ(host.GetText(4999), "");
    EXPECT_FALSE(host.IsChecked(4999));
    EXPECT_EQ(host.GetCurSel(IDC_START), -1);
}

TEST(Win32Host, ToolTipsShowTheHelpTextsWithTheirLineBreaks) {
    TableDialog dialog(MainDialogTemplate());
    ASSERT_NE(dialog.window, nullptr);
    HWND tips = dialog.host.ToolTipWindow();
    ASSERT_NE(tips, nullptr);
    dialog.host.SetToolTip(IDC_ACCEL, "加速します\nテンキー8");
    dialog.host.SetToolTip(IDC_LEFT, "左");
    dialog.host.SetToolTip(IDC_LEFT, "左へ曲がります");  // replaced, not added
    dialog.host.SetToolTip(4999, "no such control");
    // Four calls leave two tools: one for IDC_ACCEL and one for IDC_LEFT, whose second text
    // replaced the first; the unknown id adds none.
    EXPECT_EQ(SendMessageW(tips, TTM_GETTOOLCOUNT, 0, 0), 2);

    wchar_t text[256] = {};
    TTTOOLINFOW tool{};
    // This size leaves out the structure's last field, which common controls before version 6 do
    // not know; they refuse the larger size.
    tool.cbSize = TTTOOLINFOW_V2_SIZE;
    tool.hwnd = dialog.window;
    // A tool is looked up by the pair hwnd and uId, so this finds the text only if SetToolTip
    // registered the control's window handle as the id under the dialog.
    tool.uId = reinterpret_cast<UINT_PTR>(GetDlgItem(dialog.window, IDC_ACCEL));
    tool.lpszText = text;
    SendMessageW(tips, TTM_GETTEXTW, 256, reinterpret_cast<LPARAM>(&tool));
    EXPECT_EQ(std::wstring(text), L"加速します\r\nテンキー8");
    tool.uId = reinterpret_cast<UINT_PTR>(GetDlgItem(dialog.window, IDC_LEFT));
    SendMessageW(tips, TTM_GETTEXTW, 256, reinterpret_cast<LPARAM>(&tool));
    EXPECT_EQ(std::wstring(text), L"左へ曲がります");

    dialog.host.SetToolTip(IDC_LEFT, "");  // no text: no tooltip
    EXPECT_EQ(SendMessageW(tips, TTM_GETTOOLCOUNT, 0, 0), 1);
}

TEST(Win32Host, PostedMessagesArriveInOrderAndTimersTick) {
    TableDialog dialog(MainDialogTemplate());
    ASSERT_NE(dialog.window, nullptr);
    RecordingClient client;
    dialog.host.SetClient(&client);

    dialog.host.PostMessage(WM_UPDATE_STATE, 1, 0);
    dialog.host.PostMessage(WM_STEER_PRESS, 8, 0);
    // The negative value checks that lParam keeps its sign on the way to the client.
    dialog.host.PostMessage(WM_STEER_RELEASE, 8, -5);
    dialog.host.PostMessage(WM_AUTO_CONNECT, 0, 0);
    ASSERT_TRUE(PumpUntil([&] { return client.messages.size() >= 4; }));
    using Message = std::tuple<unsigned, uintptr_t, intptr_t>;
    // Comparing the whole vector catches a wrong order, changed parameters and extra messages,
    // which the count of at least four lets through.
    EXPECT_EQ(client.messages, (std::vector<Message>{{WM_UPDATE_STATE, 1, 0},
                                                     {WM_STEER_PRESS, 8, 0},
                                                     {WM_STEER_RELEASE, 8, -5},
                                                     {WM_AUTO_CONNECT, 0, 0}}));

    EXPECT_EQ(dialog.host.SetTimer(TIMER_PSEUDO, 20), TIMER_PSEUDO);
    ASSERT_TRUE(PumpUntil([&] { return client.timers.size() >= 3; }));
    for (unsigned id : client.timers)
        EXPECT_EQ(id, TIMER_PSEUDO);
    dialog.host.KillTimer(TIMER_PSEUDO);
    PumpUntil([] { return false; }, std::chrono::milliseconds(50));  // a tick already queued
    // Counted after the drain, because KillTimer does not remove a WM_TIMER already in the queue.
    // The 200 ms that follow span ten periods of 20 ms, enough for a surviving timer to show.
    size_t ticks = client.timers.size();
    PumpUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_EQ(client.timers.size(), ticks) << "a killed timer stays quiet";
    EXPECT_EQ(dialog.host.SetTimer(0, 20), 0u);
}

TEST(Win32Host, WakeUpsFromAnotherThreadBecomeOneCallEach) {
    TableDialog dialog(MainDialogTemplate());
    ASSERT_NE(dialog.window, nullptr);
    RecordingClient client;
    dialog.host.SetClient(&client);
    std::thread reader([&] {
        for (int i = 0; i < 200; ++i)
            dialog.host.WakeDialogThread();
    });
    // Joining before any pumping keeps all 200 requests pending together; pumping while the thread
    // still ran could rightly give more than one call.
    reader.join();
    ASSERT_TRUE(PumpUntil([&] { return client.wakes >= 1; }));
    // The previous wait ends at the first call, so this gives a surplus second one time to arrive.
    PumpUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_EQ(client.wakes, 1) << "wake-ups before the call are one call";
    // Delivery must clear the pending state, or this later request would be swallowed as a
    // duplicate.
    dialog.host.WakeDialogThread();
    ASSERT_TRUE(PumpUntil([&] { return client.wakes == 2; }));
}

TEST(Win32Host, AReaderThatKeepsWakingStillLetsTheTimersTick) {
    // A receiver faster than the pipeline: every wake-up leaves blocks for the next one.
    struct FloodingClient : RecordingClient {
        // Must be set before the first wake-up, since OnWake dereferences it.
        Win32Host* host = nullptr;
        bool flooding = true;
        // Asks for the next wake-up from inside the current one, so one is always pending. Windows
        // produces WM_TIMER only when no posted message is waiting, so an endless chain of plain
        // posted wake-ups would starve the timers.
        void OnWake() override {
            ++wakes;
            if (flooding)
                host->WakeDialogThread();
        }
    };
    TableDialog dialog(MainDialogTemplate());
    ASSERT_NE(dialog.window, nullptr);
    FloodingClient client;
    client.host = &dialog.host;
    dialog.host.SetClient(&client);
    dialog.host.WakeDialogThread();
    EXPECT_EQ(dialog.host.SetTimer(TIMER_MARK, 20), TIMER_MARK);
    // One message at a time, so that a loop that only ever finds wake-ups still ends.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!(client.timers.size() >= 2 && client.wakes >= 10) &&
           std::chrono::steady_clock::now() < limit) {
        MSG message{};
        // PeekMessageW returns at once on an empty queue, whereas GetMessageW could block past the
        // time limit.
        if (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        } else {
            Sleep(1);
        }
    }
    EXPECT_GE(client.timers.size(), 2u) << "the dialog's timers still tick";
    EXPECT_GE(client.wakes, 10) << "and the blocks are still worked through";
    dialog.host.KillTimer(TIMER_MARK);
    // With flooding off, the wake-up still pending is handled by the drain below without asking
    // for another.
    client.flooding = false;
    PumpUntil([] { return false; }, std::chrono::milliseconds(50));
    // The client is declared after the dialog and so destroyed before it; detaching keeps the host
    // from calling a dead object during teardown.
    dialog.host.SetClient(nullptr);
}

TEST(Win32Host, TheClipboardHoldsUnicodeText) {
    TableDialog dialog(MainDialogTemplate());
    ASSERT_NE(dialog.window, nullptr);
    ASSERT_TRUE(dialog.host.SetClipboardText("30キロあげ"));
    ASSERT_TRUE(OpenClipboard(dialog.window));
    HANDLE data = GetClipboardData(CF_UNICODETEXT);
    ASSERT_NE(data, nullptr);
    // Copied while the memory is locked and the clipboard open; the handle belongs to the
    // clipboard, so it is unlocked but not freed.
    std::wstring text(static_cast<const wchar_t*>(GlobalLock(data)));
    GlobalUnlock(data);
    CloseClipboard();
    EXPECT_EQ(text, L"30キロあげ");
}

TEST(Win32Host, ArgumentsAreQuotedSoTheProgramReadsThemBack) {
    // Backslashes are special only before a quote, where they must be doubled. Two backslashes and
    // a quote therefore become five backslashes and a quote, and a trailing backslash inside
    // quotes would otherwise escape the closing one. The empty string needs a bare pair of quotes
    // or it vanishes.
    const std::wstring arguments[] = {
        L"plain",
        L"",
        L"with space",
        L"C:\\Program Files\\Trelvik\\realtime.html",
        L"C:\\Users\\山田\\Documents\\GPS\\",
        L"say \"hi\"",
        L"back\\\\\"slash",
        L"\\\\server\\share\\",
        L"tab\there",
        L"-new-window",
    };
    std::wstring line = L"program.exe";
    for (const std::wstring& argument : arguments)
        line += L" " + Win32Host::QuoteArgument(argument);
    int count = 0;
    LPWSTR* parsed = CommandLineToArgvW(line.c_str(), &count);
    ASSERT_NE(parsed, nullptr);
    // Ten arguments plus the program name make 11; one that splits or disappears changes the
    // count.
    ASSERT_EQ(count, static_cast<int>(std::size(arguments)) + 1) << std::wstring(line).size();
    for (size_t i = 0; i < std::size(arguments); ++i)
        EXPECT_EQ(std::wstring(parsed[i + 1]), arguments[i]) << i;
    // The pointer array and its strings are a single allocation, so one call frees both.
    LocalFree(parsed);
    // The round trip would also pass with needless quotes, so their absence is checked separately.
    EXPECT_EQ(Win32Host::QuoteArgument(L"plain"), L"plain");
}

}  // namespace
