#include <filesystem>
#include <string>
#include <vector>

#include "../platform/FileConditions.h"
#include "ReceiveFixture.h"

namespace {

using PairingTest = ReceiveFixture;

TEST_F(PairingTest, AGgaAndAnRmcOfTheSameTimeMakeOneFixWhenTheSecondArrives) {
    Feed(Gga("120000.00"));
    EXPECT_FALSE(PosFileExists());
    Feed(Rmc("120000.00"));
    EXPECT_EQ(PosFile(), "43.068625, 141.350800, -1\r\n");
    EXPECT_EQ(Status(), "43.068625, 141.350800\n");

    // The next GGA finds the RMC of the second before: no fix until its own RMC.
    Feed(Gga("120001.00", "4304.2175"));
    EXPECT_EQ(PosFile(), "43.068625, 141.350800, -1\r\n");
    Feed(Rmc("120001.00", "150624", "5.0", "12.5"));
    EXPECT_EQ(PosFile(), "43.070292, 141.350800, 12\r\n");
}

TEST_F(PairingTest, AnRmcFirstPairsWithTheGgaThatFollows) {
    Feed(Rmc("120000.00", "150624", "0.0", "270.0"));
    EXPECT_FALSE(PosFileExists());
    Feed(Gga("120000.00"));
    EXPECT_EQ(PosFile(), "43.068625, 141.350800, 270\r\n");
}

TEST_F(PairingTest, AnyTalkerPairs) {
    Feed(Gga("120000.00", "4304.1175", "N", "14121.0480", "E", "1", "GN") +
         Rmc("120000.00", "150624", "0.0", "", "4304.1175", "N", "14121.0480", "E", "GN"));
    EXPECT_EQ(PosFile(), "43.068625, 141.350800, -1\r\n");
    Feed(Gga("120001.00", "4305.1175", "N", "14121.0480", "E", "1", "BD") +
         Rmc("120001.00", "150624", "0.0", "", "4305.1175", "N", "14121.0480", "E", "GL"));
    EXPECT_EQ(PosFile(), "43.085292, 141.350800, -1\r\n");
}

TEST_F(PairingTest, TheHeadingIsInTheFileOnlyWhenWanted) {
    m_dlg->m_outputDirection = 0;
    Feed(Gga("120000.00") + Rmc("120000.00", "150624", "3.0", "45.0"));
    EXPECT_EQ(PosFile(), "43.068625, 141.350800\r\n");
    m_dlg->m_outputDirection = 1;
    Feed(Gga("120001.00") + Rmc("120001.00", "150624", "3.0", "45.0"));
    EXPECT_EQ(PosFile(), "43.068625, 141.350800, 45\r\n");
}

TEST_F(PairingTest, AGgaWithoutAFixSaysSoAndTakesNoPart) {
    const std::string noFix[] = {
        Gga("120000.00", "4304.1175", "N", "14121.0480", "E", "0"),  // quality 0
        Gga("120000.00", "", "", "", "", "1"),                       // no latitude
        Gga("120000.00", "4304.1175", "N", "14121.0480", "E", ""),   // no quality
        Gga("120000.00", "4304.1175", "N", "14121.0480", "E", "X"),  // quality reads as 0
        NmeaSentence("GPGGA,120000.00,4304.1175"),                   // fields missing
        "$GPGGA\r\n",
    };
    m_dlg->m_logging = 1;
    CTripParam& trip = CTripParam::GetInstance();
    for (const std::string& gga : noFix) {
        m_dlg->m_speed = 40;
        trip.m_speed = 40;
        m_dlg->m_paintedHeading = 90;
        Feed(gga);
        EXPECT_EQ(Status(), "GPS測位不能です。") << gga;
        EXPECT_EQ(m_dlg->m_speed, -1);
        EXPECT_EQ(trip.m_speed, -1);
        EXPECT_EQ(m_dlg->m_paintedHeading, -1);
        EXPECT_EQ(m_dlg->m_logLineCount, 0) << "not logged";
        // The RMC of the same time finds no GGA to pair with: the position file stays away
        // from the 0, 0 an empty position would read as.
        Feed(Rmc("120000.00"));
        EXPECT_FALSE(PosFileExists()) << gga;
        m_dlg->m_logLineCount = 0;
    }
    // Quality 6 (estimated) is a fix like any other from 1 up.
    Feed(Gga("120000.00", "4304.1175", "N", "14121.0480", "E", "6"));
    EXPECT_EQ(PosFile(), "43.068625, 141.350800, -1\r\n");
}

TEST_F(PairingTest, AFixLostAndRegainedPairsAgain) {
    Feed(Gga("120000.00") + Rmc("120000.00"));
    Feed(Gga("120001.00", "", "", "", "", "0") + Rmc("120001.00"));
    EXPECT_EQ(Status(), "GPS測位不能です。");
    Feed(Gga("120002.00", "4304.2175") + Rmc("120002.00"));
    EXPECT_EQ(PosFile(), "43.070292, 141.350800, -1\r\n");
}

TEST_F(PairingTest, EqualEmptyTimesPairToo) {
    Feed(NmeaSentence("GPGGA,,4304.1175,N,14121.0480,E,1,08,0.9,15.0,M,,M,,"));
    Feed(NmeaSentence("GPRMC,,A,4304.1175,N,14121.0480,E,0.0,,150624,,,A"));
    // An empty time reads as 0, which is midnight.
    EXPECT_EQ(PosFile(), "43.068625, 141.350800, -1\r\n");
    EXPECT_EQ(m_dlg->m_lastFix.m_utcTime.GetHour(), 0);
    EXPECT_EQ(m_dlg->m_lastFix.m_utcTime.GetDay(), 15);
}

TEST_F(PairingTest, WhatIsLogged) {
    const std::string epoch = Gga("120000.00") + Gsa() + Gsv() + Rmc("120000.00");
    struct Case {
        int logging, allSentences;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {0, 0, {}},
        {0, 1, {}},
        {1, 0, {Gga("120000.00"), Rmc("120000.00")}},
        {1, 1, {Gga("120000.00"), Gsa(), Gsv(), Rmc("120000.00")}},
    };
    for (const Case& c : cases) {
        m_dlg->m_logLineCount = 0;
        m_dlg->m_logging = c.logging;
        m_dlg->m_logAllSentences = c.allSentences;
        Feed(epoch);
        EXPECT_EQ(LogLines(), c.lines) << c.logging << c.allSentences;
    }
}

/// The sentence with one digit of its position changed and its checksum left as it was: what a
/// bit flipped on the line makes of it.
std::string Damaged(std::string sentence) {
    const size_t at = sentence.find("4304.1175");
    sentence[at + 1] = '5';
    return sentence;
}

TEST_F(PairingTest, ASentenceWhoseChecksumFailsIsNeitherPairedNorForwardedNorLogged) {
    OpenForwardingPair();
    REQUIRE_SERIAL_PAIR(*m_pair);
    ForwardGgaRmc();
    m_dlg->m_logging = 1;
    m_dlg->m_logAllSentences = 1;
    Feed(Gga("120000.00") + Rmc("120000.00"));
    const std::string pair = Gga("120000.00") + Rmc("120000.00");
    EXPECT_EQ(Forwarded(pair.size()), pair);

    // A damaged GGA: the RMC of its second finds no partner; a damaged RMC likewise.
    Feed(Damaged(Gga("120001.00")) + Rmc("120001.00"));
    Feed(Gga("120002.00") + Damaged(Rmc("120002.00")));
    std::string gsv = Gsv();
    gsv[9] = '2';  // "$GPGSV,3,2,..." with the checksum of "3,1"
    Feed(gsv);
    EXPECT_EQ(PosFile(), "43.068625, 141.350800, -1\r\n");
    EXPECT_EQ(m_dlg->m_lastFix.m_utcTime.GetSecond(), 0);
    EXPECT_TRUE(NothingForwarded());
    EXPECT_EQ(LogLines(), (std::vector<std::string>{Gga("120000.00"), Rmc("120000.00"),
                                                    Rmc("120001.00"), Gga("120002.00")}));

    // A sentence without a checksum is taken as before.
    Feed("$GPGGA,120003.00,4304.1175,N,14121.0480,E,1,08,0.9,15.0,M,29.0,M,,\r\n" +
         Rmc("120003.00"));
    EXPECT_EQ(m_dlg->m_lastFix.m_utcTime.GetSecond(), 3);
}

TEST_F(PairingTest, The256thLineWritesTheBatch) {
    m_dlg->m_logging = 1;
    m_dlg->m_logAllSentences = 1;
    std::string expected;
    for (int i = 0; i < 255; ++i) {
        Feed(Gsv());
        expected += Gsv();
    }
    EXPECT_EQ(m_dlg->m_logLineCount, 255);
    EXPECT_FALSE(std::filesystem::exists(m_dlg->m_logFilePath));
    Feed(Gsv() + "$GPTXT,end");  // the last one is not complete yet
    expected += Gsv();
    EXPECT_EQ(m_dlg->m_logLineCount, 0);
    EXPECT_EQ(LogFile(), expected);
    for (int i = 0; i < CTrelvikDlg::LOG_LINES; ++i)
        ASSERT_EQ(m_dlg->m_logLines[i][0], '\0') << "line " << i << " cleared";

    // The rest goes at the next flush, appended.
    Feed("\r\n");
    m_dlg->FlushLogLines();
    EXPECT_EQ(LogFile(), expected + "$GPTXT,end\r\n");
}

TEST_F(PairingTest, AFullBatchAlsoWritesTheTrackMap) {
    CTripParam& trip = CTripParam::GetInstance();
    trip.m_map.m_enabled = 1;
    m_dlg->m_logging = 1;
    // Two minutes of driving north at about 36 km/h make a trip with points.
    std::string drive;
    for (int s = 0; s < 128; ++s) {
        char time[16], lat[16];
        std::snprintf(time, sizeof time, "12%02d%02d.00", s / 60, s % 60);
        std::snprintf(lat, sizeof lat, "43%07.4f", 4.1175 + s * 0.0054);
        drive += Gga(time, lat) + Rmc(time, "150624", "19.4", "0.0", lat);
    }
    Feed(drive);
    EXPECT_EQ(m_dlg->m_logLineCount, 0);
    ASSERT_FALSE(trip.m_map.m_htmlPath.empty());
    EXPECT_TRUE(std::filesystem::exists(trip.m_map.m_htmlPath)) << trip.m_map.m_htmlPath;
    trip.m_map.m_enabled = 0;
    trip.Reset();
}

TEST_F(PairingTest, GgaRmcForwardingSendsEachPairRebuiltWithCrLf) {
    OpenForwardingPair();
    REQUIRE_SERIAL_PAIR(*m_pair);
    ForwardGgaRmc();
    std::string gga = Gga("120000.00");
    std::string rmc = Rmc("120000.00");
    gga.erase(gga.size() - 2, 1);  // LF only
    rmc.erase(rmc.size() - 2);     // closed by the next "$"
    Feed(gga + Gsv());
    EXPECT_TRUE(NothingForwarded()) << "nothing before the pair completes";
    Feed(rmc + Gsa());
    const std::string expected = Gga("120000.00") + Rmc("120000.00");
    EXPECT_EQ(Forwarded(expected.size()), expected);
    EXPECT_TRUE(NothingForwarded());
}

TEST_F(PairingTest, AForwardedPairIsBoundedAndNeverCut) {
    OpenForwardingPair();
    REQUIRE_SERIAL_PAIR(*m_pair);
    ForwardGgaRmc();
    // Two sentences of the largest size the assembly delivers make 2048 bytes with their line
    // ends, one more than a pair may take: that pair is not sent. One byte less is.
    auto padded = [](const std::string& head, size_t total) {
        return head + std::string(total - head.size() - 1, '7') + "\n";
    };
    const std::string gga = "$GPGGA,120000.00,4304.1175,N,14121.0480,E,1,08,";
    const std::string rmc = "$GPRMC,120000.00,A,4304.1175,N,14121.0480,E,0.0,,150624,";
    Feed(padded(gga, 1023) + padded(rmc, 1023));
    EXPECT_TRUE(NothingForwarded());
    EXPECT_EQ(PosFile(), "43.068625, 141.350800, -1\r\n") << "the fix itself counts";
    const std::string smaller = padded(gga, 1022);
    Feed(smaller + padded(rmc, 1023));
    const std::string sent = Forwarded(2047);
    EXPECT_EQ(sent.size(), 2047u);
    EXPECT_EQ(sent.substr(0, smaller.size() + 1), smaller.substr(0, smaller.size() - 1) + "\r\n");
}

TEST_F(PairingTest, APositionFileInAFolderThatTakesNoNewFileIsStillWritten) {
    Feed(Gga("120000.00") + Rmc("120000.00"));
    ReadOnlyFolder locked(m_dir.Path());
    REQUIRE_FILE_CONDITION(locked);
    Feed(Gga("120001.00", "4304.2175") + Rmc("120001.00", "150624", "5.0", "12.5"));
    EXPECT_EQ(PosFile(), "43.070292, 141.350800, 12\r\n");
    EXPECT_EQ(Status(), "43.070292, 141.350800\n");
}

TEST_F(PairingTest, APositionFileThatCannotBeWrittenIsReportedAfterTheFix) {
    m_dlg->m_posFilePath = m_dir.File("missing/~pos.txt");
    Feed(Gga("120000.00") + Rmc("120000.00", "150624", "10.0", "90.0"));
    EXPECT_EQ(Status(), "緯度経度をファイル出力できません。");
    EXPECT_NEAR(m_dlg->m_lastFix.m_latitude, 43.068625, 1e-9);
    EXPECT_EQ(m_dlg->m_speed, 19);
    EXPECT_NE(CTripParam::GetInstance().m_tripState, TRIP_IDLE) << "the trip was updated";
}

}  // namespace
