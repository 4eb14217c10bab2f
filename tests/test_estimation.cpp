#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <optional>

#include "mesure/estimation.h"

namespace {

struct CasEstimation {
    int argument;  // points lost plus one
    int delai;
    std::optional<std::int64_t> minutes;
};

// The documented table (argument → minutes for 60, 120 and 300 s), the edges
// of the duration, and the charge that rose.
TEST(Estimation, tableDesPertes)
{
    const CasEstimation cas[] = {
        {1, 60, 100},
        {1, 120, 200},
        {1, 300, 500},
        {2, 60, 50},
        {2, 120, 100},
        {2, 300, 250},
        {3, 60, 33},
        {3, 120, 66},
        {3, 300, 165},
        {4, 60, 25},
        {4, 120, 50},
        {4, 300, 125},
        {5, 60, 20},
        {5, 120, 40},
        {5, 300, 100},
        {6, 60, 16},
        {6, 120, 32},
        {6, 300, 80},
        {10, 60, 10},
        {10, 120, 20},
        {10, 300, 50},
        {20, 60, 5},
        {20, 120, 10},
        {20, 300, 25},
        {50, 60, 2},
        {50, 120, 4},
        {50, 300, 10},
        {51, 60, 1},
        {100, 120, 2},
        {100, 300, 5},
        {101, 60, 0},
        {255, 300, 0},
        {1, 59, 98},
        {1, 1, 1},
        // q × delai leaves 32 bits: 100 × INT_MAX / 60.
        {1, INT_MAX, 3579139411LL},
        {3, INT_MAX, 1181116005LL},
        // The charge rose: no estimate.
        {0, 120, std::nullopt},
        {-5, 120, std::nullopt},
    };
    for (const auto& c : cas) {
        EXPECT_EQ(calculerEstimation(c.argument, c.delai), c.minutes)
            << "argument " << c.argument << ", delai " << c.delai;
    }
}

}  // namespace
