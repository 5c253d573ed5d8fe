#include <cmath>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "ReceiveFixture.h"

namespace {

// Real recordings of receivers (binary protocol data between sentences, GN and GP talkers, a
// cold start without a fix) against the fixes another GPS program reported for them. That
// program has rules of its own (it also reports fixes from a GGA alone), so only the fixes both
// produce are compared: by their time of day, to a millionth of a degree.

struct ReferenceFix {
    double latitude = 0, longitude = 0;
};

/// The reference's reports with a time and a position, by time of day "hh:mm:ss"; the last
/// report of a second wins (it has seen every sentence of that second).
std::map<std::string, ReferenceFix> ReadReference(const std::string& path) {
    std::map<std::string, ReferenceFix> fixes;
    std::stringstream text(ReceiveFixture::ReadFile(path));
    std::string line;
    auto number = [&line](const std::string& key, double& value) {
        const size_t at = line.find("\"" + key + "\":");
        if (at == std::string::npos)
            return false;
        value = std::strtod(line.c_str() + at + key.size() + 3, nullptr);
        return true;
    };
    while (std::getline(text, line)) {
        if (line.find("\"class\":\"TPV\"") == std::string::npos)
            continue;
        const size_t time = line.find("\"time\":\"");
        ReferenceFix fix;
        if (time == std::string::npos || !number("lat", fix.latitude) ||
            !number("lon", fix.longitude))
            continue;
        const size_t t = line.find('T', time + 8);
        fixes[line.substr(t + 1, 8)] = fix;
    }
    return fixes;
}

/// What came over the wire: the capture without the collectors' "#" header lines.
std::string ReadWire(const std::string& path) {
    std::stringstream text(ReceiveFixture::ReadFile(path));
    std::string wire, line;
    while (std::getline(text, line))
        if (line.empty() || line[0] != '#')
            wire += line + "\n";
    return wire;
}

struct OurFix {
    std::string timeOfDay;
    double latitude, longitude;
};

class CaptureTest : public ReceiveFixture {
  protected:
    /// Feeds the capture in blocks (cut after each line feed when blockBytes is 0) and collects
    /// every fix that the position file received.
    std::vector<OurFix> Replay(const std::string& wire, size_t blockBytes) {
        std::vector<OurFix> fixes;
        size_t from = 0;
        while (from < wire.size()) {
            size_t end = blockBytes ? std::min(wire.size(), from + blockBytes)
                                    : std::min(wire.size(), wire.find('\n', from) + 1);
            if (end <= from)
                end = wire.size();
            const COleDateTime before = m_dlg->m_lastFix.m_utcTime;
            Feed(wire.substr(from, end - from));
            from = end;
            const CGis& fix = m_dlg->m_lastFix;
            if (fix.m_valid && fix.m_utcTime != before) {
                char time[16];
                std::snprintf(time, sizeof time, "%02d:%02d:%02d", fix.m_utcTime.GetHour(),
                              fix.m_utcTime.GetMinute(), fix.m_utcTime.GetSecond());
                fixes.push_back({time, fix.m_latitude, fix.m_longitude});
            }
        }
        return fixes;
    }

    /// Compares our fixes with the reference; returns how many both produced.
    int Compare(const std::vector<OurFix>& ours, const std::map<std::string, ReferenceFix>& ref,
                const std::string& what) {
        int compared = 0;
        for (const OurFix& fix : ours) {
            const auto found = ref.find(fix.timeOfDay);
            if (found == ref.end())
                continue;
            ++compared;
            EXPECT_NEAR(fix.latitude, found->second.latitude, 1e-6) << what << " " << fix.timeOfDay;
            EXPECT_NEAR(fix.longitude, found->second.longitude, 1e-6)
                << what << " " << fix.timeOfDay;
        }
        return compared;
    }

    /// Every position the position file held, read after each line of `wire` is fed.
    std::vector<CGis> PositionsAfterEachLine(const std::string& wire) {
        std::vector<CGis> positions;
        size_t from = 0;
        while (from < wire.size()) {
            size_t end = wire.find('\n', from);
            end = end == std::string::npos ? wire.size() : end + 1;
            Feed(wire.substr(from, end - from));
            from = end;
            double latitude = 0, longitude = 0;
            if (std::sscanf(PosFile().c_str(), "%lf, %lf", &latitude, &longitude) == 2) {
                CGis point;
                point.SetPosition(latitude, longitude);
                positions.push_back(point);
            }
        }
        return positions;
    }

