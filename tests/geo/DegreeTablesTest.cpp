/*
 * Checks the two metres-per-degree tables: the fixed end rows, the direction in which the values
 * change toward the pole, and, when GeographicLib is found at build time, the rows between against
 * WGS84 geodesics. Without the library a skipped test stands in for the longitude comparison, so
 * the gap shows in the results.
 */
#include <gtest/gtest.h>
#include <cmath>

#include "geo/Gis.h"

#ifdef TRELVIK_HAVE_GEOGRAPHICLIB
#include <GeographicLib/Geodesic.hpp>
#endif

namespace {

// The tables hold values rounded to 0.001 m; allow that and a hair of binary error.
constexpr double kRoundingMetres = 0.0005 + 1e-9;

TEST(DegreeTablesTest, EndRowsFollowTheirRules) {
    EXPECT_EQ(LONGITUDE_DEGREE_TABLE[90], 0.1);
    EXPECT_EQ(LATITUDE_DEGREE_TABLE[0], LATITUDE_DEGREE_TABLE[1]);
    EXPECT_EQ(LATITUDE_DEGREE_TABLE[90], LATITUDE_DEGREE_TABLE[89]);
}

TEST(DegreeTablesTest, RowsChangeSteadilyTowardThePole) {
    for (int i = 1; i <= 90; ++i) {
        EXPECT_LT(LONGITUDE_DEGREE_TABLE[i], LONGITUDE_DEGREE_TABLE[i - 1]) << i;
        EXPECT_GE(LATITUDE_DEGREE_TABLE[i], LATITUDE_DEGREE_TABLE[i - 1]) << i;
    }
}

#ifdef TRELVIK_HAVE_GEOGRAPHICLIB

TEST(DegreeTablesTest, LongitudeRowsAreGeodesicsAlongTheirParallel) {
    const GeographicLib::Geodesic& wgs84 = GeographicLib::Geodesic::WGS84();
    for (int i = 0; i < 90; ++i) {
        double metres = 0.0;
        // Both points lie on one parallel, yet this is the geodesic between them, not the arc
        // along the parallel.
        wgs84.Inverse(i, 0.0, i, 1.0, metres);
        EXPECT_NEAR(LONGITUDE_DEGREE_TABLE[i], metres, kRoundingMetres) << "latitude " << i;
    }
}

TEST(DegreeTablesTest, LatitudeRowsAreGeodesicsAlongAMeridian) {
    const GeographicLib::Geodesic& wgs84 = GeographicLib::Geodesic::WGS84();
    // Row i spans latitudes i to i + 1, so row 89 ends at the pole.
    for (int i = 1; i < 90; ++i) {
        double metres = 0.0;
        wgs84.Inverse(i, 0.0, i + 1, 0.0, metres);
        EXPECT_NEAR(LATITUDE_DEGREE_TABLE[i], metres, kRoundingMetres) << "latitude " << i;
    }
}

#else

TEST(DegreeTablesTest, LongitudeRowsAreGeodesicsAlongTheirParallel) {
    GTEST_SKIP() << "GeographicLib not found at build time (package libgeographiclib-dev)";
}

#endif

}  // namespace
