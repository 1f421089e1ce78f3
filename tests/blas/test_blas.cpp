// The five BLAS routines through the Fortran interface of kernels/blas.h,
// against the reference BLAS's definitions: a negative increment walks a
// vector backwards from its last element (ddot, daxpy); an increment of 0
// or less makes dasum 0, leaves dscal's vector alone and makes idamax 0;
// idamax counts from 1 and gives ties to the smaller index.
//
// All values are small integers or halves, so every sum is exact in any
// order and results are compared for equality.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "blas.h"

using Vec = std::vector<double>;

namespace {

const Vec kU = {1, -2, 3, 0.5, -4, 6, 2};
const Vec kV = {5, 1, -3, 2, 0.5, -1, 4};

// Position (from 0) of element i (from 1) of an n-vector stored with
// increment inc, as the reference BLAS places it.
std::size_t at(Index n, Index inc, Index i)
{
    return static_cast<std::size_t>(inc >= 0 ? (i - 1) * inc : (n - i) * -inc);
}

// The storage an n-vector with increment inc spans, filled from values.
Vec strided(const Vec& values, Index n, Index inc)
{
    const Index step = inc < 0 ? -inc : inc;
    Vec v(n > 0 ? static_cast<std::size_t>((n - 1) * step + 1) : 0, 100.0);
    for (Index i = 1; i <= n; ++i)
        v[at(n, inc, i)] = values[static_cast<std::size_t>(i - 1)];
    return v;
}

struct IncCase {
    std::string name;
    Index n, incx, incy;
};

void PrintTo(const IncCase& c, std::ostream* os) { *os << c.name; }

const std::vector<IncCase> kIncrements = {
    {"unit_n7", 7, 1, 1},     // unrolled loop and its remainder
    {"unit_n5", 5, 1, 1},
    {"unit_n3", 3, 1, 1},
    {"unit_n1", 1, 1, 1},
    {"y_backwards_n7", 7, 1, -1},
    {"y_backwards_n4", 4, 1, -1},
    {"y_backwards_n1", 1, 1, -1},
    {"x_backwards_n6", 6, -1, 1},
    {"both_backwards_n7", 7, -1, -1},
    {"strides_2_and_minus_3", 5, 2, -3},
    {"strides_minus_2_and_3", 4, -2, 3},
    {"empty", 0, 1, -1},
};

class Ddot : public ::testing::TestWithParam<IncCase> {};

// ddot(n, u, incx, v, incy) = sum over i of u_i v_i, with u_i and v_i the
// i-th elements as the increments place them: for ddot(k, u, 1, v, -1) that
// is sum of u(i) v(k + 1 - i).
TEST_P(Ddot, SumsTheProductsOfTheElementsTheIncrementsPlace)
{
    const IncCase& c = GetParam();
    const Vec x = strided(kU, c.n, c.incx), y = strided(kV, c.n, c.incy);
    double want = 0;
    for (Index i = 1; i <= c.n; ++i)
        want += kU[static_cast<std::size_t>(i - 1)] * kV[static_cast<std::size_t>(i - 1)];
    EXPECT_EQ(velkard::ddot(c.n, x.data(), c.incx, y.data(), c.incy), want);
}

INSTANTIATE_TEST_SUITE_P(Blas, Ddot, ::testing::ValuesIn(kIncrements),
                         [](const auto& i) { return i.param.name; });

TEST(Ddot, BackwardIncrementPairsFirstWithLast)
{
    // The form the solvers use: ddot(k, u, 1, v, -1) = sum u(i) v(k + 1 - i),
    // on plain contiguous storage.
    for (Index k = 1; k <= 7; ++k) {
        double want = 0;
        for (Index i = 1; i <= k; ++i)
            want += kU[static_cast<std::size_t>(i - 1)] * kV[static_cast<std::size_t>(k - i)];
        EXPECT_EQ(velkard::ddot(k, kU.data(), 1, kV.data(), -1), want) << "k = " << k;
    }
}

class Daxpy : public ::testing::TestWithParam<IncCase> {};

TEST_P(Daxpy, AddsAMultipleToTheElementsTheIncrementsPlace)
{
    const IncCase& c = GetParam();
    const double a = -1.5;
    const Vec x = strided(kU, c.n, c.incx);
    Vec y = strided(kV, c.n, c.incy);
    Vec want = y;  // elements between the strided ones stay as they are
    for (Index i = 1; i <= c.n; ++i)
        want[at(c.n, c.incy, i)] += a * kU[static_cast<std::size_t>(i - 1)];
    velkard::daxpy(c.n, a, x.data(), c.incx, y.data(), c.incy);
    EXPECT_EQ(y, want);
}

INSTANTIATE_TEST_SUITE_P(Blas, Daxpy, ::testing::ValuesIn(kIncrements),
                         [](const auto& i) { return i.param.name; });

TEST(Daxpy, ZeroMultipleLeavesYAlone)
{
    // Not even a NaN or an infinity in x reaches y.
    const Vec x = {NAN, INFINITY, 1};
    Vec y = {1, 2, 3};
    velkard::daxpy(3, 0.0, x.data(), 1, y.data(), 1);
    EXPECT_EQ(y, (Vec{1, 2, 3}));
}

struct OneVectorCase {
    std::string name;
    Index n, inc;
};

void PrintTo(const OneVectorCase& c, std::ostream* os) { *os << c.name; }

const std::vector<OneVectorCase> kOneVector = {
    {"unit_n7", 7, 1},   // dasum unrolls by 6, dscal by 5: both parts
    {"unit_n6", 6, 1},
    {"unit_n2", 2, 1},
    {"stride_3_n4", 4, 3},
    {"empty", 0, 1},
};

class Dscal : public ::testing::TestWithParam<OneVectorCase> {};

TEST_P(Dscal, ScalesExactlyTheStridedElements)
{
    const OneVectorCase& c = GetParam();
    Vec x = strided(kU, c.n, c.inc);
    Vec want = x;
    for (Index i = 1; i <= c.n; ++i)
        want[at(c.n, c.inc, i)] *= -0.5;
    velkard::dscal(c.n, -0.5, x.data(), c.inc);
    EXPECT_EQ(x, want);
}

INSTANTIATE_TEST_SUITE_P(Blas, Dscal, ::testing::ValuesIn(kOneVector),
                         [](const auto& i) { return i.param.name; });

class Dasum : public ::testing::TestWithParam<OneVectorCase> {};

TEST_P(Dasum, SumsTheAbsoluteValues)
{
    const OneVectorCase& c = GetParam();
    const Vec x = strided(kU, c.n, c.inc);
    double want = 0;
    for (Index i = 1; i <= c.n; ++i)
        want += std::fabs(kU[static_cast<std::size_t>(i - 1)]);
    EXPECT_EQ(velkard::dasum(c.n, x.data(), c.inc), want);
}

INSTANTIATE_TEST_SUITE_P(Blas, Dasum, ::testing::ValuesIn(kOneVector),
                         [](const auto& i) { return i.param.name; });

TEST(Idamax, FirstIndexOfTheLargestMagnitudeCountingFromOne)
{
    struct {
        const char* name;
        Vec x;
        Index inc;
        Index want;
    } cases[] = {
        {"largest first", {-9, 1, 2}, 1, 1},
        {"largest last", {1, 2, -3}, 1, 3},
        {"negative beats positive", {2, -5, 4}, 1, 2},
        {"tie goes to the smaller index", {1, -7, 3, 7, -7}, 1, 2},
        {"one element", {-0.5}, 1, 1},
        {"stride 2 skips the large gap", {1, 99, -4, 99, 3}, 2, 2},
        {"empty", {}, 1, 0},
    };
    for (const auto& c : cases) {
        const Index n = c.inc == 1 ? static_cast<Index>(c.x.size())
                                   : static_cast<Index>((c.x.size() + 1) / 2);
        EXPECT_EQ(velkard::idamax(n, c.x.data(), c.inc), c.want) << c.name;
    }
}

TEST(NonPositiveIncrement, OneVectorRoutinesDoNothing)
{
    for (Index inc : {0, -1, -2}) {
        SCOPED_TRACE("inc = " + std::to_string(inc));
        Vec x = {3, -4, 5, 1};
        EXPECT_EQ(velkard::dasum(2, x.data(), inc), 0.0);
        EXPECT_EQ(velkard::idamax(2, x.data(), inc), 0);
        velkard::dscal(2, 2.0, x.data(), inc);
        EXPECT_EQ(x, (Vec{3, -4, 5, 1}));
    }
}

} // namespace
