// The workspace sizes of the public header: the values every caller sizes
// work, vwork and wwork with, and the range checks of the Index functions.
#include <gtest/gtest.h>

#include <limits>

#include "velkard.h"

namespace {

TEST(Workspace, LworkOfPmax)
{
    struct {
        Index pmax, lwork;
    } cases[] = {
        {1, 7},          {2, 22},    {3, 45},
        {10, 598},       {200, 2747998},
        {VELKARD_PMAX_SIZED, 335339998},  // still within a 32-bit Index
        {0, -1},         {-3, -1},   {VELKARD_PMAX_SIZED + 1, -1},
        {std::numeric_limits<Index>::max(), -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(velkard_lwork(c.pmax), c.lwork) << "pmax = " << c.pmax;
        if (c.lwork > 0) {
            EXPECT_EQ(VELKARD_LWORK(c.pmax), c.lwork) << "pmax = " << c.pmax;
        }
    }
}

TEST(Workspace, LvworkOfNAndPmax)
{
    const Index max = std::numeric_limits<Index>::max();
    struct {
        const char* name;
        Index n, pmax, lvwork;
    } cases[] = {
        {"default pmax", 1000, 10, 12000},
        {"classical", 5, 1, 15},
        {"n = 0", 0, 3, 0},
        {"largest n for pmax = 10", max / 12, 10, max / 12 * 12},
        {"one more wraps", max / 12 + 1, 10, -1},
        {"largest n for the largest pmax", max / (VELKARD_PMAX_SIZED + 2),
         VELKARD_PMAX_SIZED, max / (VELKARD_PMAX_SIZED + 2) * (VELKARD_PMAX_SIZED + 2)},
        {"negative n", -1, 3, -1},
        {"pmax = 0", 5, 0, -1},
        {"pmax past the sized range", 5, VELKARD_PMAX_SIZED + 1, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(velkard_lvwork(c.n, c.pmax), c.lvwork) << c.name;
}

}  // namespace
