/*
 * Drives a QtHost over real Qt widgets from both sides: as the program, through host calls with a
 * control's id, and as the user, through the widgets themselves. Timer ticks, posted messages and
 * wake-ups reach a RecordingClient through the event loop, so those tests first act, then run the
 * loop with Pump or WaitFor, and then look at what was recorded. The remaining tests cover the
 * clipboard, the message box, starting programs, the window search and the main and floating
 * windows. The fixture builds everything afresh for each test and detaches the client before
 * anything is destroyed.
 */
#include "gui/QtHost.h"

#include <gtest/gtest.h>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QThread>
#include <atomic>
#include <thread>

#include "GuiSession.h"

namespace {

using gui_test::Pump;
using gui_test::WaitFor;

/// What the host delivered, and on which thread.
class RecordingClient : public IHostClient {
  public:
    // The tick is recorded before the hook runs, so a hook that kills its own timer still leaves
    // that tick in the list.
    void OnTimer(unsigned id) override {
        timers.push_back(id);
        if (onTimer)
            onTimer(id);
    }
    // Recorded before the hook as well, so a message the hook posts can only come later in the
    // list.
    intptr_t OnMessage(unsigned message, uintptr_t wParam, intptr_t lParam) override {
        messages.push_back({message, wParam, lParam});
        if (onMessage)
            onMessage(message);
        return 1;
    }
    void OnWake() override {
        ++wakes;
        // Once false it stays false: a single wake-up on a wrong thread is remembered, however
        // many right ones follow.
        wokenOnGuiThread = wokenOnGuiThread && QThread::currentThread() == qApp->thread();
    }

    struct Message {
        unsigned message;
        uintptr_t wParam;
        intptr_t lParam;
    };
    std::vector<unsigned> timers;
    std::vector<Message> messages;
    // Optional hooks; an empty one is skipped, so a test sets only what it needs.
    std::function<void(unsigned)> onTimer;
    std::function<void(unsigned)> onMessage;
    // Plain members without a lock: the test reads them on the GUI thread and relies on OnWake
    // running there too.
    int wakes = 0;
    bool wokenOnGuiThread = true;
};

/// A few widgets of every kind, registered by id like the main window's.
class HostFixture : public ::testing::Test {
  protected:
    // App() comes first because Qt allows no widget before the application object exists. Ids 1 to
    // 8 are registered; the tests use 99 as an id that has no control.
    void SetUp() override {
        gui_test::App();
        window = std::make_unique<QWidget>();
        edit = new QLineEdit(window.get());
        label = new QLabel(window.get());
        group = new QGroupBox("group", window.get());
        check = new QCheckBox("check", window.get());
        push = new QPushButton("push", window.get());
        radioA = new QRadioButton("a", window.get());
        radioB = new QRadioButton("b", window.get());
        auto* radios = new QButtonGroup(window.get());
        radios->addButton(radioA);
        radios->addButton(radioB);
        tabs = new QTabBar(window.get());
        host.RegisterControl(1, edit);
        host.RegisterControl(2, label);
        host.RegisterControl(3, group);
        host.RegisterControl(4, check);
        host.RegisterControl(5, push);
        host.RegisterControl(6, radioA);
        host.RegisterControl(7, radioB);
        host.RegisterControl(8, tabs);
        host.RegisterRadioGroup(radios);
        host.SetMainWindow(window.get());
        // One widget serves as both main window and panel here.
        host.SetPanelWidget(window.get());
        host.SetClient(&client);
    }
    void TearDown() override {
        // The client is detached first, so whatever is still queued runs in Pump without reaching
        // it, while host and widgets still exist.
        host.SetClient(nullptr);
        Pump();
    }

