#include <cstring>

#include "app/TrelvikDlg.h"
#include "trip/TripParam.h"

// Replay of an NMEA log: epochs are fed to OnReceive on the replay timer, paced by the log's own
// time stamps and the chosen speed.

namespace {

struct ReplaySpeed {
    int speed;          // m_replaySpeed
    int divisor;        // the log's time differences are divided by this
    int epochsPerTick;  // at most this many epochs per timer tick
};

// Beyond x4 the timer would run faster than is useful, so the faster speeds feed several epochs
// per 250 ms tick instead.
constexpr ReplaySpeed REPLAY_SPEEDS[] = {
    {1, 1, 1}, {2, 2, 1}, {4, 4, 1}, {8, 4, 2}, {16, 4, 4}, {32, 4, 8}, {64, 4, 16},
};
constexpr ReplaySpeed REPLAY_SPEED_DEFAULT = {1, 1, 1};

constexpr int REPLAY_LONGEST_PERIOD_MS = 6000;  // a long gap in the log waits no longer
// Period when the time to the next epoch is unknown or 0, and after a standstill epoch.
constexpr int REPLAY_IDLE_PERIOD_MS = 250;

const ReplaySpeed& LookUpSpeed(int speed) {
    for (const ReplaySpeed& row : REPLAY_SPEEDS) {
        if (row.speed == speed)
            return row;
    }
    return REPLAY_SPEED_DEFAULT;
}

}  // namespace

int CTrelvikDlg::StartReplay(const std::string& path) {
    if (!m_replayFile.IsOpen()) {
        // Another file starts from its beginning and with a new trip; the file replayed last
        // (stopped, not ended) resumes where it stopped and its trip goes on.
        if (!m_replayFile.IsSameFile(path)) {
            m_replayFile.Close();
            m_replayFile.Forget();
            CTripParam::GetInstance().Reset();
        }
        if (!m_replayFile.Open(path))
            return 0;
    }
    // The first epochs go out at once.
    const long long fixesBefore = CTripParam::GetInstance().m_map.m_fixCount;
    if (ReplayStep() != 0)
        return 1;
    if (CTripParam::GetInstance().m_map.m_fixCount == fixesBefore)
        return 0;  // not one fix in the file
    // A log short enough to go out whole in the first step (a few seconds at x64) was read, not
    // refused: its end comes with the next tick, as for any other log.
    m_replayPeriod = REPLAY_IDLE_PERIOD_MS;
    m_replayTimer = m_host.SetTimer(TIMER_REPLAY, static_cast<unsigned>(m_replayPeriod));
    return 1;
}

int CTrelvikDlg::ReplayStep() {
    const ReplaySpeed& speed = LookUpSpeed(m_replaySpeed);
    int interval = 0;
    int stationary = 0;
    int endOfFile = 0;
    char block[CMemMapFile::BLOCK_BYTES];

    for (int c = 0; c < speed.epochsPerTick; ++c) {
        std::memset(block, 0, sizeof block);
        interval = 0;
        int result;
        do {
            result = m_replayFile.ReadEpoch(block, interval, stationary, endOfFile);
        } while (result == -1);
        if (result == 0) {
            m_replayFile.Close();
            m_replayFile.Forget();
            return 0;
        }
        // Only the first epoch of a tick goes to the forwarding port: a device listening there
        // gets a steady stream rather than bursts at the higher speeds.
        if (c > 0)
            m_suppressForward = 1;
        OnReceive(block, static_cast<int>(std::strlen(block)));
        m_suppressForward = 0;
        if (endOfFile) {
            m_replayFile.Close();
            m_replayFile.Forget();
            return 0;
        }
        // An unknown time to the next epoch, or a standstill, ends this tick's feeding.
        if (interval <= 0 || stationary)
            break;
    }

    int period = interval / speed.divisor;
    if (period > REPLAY_LONGEST_PERIOD_MS)
        period = REPLAY_LONGEST_PERIOD_MS;
    if (stationary || period <= 0)
        period = REPLAY_IDLE_PERIOD_MS;
    if (period != m_replayPeriod && m_replayTimer) {
        m_host.KillTimer(m_replayTimer);
        m_replayTimer = 0;
    }
    if (!m_replayTimer)
        m_replayTimer = m_host.SetTimer(TIMER_REPLAY, static_cast<unsigned>(period));
    m_replayPeriod = period;
    return 1;
}