    void CheckCapture(const std::string& name, int minimumLineFixes) {
        const std::string path = std::string(TRELVIK_TEST_DATA) + "/nmea/" + name;
        const std::string wire = ReadWire(path);
        const auto reference = ReadReference(path + ".chk");
        ASSERT_FALSE(wire.empty());
        ASSERT_FALSE(reference.empty());

        const std::vector<OurFix> byLine = Replay(wire, 0);
        EXPECT_GE(Compare(byLine, reference, name + " by line"), minimumLineFixes);
        // The file always holds the last fix.
        ASSERT_FALSE(byLine.empty());
        char last[64];
        std::snprintf(last, sizeof last, "%f, %f", byLine.back().latitude, byLine.back().longitude);
        EXPECT_EQ(PosFile().substr(0, std::string(last).size()), last);

        // Blocks as large as the serial port reads: binary data spoils only the sentence it falls
        // in, and every fix is right.
        NewDialog();
        Compare(Replay(wire, 1023), reference, name + " by 1023 bytes");
        NewDialog();
        Compare(Replay(wire, 37), reference, name + " by 37 bytes");
    }
};

TEST_F(CaptureTest, BinaryDataBetweenSentences) {
    CheckCapture("ac12_binary.log", 4);
}

TEST_F(CaptureTest, UbxFramesBetweenSentencesLoseNoFix) {
    // A u-blox receiver in its default set-up sends UBX frames between the NMEA sentences and a
    // text sentence with blanks now and then. Read in the blocks a serial port delivers, that
    // stream must give the same fixes as the sentences alone.
    const std::string clean = ReadWire(std::string(TRELVIK_TEST_DATA) + "/nmea/neo-m8n.log");
    std::mt19937 random(20261215u);
    std::string mixed;
    size_t from = 0;
    int line = 0;
    while (from < clean.size()) {
        const size_t end = std::min(clean.size(), clean.find('\n', from) + 1);
        mixed += clean.substr(from, end - from);
        from = end;
        // A NAV-PVT-sized frame: sync, class, id, length, payload of any bytes, checksum.
        std::string frame("\xb5\x62\x01\x07\x5c\x00", 6);
        for (int i = 0; i < 92 + 2; ++i)
            frame += static_cast<char>(random() % 256);
        mixed += frame;
        if (++line % 10 == 0)
            mixed += "$GNTXT,01,01,02,u-blox AG - www.u-blox.com*4E\r\n";
    }
    const std::vector<OurFix> expected = Replay(clean, 0);
    ASSERT_GE(expected.size(), 20u);
    for (const size_t blockBytes : {size_t{1023}, size_t{64}, size_t{7}}) {
        NewDialog();
        const std::vector<OurFix> got = Replay(mixed, blockBytes);
        ASSERT_EQ(got.size(), expected.size()) << blockBytes << "-byte blocks";
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].timeOfDay, expected[i].timeOfDay);
            EXPECT_EQ(got[i].latitude, expected[i].latitude);
            EXPECT_EQ(got[i].longitude, expected[i].longitude);
        }
    }
}

TEST_F(CaptureTest, ColdStartWithGnTalkers) {
    const std::string path = std::string(TRELVIK_TEST_DATA) + "/nmea/beidou-bd.log";
    // Until the receiver has a fix, it says so and leaves the position file alone.
    const std::string wire = ReadWire(path);
    const size_t firstFix = wire.find("$GNGGA,074155.799");
    ASSERT_NE(firstFix, std::string::npos);
    Replay(wire.substr(0, firstFix), 0);
    EXPECT_EQ(Status(), "GPS測位不能です。");
    EXPECT_FALSE(PosFileExists());
    NewDialog();
    // One RMC there begins with a space: its line is refused, so that second has no pair.
    CheckCapture("beidou-bd.log", 3);
}

TEST_F(CaptureTest, GnAndGpTalkersMixed) {
    CheckCapture("neo-m8n.log", 20);
}

TEST_F(CaptureTest, DigitsDamagedOnTheLineNeverMoveThePosition) {
    const std::string wire = ReadWire(std::string(TRELVIK_TEST_DATA) + "/nmea/haicom-305N.log");
    ASSERT_FALSE(wire.empty());
    const std::vector<CGis> clean = PositionsAfterEachLine(wire);
    ASSERT_GE(clean.size(), 60u);

    // About three digits in a thousand turned into another digit, checksums left as they were. The
    // generator's raw output is fixed by the C++ standard for a given start value, so every
    // run damages the same digits.
    std::mt19937 random(20240615u);
    constexpr unsigned DAMAGE_PER_MILLE = 3;
    std::string damaged = wire;
    int flipped = 0;
    for (char& c : damaged) {
        if (c < '0' || c > '9' || random() % 1000 >= DAMAGE_PER_MILLE)
            continue;
        c = static_cast<char>('0' + (c - '0' + 1 + random() % 9) % 10);
        ++flipped;
    }
    ASSERT_GE(flipped, 20);

    NewDialog();
    const std::vector<CGis> received = PositionsAfterEachLine(damaged);
    ASSERT_GE(received.size(), clean.size() / 2) << "the undamaged sentences still give fixes";
    constexpr double MAX_ERROR_METRES = 50.0;
    int far = 0;
    for (const CGis& point : received) {
        double nearest = 1e300;
        for (const CGis& known : clean)
            nearest = std::min(nearest, known.DistanceTo(point));
        if (nearest > MAX_ERROR_METRES) {
            ++far;
            ADD_FAILURE() << point.m_latitude << ", " << point.m_longitude << " is " << nearest
                          << " m from every undamaged position";
        }
    }
    EXPECT_EQ(far, 0);
}

}  // namespace