    // Members are destroyed in reverse order: the window with its child widgets goes first, then
    // the client, the host last. Keep the host above the window, since it is given pointers to
    // these widgets.
    QtHost host;
    RecordingClient client;
    std::unique_ptr<QWidget> window;
    // Owned by the window as its children; these pointers must not be deleted.
    QLineEdit* edit = nullptr;
    QLabel* label = nullptr;
    QGroupBox* group = nullptr;
    QCheckBox* check = nullptr;
    QPushButton* push = nullptr;
    QRadioButton* radioA = nullptr;
    QRadioButton* radioB = nullptr;
    QTabBar* tabs = nullptr;
};

TEST_F(HostFixture, ControlsMirrorTheirStateBothWays) {
    host.SetText(1, "東経 139.5");
    EXPECT_EQ(edit->text(), QString::fromUtf8("東経 139.5"));
    edit->setText(QString::fromUtf8("北緯"));  // the user types
    EXPECT_EQ(host.GetText(1), "北緯");
    // In Qt button texts an ampersand marks a shortcut key; in this label it has to stay as
    // written.
    host.SetText(2, "a & b");
    EXPECT_EQ(label->text(), "a & b");
    EXPECT_EQ(host.GetText(3), "group");
    host.SetText(5, "8\n加速");
    EXPECT_EQ(push->text(), QString::fromUtf8("8\n加速"));
    // An id without a control yields an empty text, not a failure.
    EXPECT_EQ(host.GetText(99), "");

    host.SetChecked(4, true);
    EXPECT_TRUE(check->isChecked());
    check->click();  // the user
    EXPECT_FALSE(host.IsChecked(4));
    EXPECT_FALSE(host.IsChecked(5)) << "a plain push button is never checked";

    host.SetEnabled(5, false);
    EXPECT_FALSE(push->isEnabled());
    EXPECT_FALSE(host.IsEnabled(5));
    // Qt reports a child of a disabled window as disabled, so the host cannot simply pass on
    // isEnabled().
    window->setEnabled(false);
    host.SetEnabled(5, true);
    EXPECT_TRUE(host.IsEnabled(5)) << "the control's own state, whatever its window's";
    window->setEnabled(true);

    host.SetReadOnly(1, true);
    EXPECT_TRUE(edit->isReadOnly());
    EXPECT_TRUE(host.IsReadOnly(1));
    // A read-only field takes the window's background colour, so it looks different from one that
    // can be edited.
    EXPECT_EQ(edit->palette().color(QPalette::Base), window->palette().color(QPalette::Window));
    host.SetReadOnly(1, false);
    EXPECT_FALSE(edit->isReadOnly());

    // isHidden() is checked because it tells the label's own setting; isVisible() would be false
    // throughout, as this window is not shown.
    host.SetVisible(2, false);
    EXPECT_TRUE(label->isHidden());
    EXPECT_FALSE(host.IsVisible(2));
    host.SetVisible(2, true);
    EXPECT_TRUE(host.IsVisible(2)) << "visible to the logic even while its window is not shown";

    // Pressed is only the button's look: it is separate from the checked state and is not a click.
    host.SetPressed(5, true);
    EXPECT_TRUE(push->isDown());
    EXPECT_TRUE(host.IsPressed(5));
    host.SetPressed(5, false);
    EXPECT_FALSE(push->isDown());

    host.SetToolTip(1, "一行目\n二行目");
    EXPECT_TRUE(edit->toolTip().contains(QString::fromUtf8("一行目")));
    // The line break has to become a tag because the tip is shown as rich text, where a plain
    // newline is just a space.
    EXPECT_TRUE(edit->toolTip().contains("<br"));
}

TEST_F(HostFixture, RadiosOfAGroupAreExclusiveYetTheProgramMayClearThemAll) {
    host.SetChecked(6, true);
    host.SetChecked(7, true);
    EXPECT_FALSE(radioA->isChecked());
    EXPECT_TRUE(radioB->isChecked());
    // An exclusive QButtonGroup does not let its checked button be unchecked by setChecked(false)
    // alone, so the host has to do more here. The clicks below check that exclusivity is back
    // afterwards.
    host.SetChecked(7, false);
    EXPECT_FALSE(host.IsChecked(6));
    EXPECT_FALSE(host.IsChecked(7));
    radioA->click();  // the user
    EXPECT_TRUE(host.IsChecked(6));
    radioB->click();
    EXPECT_FALSE(host.IsChecked(6)) << "still exclusive after being cleared";
}

TEST_F(HostFixture, TabsChangedByTheProgramDoNotReportAChange) {
    int reported = 0;
    // Connected before the items are set, because QTabBar also signals when its first tab becomes
    // the current one.
    QObject::connect(tabs, &QTabBar::currentChanged, [&reported](int) { ++reported; });
    host.SetTabItems(8, {"COMポートGPS ", "擬似GPS ", "GPSログ再現 "});
    ASSERT_EQ(tabs->count(), 3);
    EXPECT_EQ(tabs->tabText(2), QString::fromUtf8("GPSログ再現 "));
    host.SetCurSel(8, 2);
    EXPECT_EQ(host.GetCurSel(8), 2);
    // An index past the last of the three tabs is ignored and the selection stays at 2.
    host.SetCurSel(8, 7);  // no such item
    EXPECT_EQ(host.GetCurSel(8), 2);
    EXPECT_EQ(reported, 0);
    // The signal must work again after the host's silent changes; going from 2 to 1 is the one
    // change to be reported.
    tabs->setCurrentIndex(1);  // as the user's click does
    EXPECT_EQ(reported, 1);
    host.SetTabHighlight(8, 1, true);
    EXPECT_TRUE(host.IsTabHighlighted(8, 1));
    host.SetTabHighlight(8, 1, false);
    EXPECT_FALSE(host.IsTabHighlighted(8, 1));
    EXPECT_EQ(host.GetCurSel(99), -1);
}

TEST_F(HostFixture, TimersTickWithTheirIdsUntilKilledEvenFromTheirOwnTick) {
    client.onTimer = [this](unsigned id) {
        if (id == 4)
            host.KillTimer(4);  // a one-shot, as the mark button's hold-off is
    };
    EXPECT_EQ(host.SetTimer(2, 20), 2u);
    EXPECT_EQ(host.SetTimer(4, 10), 4u);
    // Id 0 is refused: 0 is the answer for failure, otherwise the id itself comes back.
    EXPECT_EQ(host.SetTimer(0, 10), 0u);
    // Three ticks at 20 ms take about 60 ms, in which the 10 ms timer would have ticked several
    // times, so its count of exactly one shows that the kill worked.
    ASSERT_TRUE(WaitFor(
        [this] { return std::count(client.timers.begin(), client.timers.end(), 2u) >= 3; }));
    EXPECT_EQ(std::count(client.timers.begin(), client.timers.end(), 4u), 1);
    EXPECT_FALSE(host.IsTimerRunning(4));
    EXPECT_TRUE(host.IsTimerRunning(2));
    // The long period also keeps this timer from ticking during the remaining checks.
    host.SetTimer(2, 30000);  // the same id again: restarted with the new period
    EXPECT_EQ(host.TimerInterval(2), 30000);
    host.KillTimer(2);
    size_t ticks = client.timers.size();
    Pump();
    EXPECT_EQ(client.timers.size(), ticks);
    EXPECT_FALSE(host.IsTimerRunning(2));
}

TEST_F(HostFixture, PostedMessagesArriveLaterAndInOrder) {
    // 0x404 is already queued when 0x403 is handled, so 0x405 lines up behind it and the order is
    // 0x403, 0x404, 0x405.
    client.onMessage = [this](unsigned message) {
        if (message == 0x403)
            host.PostMessage(0x405, 9, 0);  // posted while handling: after the others
    };
    host.PostMessage(0x403, 1, 0);
    host.PostMessage(0x404, 0, 7);
    EXPECT_TRUE(client.messages.empty()) << "nothing is delivered inside PostMessage";
    Pump();
    ASSERT_EQ(client.messages.size(), 3u);
    EXPECT_EQ(client.messages[0].message, 0x403u);
    EXPECT_EQ(client.messages[0].wParam, 1u);
    EXPECT_EQ(client.messages[1].message, 0x404u);
    EXPECT_EQ(client.messages[1].lParam, 7);
    EXPECT_EQ(client.messages[2].message, 0x405u);
}

TEST_F(HostFixture, WakeUpsFromAnotherThreadRunOnTheGuiThreadCoalesced) {
    constexpr int kWakes = 500;
    std::thread reader([this] {
        for (int i = 0; i < kWakes; ++i)
            host.WakeDialogThread();
    });
    // Joining blocks the GUI thread, so all 500 requests are made before the event loop can
    // deliver one. That makes the coalescing check independent of thread timing.
    reader.join();
    ASSERT_TRUE(WaitFor([this] { return client.wakes > 0; }));
    Pump();
    EXPECT_GE(client.wakes, 1);
    EXPECT_LT(client.wakes, kWakes) << "a pending wake-up is not asked for again";
    EXPECT_TRUE(client.wokenOnGuiThread);
    int before = client.wakes;
    // The mark of a pending wake-up has to be cleared when it is delivered; if it stayed set, this
    // request would be swallowed.
    host.WakeDialogThread();  // after the last one ran, a new wake-up is delivered again
    Pump();
    EXPECT_EQ(client.wakes, before + 1);
}

TEST_F(HostFixture, ClipboardTakesUnicodeText) {
    EXPECT_TRUE(host.SetClipboardText("60キロアップ"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromUtf8("60キロアップ"));
}

TEST_F(HostFixture, MessageBoxShowsTextAndCaptionAndAnswersOk) {
    // Has to exist before the call, which returns only once the box has been answered.
    gui_test::ModalAnswerer answerer;
    EXPECT_EQ(host.MessageBox("フォルダのドロップはできません", "Trelvik", MB_OK), IDOK);
    ASSERT_EQ(answerer.m_boxes.size(), 1u);
    EXPECT_EQ(answerer.m_boxes[0].text, "フォルダのドロップはできません");
    EXPECT_EQ(answerer.m_boxes[0].caption, "Trelvik");
}

TEST_F(HostFixture, ProgramsGetTheirArgumentsSeparatelyAndUnchanged) {
    char pattern[] = "/tmp/trelvik-launch-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    std::string dir = pattern;
    std::string out = dir + "/args.txt";
    // The shell here is only the program being started; the arguments never pass through one.
    const std::string tricky = "/home/a user/My \"GPS\" $HOME; rm -rf x/realtime.html";
    // After -c and the script, sh takes the next argument as $0, here the output file; "--allow"
    // and the tricky path become $1 and $2. The bar in the output shows where one argument ends
    // and the next begins.
    ASSERT_TRUE(host.LaunchProgram(
        "/bin/sh", {"-c", "printf '%s|%s' \"$1\" \"$2\" > \"$0\"", out, "--allow", tricky}));
    // The launch does not wait for the program to end, so the file is polled until it has content.
    ASSERT_TRUE(WaitFor([&] { return gui_test::Session::Read(out).size() > 0; }));
    EXPECT_EQ(gui_test::Session::Read(out), "--allow|" + tricky);
    // A program that cannot be found is reported by the return value.
    EXPECT_FALSE(host.LaunchProgram("trelvik-no-such-browser", {"x"}));
    std::filesystem::remove_all(dir);
}

TEST_F(HostFixture, WindowSearchFindsTheProgramsOwnWindowsByExactTitle) {
    window->setWindowTitle("/opt/trelvik/realtime.html");
    window->show();
    Pump();
    EXPECT_TRUE(host.FindTopLevelWindow("/opt/trelvik/realtime.html"));
    // One letter short: a title that merely begins with the wanted text is no match.
    EXPECT_FALSE(host.FindTopLevelWindow("/opt/trelvik/realtime.htm"));
    EXPECT_FALSE(host.FindTopLevelWindow("trelvik: no window has this title"));
}

TEST_F(HostFixture, MainWindowMinimisesRestoresAndMoves) {
    window->show();
    Pump();
    host.MinimizeNoActivate();
    // Window state changes go through the event loop, so each is pumped before it is checked.
    Pump();
    EXPECT_TRUE(host.IsMinimized());
    host.RestoreMainWindow();
    Pump();
    EXPECT_FALSE(host.IsMinimized());
    host.MoveMainWindow(123, 45);
    int x = 0, y = 0;
    host.GetMainWindowPos(x, y);
    EXPECT_EQ(x, 123);
    EXPECT_EQ(y, 45);
    host.CloseMainWindow();
    EXPECT_TRUE(window->isVisible()) << "the close request is handled later, like a posted one";
    Pump();
    EXPECT_FALSE(window->isVisible());
}

TEST_F(HostFixture, FloatingWindowIsMadeOnRequestAndShownWhereAsked) {
    EXPECT_FALSE(host.CreateInfoWindow()) << "no window can be made before the factory is set";
    host.SetInfoWindowFactory([] { return new QWidget(nullptr, Qt::Tool); });
    ASSERT_TRUE(host.CreateInfoWindow());
    ASSERT_TRUE(host.HasInfoWindow());
    // Making the window does not show it; that is left to ShowInfoWindowAt, which also places it.
    EXPECT_FALSE(host.InfoWindow()->isVisible());
    host.ShowInfoWindowAt(200, 210);
    EXPECT_TRUE(host.InfoWindow()->isVisible());
    int x = 0, y = 0;
    host.GetInfoWindowPos(x, y);
    EXPECT_EQ(x, 200);
    EXPECT_EQ(y, 210);
    host.HideInfoWindow();
    EXPECT_FALSE(host.InfoWindow()->isVisible());
}

}  // namespace
