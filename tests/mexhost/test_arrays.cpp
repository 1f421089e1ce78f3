// Arrays built by the host and read through the MEX interface: shape and
// class queries, zero-filled buffers of exact length, containers, and the
// combinations the host refuses. Outside a call, a failing mx function
// throws instead of unwinding.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "mexhost.h"

namespace {

using mexhost::Array;
// Sizes near this value make products wrap. Since kMax is odd, (kMax / 2 + 1) * 2 equals kMax + 1,
// which wraps to 0, so an unchecked product would pass for an empty array.
constexpr mwSize kMax = std::numeric_limits<mwSize>::max();

// One row of the table below. The fields down to nzmax say how build() makes the array, and the
// rest say what the queries must answer. The expected values are written out rather than computed
// from dims, so that the host's own arithmetic is what gets tested.
struct ShapeCase {
    const char* name;
    mxClassID cls;
    std::vector<mwSize> dims;
    mxComplexity complexity;
    bool sparse;
    // Read only for sparse rows, where it is the number of entries the data has room for. Dense
    // rows put 0 here.
    mwSize nzmax;
    mwSize m, n, numel, ndims;
    // The queries that answer true, by name.
    std::set<std::string> is;
};

// The shape rules are easiest to see in the N-d rows. For {2, 3, 4}, M is 2, N is 3 * 4 = 12 and
// there are 24 elements in 3 dimensions. For {2, 3, 1, 1} the two trailing ones go, which leaves 2
// dimensions. The class of an integer array has no query of its own here, so those rows list just
// "Numeric" and rely on the class comparison.
const ShapeCase kShapes[] = {
    {"real double column", mxDOUBLE_CLASS, {3, 1}, mxREAL, false, 0, 3, 1, 3, 2,
     {"Double", "Numeric"}},
    {"complex double row", mxDOUBLE_CLASS, {1, 4}, mxCOMPLEX, false, 0, 1, 4, 4, 2,
     {"Double", "Numeric", "Complex"}},
    {"0-by-0 double", mxDOUBLE_CLASS, {0, 0}, mxREAL, false, 0, 0, 0, 0, 2,
     {"Double", "Numeric", "Empty"}},
    {"1-by-0 double: one nonzero dimension, no elements", mxDOUBLE_CLASS,
     {1, 0}, mxREAL, false, 0, 1, 0, 0, 2, {"Double", "Numeric", "Empty"}},
    {"2x3x4: N is the product of the trailing dimensions", mxDOUBLE_CLASS,
     {2, 3, 4}, mxREAL, false, 0, 2, 12, 24, 3, {"Double", "Numeric"}},
    {"2x3x1x1: trailing singletons dropped", mxDOUBLE_CLASS, {2, 3, 1, 1},
     mxREAL, false, 0, 2, 3, 6, 2, {"Double", "Numeric"}},
    {"2x1x3: an inner singleton stays", mxDOUBLE_CLASS, {2, 1, 3}, mxREAL,
     false, 0, 2, 3, 6, 3, {"Double", "Numeric"}},
    {"2x3x0: empty N-d array", mxDOUBLE_CLASS, {2, 3, 0}, mxREAL, false, 0, 2,
     0, 0, 3, {"Double", "Numeric", "Empty"}},
    {"one dimension given: a column", mxDOUBLE_CLASS, {5}, mxREAL, false, 0, 5,
     1, 5, 2, {"Double", "Numeric"}},
    {"no dimension given: 0-by-0", mxDOUBLE_CLASS, {}, mxREAL, false, 0, 0, 0,
     0, 2, {"Double", "Numeric", "Empty"}},
    {"single", mxSINGLE_CLASS, {2, 2}, mxREAL, false, 0, 2, 2, 4, 2,
     {"Single", "Numeric"}},
    {"complex single", mxSINGLE_CLASS, {2, 1}, mxCOMPLEX, false, 0, 2, 1, 2, 2,
     {"Single", "Numeric", "Complex"}},
    {"int8", mxINT8_CLASS, {1, 3}, mxREAL, false, 0, 1, 3, 3, 2, {"Numeric"}},
    {"uint8", mxUINT8_CLASS, {1, 3}, mxREAL, false, 0, 1, 3, 3, 2, {"Numeric"}},
    {"int16", mxINT16_CLASS, {3, 1}, mxREAL, false, 0, 3, 1, 3, 2, {"Numeric"}},
    {"uint16", mxUINT16_CLASS, {3, 1}, mxREAL, false, 0, 3, 1, 3, 2, {"Numeric"}},
    {"complex int32", mxINT32_CLASS, {2, 2}, mxCOMPLEX, false, 0, 2, 2, 4, 2,
     {"Numeric", "Complex"}},
    {"uint32", mxUINT32_CLASS, {2, 2}, mxREAL, false, 0, 2, 2, 4, 2, {"Numeric"}},
    {"int64", mxINT64_CLASS, {3, 1}, mxREAL, false, 0, 3, 1, 3, 2, {"Numeric"}},
    {"uint64", mxUINT64_CLASS, {3, 1}, mxREAL, false, 0, 3, 1, 3, 2, {"Numeric"}},
    {"logical", mxLOGICAL_CLASS, {1, 3}, mxREAL, false, 0, 1, 3, 3, 2,
     {"Logical"}},
    {"char", mxCHAR_CLASS, {1, 5}, mxREAL, false, 0, 1, 5, 5, 2, {"Char"}},
    {"cell", mxCELL_CLASS, {2, 2}, mxREAL, false, 0, 2, 2, 4, 2, {"Cell"}},
    {"struct", mxSTRUCT_CLASS, {1, 1}, mxREAL, false, 0, 1, 1, 1, 2, {"Struct"}},
    {"empty struct", mxSTRUCT_CLASS, {0, 1}, mxREAL, false, 0, 0, 1, 0, 2,
     {"Struct", "Empty"}},
    {"sparse double: numel counts zeros too", mxDOUBLE_CLASS, {4, 5}, mxREAL,
     true, 3, 4, 5, 20, 2, {"Double", "Numeric", "Sparse"}},
    {"sparse complex double without room", mxDOUBLE_CLASS, {3, 3}, mxCOMPLEX,
     true, 0, 3, 3, 9, 2, {"Double", "Numeric", "Sparse", "Complex"}},
    {"sparse logical", mxLOGICAL_CLASS, {2, 2}, mxREAL, true, 1, 2, 2, 4, 2,
     {"Logical", "Sparse"}},
};

// A sparse row must give at least two dimensions, because both are indexed without a check. The
// dense path passes dims on whole, so it can also take an empty or a one-element list.
Array build(const ShapeCase& c)
{
    if (c.sparse)
        return mexhost::create_sparse(c.cls, c.dims[0], c.dims[1], c.nzmax,
                                      c.complexity);
    return mexhost::create(c.cls, c.dims, c.complexity);
}

// Compares bytes, not numbers, so it works for each class and for index arrays too. It is stricter
// than == 0: a negative zero has its sign bit set and would fail. With bytes equal to 0 it returns
// true and reads nothing.
bool all_zero(const void* p, std::size_t bytes)
{
    const auto* b = static_cast<const unsigned char*>(p);
    for (std::size_t k = 0; k < bytes; ++k)
        if (b[k] != 0)
            return false;
    return true;
}

TEST(Arrays, ShapesClassesAndQueries)
{
    for (const ShapeCase& c : kShapes) {
        SCOPED_TRACE(c.name);
        const Array a = build(c);
        const mxArray* p = a.get();
        // The class and sizes are asked through the MEX interface, as a MEX file would ask them,
        // and not through the host's own accessors.
        EXPECT_EQ(mxGetClassID(p), c.cls);
        EXPECT_EQ(mxGetM(p), c.m);
        EXPECT_EQ(mxGetN(p), c.n);
        EXPECT_EQ(mxGetNumberOfElements(p), c.numel);
        EXPECT_EQ(static_cast<mwSize>(mxGetNumberOfDimensions(p)), c.ndims);
        const struct {
            const char* name;
            int value;
        } queries[] = {
            {"Double", mxIsDouble(p)},   {"Single", mxIsSingle(p)},
            {"Numeric", mxIsNumeric(p)}, {"Logical", mxIsLogical(p)},
            {"Char", mxIsChar(p)},       {"Cell", mxIsCell(p)},
            {"Struct", mxIsStruct(p)},   {"Sparse", mxIsSparse(p)},
            {"Complex", mxIsComplex(p)}, {"Empty", mxIsEmpty(p)},
        };
        // Checks both directions: a query named in the row must answer true, and one left out must
        // answer false. The answers are compared with 0 first because the interface returns int,
        // where any nonzero value means true.
        for (const auto& q : queries)
            EXPECT_EQ(q.value != 0, c.is.count(q.name) == 1) << "mxIs" << q.name;

        // Zero-filled data; an imaginary part exactly when complex.
        const std::size_t bytes =
            mexhost::stored_elements(p) * mexhost::element_size(c.cls);
        // A class whose element size is 0 has no plain bytes to compare, so its data pointer is
        // not tested.
        if (mexhost::element_size(c.cls) != 0) {
            // An assertion, since all_zero() would read through a null pointer next. It holds for
            // empty arrays as well: they too must have a data pointer.
            ASSERT_NE(mexhost::real_data(p), nullptr);
            EXPECT_TRUE(all_zero(mexhost::real_data(p), bytes));
        }
        EXPECT_EQ(mexhost::imag_data(p) != nullptr, c.complexity == mxCOMPLEX);
        if (c.complexity == mxCOMPLEX) {
            EXPECT_TRUE(all_zero(mexhost::imag_data(p), bytes));
        }
        if (c.sparse) {
            // Sparse data is sized by nzmax and not by the shape. The 4-by-5 double row with nzmax
            // 3 stores 3 elements, so the zero check above covers 24 bytes and not 160.
            EXPECT_EQ(mexhost::stored_elements(p), c.nzmax);
            // The column index array has one entry more than there are columns, so 5 columns need
            // 6 entries. All zeros means that each column starts and ends at 0, which is a valid
            // matrix without entries.
            EXPECT_TRUE(all_zero(mexhost::sparse_jc(p),
                                 (c.n + 1) * sizeof(mwIndex)));
        }
        // mxGetPr and mxGetPi refuse an array that is not double, so the comparison with the
        // host's accessors is limited to this class. For a real array both imaginary pointers are
        // null and still compare equal.
        if (c.cls == mxDOUBLE_CLASS) {
            EXPECT_EQ(mxGetPr(p), mexhost::real_data(p));
            EXPECT_EQ(mxGetPi(p), mexhost::imag_data(p));
        }
    }
    // Each array went out of scope at the end of its pass, so anything still in the ledger was
    // left behind by a build or a release.
    EXPECT_TRUE(mexhost::ledger().empty()) << mexhost::ledger_report();
}

TEST(Arrays, EmptyArraysHaveDistinctNonNullData)
{
    // Each empty buffer is an allocation of its own, so that it cannot alias
    // another array's data.
    const Array e1 = mexhost::create(mxDOUBLE_CLASS, {0, 0});
    // A complex empty array needs two buffers, one for each part, and both take part in the
    // comparison below.
    const Array e2 = mexhost::create(mxDOUBLE_CLASS, {1, 0}, mxCOMPLEX);
    const Array e3 = mexhost::create_sparse(mxDOUBLE_CLASS, 2, 2, 0);
    // A non-empty array is included so that an empty buffer is also compared with one that holds
    // data. All four arrays stay alive until the end, so no address can be reused between them.
    const Array full = mexhost::column({1, 2});
    const void* buffers[] = {mxGetPr(e1.get()), mxGetPr(e2.get()),
                             mxGetPi(e2.get()), mxGetPr(e3.get()),
                             mxGetPr(full.get())};
    std::set<const void*> distinct;
    for (const void* b : buffers) {
        EXPECT_NE(b, nullptr);
        distinct.insert(b);
    }
    // The set drops repeated addresses, so it holds five entries only if all five pointers differ.
    EXPECT_EQ(distinct.size(), std::size(buffers));
}

TEST(Arrays, ReadPastTheEndOfDataIsCaught)
{
#if defined(__SANITIZE_ADDRESS__)
    struct {
        const char* name;
        Array (*make)();
        // For the 3-by-1 column the data ends after 24 bytes and pr[3] starts exactly there, so a
        // buffer rounded up by even one element would hide the read.
        mwSize past;  // first position beyond the data
    } cases[] = {
        {"3-by-1 column", [] { return mexhost::column({1, 2, 3}); }, 3},
        {"0-by-0 array", [] { return mexhost::matrix(0, 0, {}); }, 0},
        {"sparse: data has nzmax entries, not m * n",
         [] { return mexhost::create_sparse(mxDOUBLE_CLASS, 3, 3, 2); }, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Array a = c.make();
        const double* pr = mxGetPr(a.get());
        const mwSize past = c.past;
        // The statement runs in a child process, which the sanitizer ends, so the test itself goes
        // on. The volatile variable keeps the compiler from dropping a read whose result is
        // unused. The last argument must match what the child prints, so a crash of another sort
        // does not pass.
        EXPECT_DEATH(
            {
                volatile double v = pr[past];
                (void)v;
            },
            "heap-buffer-overflow");
    }
#else
    GTEST_SKIP() << "needs AddressSanitizer (VELKARD_SANITIZE=ON)";
#endif
}

TEST(Arrays, HostBuildersHoldTheGivenValues)
{
    // The second list gives the imaginary parts. It must be as long as the first when it is
    // present; a shorter one is refused, as RefusedCombinations checks.
    const Array m = mexhost::matrix(2, 2, {1, 2, 3, 4}, {-1, -2, -3, -4});
    EXPECT_EQ(mexhost::real_values(m.get()), (std::vector<double>{1, 2, 3, 4}));
    EXPECT_EQ(mexhost::imag_values(m.get()),
              (std::vector<double>{-1, -2, -3, -4}));
    const Array r = mexhost::row({5, 6, 7});
    EXPECT_EQ(mxGetM(r.get()), 1u);
    EXPECT_EQ(mxGetN(r.get()), 3u);
    EXPECT_EQ(mxGetPr(r.get())[2], 7.0);
    const Array s = mexhost::scalar(-0.5);
    EXPECT_EQ(*mxGetPr(s.get()), -0.5);
    // A real array reports its missing imaginary part as a null pointer, not as a block of zeros.
    EXPECT_EQ(mxGetPi(s.get()), nullptr);
    const Array t = mexhost::text("ab");
    // Characters are stored as 16-bit units, so they are read through real_data() and a cast, and
    // not as bytes of a C string.
    const auto* units = static_cast<const std::uint16_t*>(mexhost::real_data(t.get()));
    EXPECT_EQ(units[0], 'a');
    EXPECT_EQ(units[1], 'b');
}

TEST(Arrays, RefusedCombinations)
{
    // Invalid stands for a request that makes no sense at any size and expects
    // std::invalid_argument. Length stands for one that is merely too large and expects
    // std::length_error.
    enum Kind { Invalid, Length };
    // The size cases fail at different steps. kMax / 8 + 1 elements can be counted, but at 8 bytes
    // each the byte count wraps to 0. With {0, kMax / 2 + 1, 2} the element count is 0, yet N, the
    // product of the trailing dimensions, still wraps. With kMax columns the column index array
    // would need kMax + 1 entries, which is 0 again.
    struct {
        const char* name;
        Kind kind;
        void (*make)();
    } cases[] = {
        {"sparse int8", Invalid,
         [] { mexhost::create_sparse(mxINT8_CLASS, 2, 2, 1); }},
        {"complex sparse logical", Invalid,
         [] { mexhost::create_sparse(mxLOGICAL_CLASS, 2, 2, 1, mxCOMPLEX); }},
        {"complex logical", Invalid,
         [] { mexhost::create(mxLOGICAL_CLASS, {1, 1}, mxCOMPLEX); }},
        {"complex char", Invalid,
         [] { mexhost::create(mxCHAR_CLASS, {1, 1}, mxCOMPLEX); }},
        {"complex cell", Invalid,
         [] { mexhost::create(mxCELL_CLASS, {1, 1}, mxCOMPLEX); }},
        {"unknown class", Invalid,
         [] { mexhost::create(mxUNKNOWN_CLASS, {1, 1}); }},
        {"function handle", Invalid,
         [] { mexhost::create(mxFUNCTION_CLASS, {1, 1}); }},
        {"repeated field", Invalid,
         [] { mexhost::create_struct({1, 1}, {"a", "a"}); }},
        {"value count differs from m * n", Invalid,
         [] { mexhost::matrix(2, 2, {1, 2, 3}); }},
        {"imaginary count differs from real count", Invalid,
         [] { mexhost::matrix(1, 2, {1, 2}, {1}); }},
        {"element count overflows", Length,
         [] { mexhost::create(mxDOUBLE_CLASS, {kMax / 2 + 1, 2}); }},
        {"trailing dimensions overflow behind a zero", Length,
         [] { mexhost::create(mxDOUBLE_CLASS, {0, kMax / 2 + 1, 2}); }},
        {"byte count overflows", Length,
         [] { mexhost::create(mxDOUBLE_CLASS, {kMax / 8 + 1, 1}); }},
        {"index bytes of a sparse array overflow", Length,
         [] { mexhost::create_sparse(mxLOGICAL_CLASS, 1, 1, kMax / 2); }},
        {"column count of a sparse array at the top", Length,
         [] { mexhost::create_sparse(mxDOUBLE_CLASS, 0, kMax, 0); }},
        {"over the block limit", Length,
         [] {
             // One real more than fits in the limit. The byte count does not wrap here, so this
             // case reaches the limit check itself. The limit is asked for at run time, so the
             // case holds for whatever value is set.
             mexhost::create(mxDOUBLE_CLASS,
                             {mexhost::block_limit() / 8 + 1, 1});
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // EXPECT_THROW takes the exception type at compile time, so the expected type cannot be a
        // field of the table.
        if (c.kind == Invalid)
            EXPECT_THROW(c.make(), std::invalid_argument);
        else
            EXPECT_THROW(c.make(), std::length_error);
    }
    // A refused build must also give back whatever it had obtained before it threw.
    EXPECT_TRUE(mexhost::ledger().empty()) << mexhost::ledger_report();
}

TEST(Arrays, ContainersOwnTheirMembers)
{
    {
        const Array cell = mexhost::create(mxCELL_CLASS, {1, 2});
        // Positions count from 0, and the cell takes over the array it is given. Position 0 stays
        // unset and reads as null.
        mexhost::set_cell(cell, 1, mexhost::scalar(4));
        EXPECT_EQ(mexhost::get_cell(cell.get(), 0), nullptr);
        EXPECT_EQ(*mxGetPr(mexhost::get_cell(cell.get(), 1)), 4.0);
        // Replacing a member releases the one it replaces.
        mexhost::set_cell(cell, 1, mexhost::text("x"));
        // The cell and the text make two. A count of three would mean that the replaced scalar was
        // still held.
        EXPECT_EQ(mexhost::ledger().arrays, 2u);
        // Position 2 is the first one past a 1-by-2 cell. The scalar made for this refused call
        // must be released as well, which the ledger check at the end covers.
        EXPECT_THROW(mexhost::set_cell(cell, 2, mexhost::scalar(1)),
                     std::out_of_range);

        const Array s = mexhost::create_struct({2, 1}, {"a", "b"});
        // Only element 1 of field "b" is set. The two null checks below then look at its
        // neighbours, one in the other element and one in the other field, so swapped or mixed-up
        // indices would show.
        mexhost::set_field(s, 1, "b", mexhost::column({1, 2}));
        EXPECT_EQ(mexhost::real_values(mexhost::get_field(s.get(), 1, "b")),
                  (std::vector<double>{1, 2}));
        EXPECT_EQ(mexhost::get_field(s.get(), 0, "b"), nullptr);
        EXPECT_EQ(mexhost::get_field(s.get(), 1, "a"), nullptr);
        // A name the struct does not have is an error, unlike a field that exists and was not set,
        // which reads as null.
        EXPECT_THROW(mexhost::get_field(s.get(), 0, "c"), std::invalid_argument);
        EXPECT_EQ(mexhost::field_names(s.get()),
                  (std::vector<std::string>{"a", "b"}));

        // A member cannot be released on its own.
        mxArray* member = const_cast<mxArray*>(mexhost::get_cell(cell.get(), 1));
        // The container releases its members when it goes, so releasing one here would leave it
        // with a dangling pointer and a second release later.
        EXPECT_THROW(mxDestroyArray(member), std::runtime_error);
    }
    EXPECT_TRUE(mexhost::ledger().empty()) << mexhost::ledger_report();
}

TEST(Arrays, MxFunctionsOutsideACallThrow)
{
    const Array i8 = mexhost::create(mxINT8_CLASS, {1, 8});
    // release() takes the pointer out of its owner, so that the next line is the one release it
    // gets. The pointer is kept afterwards as the address of an array that no longer exists, which
    // the host must recognise.
    mxArray* gone = mexhost::scalar(1).release();
    mxDestroyArray(gone);
    struct {
        const char* name;
        const char* identifier;
        void (*run)(const mxArray* i8, const mxArray* gone);
    } cases[] = {
        {"mxGetPr of an int8 array", "mexhost:notDouble",
         [](const mxArray* a, const mxArray*) { mxGetPr(a); }},
        {"mxGetPi of an int8 array", "mexhost:notDouble",
         [](const mxArray* a, const mxArray*) { mxGetPi(a); }},
        {"mxGetM of NULL", "mexhost:invalidArray",
         [](const mxArray*, const mxArray*) { mxGetM(nullptr); }},
        {"mxIsDouble of a destroyed array", "mexhost:invalidArray",
         [](const mxArray*, const mxArray* g) { mxIsDouble(g); }},
        {"mxFree of a foreign pointer", "mexhost:invalidFree",
         [](const mxArray* a, const mxArray*) {
             // The data belongs to the array and did not come from the caller's own mxCalloc, so
             // mxFree must turn it down.
             mxFree(mexhost::real_data(a));
         }},
        {"mxCalloc whose size overflows", "MATLAB:nomem",
         [](const mxArray*, const mxArray*) { mxCalloc(kMax, 2); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Caught by hand because the text is checked too, which EXPECT_THROW cannot do.
        try {
            c.run(i8.get(), gone);
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& e) {
            // Searching backwards from position 0 can match only at the very start, so a result of
            // 0 means that the message begins with the identifier.
            EXPECT_EQ(std::string(e.what()).rfind(c.identifier, 0), 0u)
                << e.what();
        }
    }
}

TEST(Arrays, CopiesMoveExactlyNReals)
{
    const double from[3] = {1.5, -2.5, 3.5};
    // The nines are guards. Three reals go to positions 1 to 3, so positions 0 and 4 show a write
    // that starts too early or runs too far.
    double to[5] = {9, 9, 9, 9, 9};
    mxCopyPtrToReal8(from, to + 1, 3);
    EXPECT_EQ(std::vector<double>(to, to + 5),
              (std::vector<double>{9, 1.5, -2.5, 3.5, 9}));
    double back[4] = {7, 7, 7, 7};
    // Two of the three available reals are copied, so the last two sevens must survive. Both copy
    // functions take the source first.
    mxCopyReal8ToPtr(to + 1, back, 2);
    EXPECT_EQ(std::vector<double>(back, back + 4),
              (std::vector<double>{1.5, -2.5, 7, 7}));
    mxCopyReal8ToPtr(nullptr, nullptr, 0);  // nothing to copy, nothing read
}

TEST(Arrays, CreatedMatricesAndScalars)
{
    // The functions return a bare pointer; handing it to an Array makes sure that it is released
    // when the test ends.
    Array m(mxCreateDoubleMatrix(2, 3, mxCOMPLEX));
    EXPECT_EQ(mexhost::dimensions(m.get()), (std::vector<mwSize>{2, 3}));
    EXPECT_EQ(mexhost::real_values(m.get()), std::vector<double>(6, 0.0));
    EXPECT_EQ(mexhost::imag_values(m.get()), std::vector<double>(6, 0.0));
    Array s(mxCreateDoubleScalar(-3.25));
    EXPECT_EQ(mexhost::dimensions(s.get()), (std::vector<mwSize>{1, 1}));
    EXPECT_EQ(mexhost::real_values(s.get()), std::vector<double>{-3.25});
    EXPECT_FALSE(mxIsComplex(s.get()));
}

TEST(Arrays, CallocZeroFillsReusedMemory)
{
    // Dirty blocks freed and asked for again in the same size: the allocator
    // is free to hand the same memory back, and it must come back zero.
    for (int round = 0; round < 8; ++round) {
        auto* p = static_cast<unsigned char*>(mxCalloc(64, 8));
        ASSERT_NE(p, nullptr);
        ASSERT_TRUE(all_zero(p, 64 * 8)) << "round " << round;
        // One block at a time is live, so a count above 1 would mean that mxFree had not removed
        // the block of the round before. The byte count is the size asked for, 64 * 8 = 512,
        // without any overhead.
        EXPECT_EQ(mexhost::ledger().blocks, 1u);
        EXPECT_EQ(mexhost::ledger().block_bytes, 512u);
        // Sets every byte to a nonzero value, so that memory handed back uncleared would show up
        // in the next round at whichever byte is looked at.
        std::memset(p, 0xA5, 64 * 8);
        mxFree(p);
    }
    EXPECT_TRUE(mexhost::ledger().empty()) << mexhost::ledger_report();
}

}  // namespace
