#pragma once

#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <functional>

/// Tells the program when the computer is about to sleep and when it woke up, from
/// systemd-logind's PrepareForSleep signal on the system bus: 4 before the sleep, 7 after the
/// wake-up (the power events the dialog handles). While it watches it holds a delay lock, so the
/// sleep waits (a few seconds at most) until the program has written what it buffered. Without
/// a system bus or logind it does nothing, and the program runs on.
class PowerWatcher : public QObject {
    Q_OBJECT

  public:
    static constexpr unsigned SUSPEND_EVENT = 4;
    static constexpr unsigned RESUME_EVENT = 7;

    explicit PowerWatcher(std::function<void(unsigned event)> onPowerEvent,
                          QObject* parent = nullptr);
    ~PowerWatcher() override;

    /// Starts watching; false when logind cannot be reached.
    bool Start();
    bool IsWatching() const { return m_watching; }
    bool HoldsDelayLock() const { return m_lock.isValid(); }

  public slots:
    /// logind's signal: true before the sleep, false after the wake-up.
    void OnPrepareForSleep(bool sleeping);

  private:
    void TakeDelayLock();
    void ReleaseDelayLock();

    std::function<void(unsigned)> m_onPowerEvent;
    QDBusUnixFileDescriptor m_lock;
    bool m_watching = false;
};
