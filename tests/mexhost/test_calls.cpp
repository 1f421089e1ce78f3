// Calls through the host: outputs, errors and what the host releases after
// each, the record of mxCalloc and mxFree, the out-of-memory error, and the
// misbehaviour of a MEX file that the host turns into errors. Both the echo
// MEX file and MEX functions defined here are called.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "mexhost.h"

namespace {

using mexhost::Array;
using mexhost::CallocRecord;
using mexhost::CallResult;
using Kind = mexhost::Event::Kind;
constexpr mwSize kMax = std::numeric_limits<mwSize>::max();

// The file is loaded at the first use and stays loaded until the program ends, so all the tests
// share one copy of it.
const mexhost::MexFile& echo()
{
    static const mexhost::MexFile file(MEXHOST_ECHO_PATH);
    return file;
}

// After a call only the test's own arrays may remain in the ledger.
void expect_only(std::size_t arrays)
{
    // Both counts come from one reading of the ledger. Arrays and mxCalloc blocks are counted
    // apart, and no test here that uses this check holds a block of its own across the call.
    const mexhost::Ledger l = mexhost::ledger();
    EXPECT_EQ(l.arrays, arrays) << mexhost::ledger_report();
    EXPECT_EQ(l.blocks, 0u) << mexhost::ledger_report();
}

TEST(Calls, EchoReturnsCopiesOfItsInputs)
{
    struct {
        const char* name;
        mwSize m, n;
        // Both lists are in column order. An empty im means that no imaginary values are given,
        // and the copy must then report none.
        std::vector<double> re, im;
    } cases[] = {
        {"column", 3, 1, {1, 2, 3}, {}},
        {"row", 1, 2, {4, -5}, {}},
        {"complex column", 2, 1, {1, 2}, {-1, 0.5}},
        {"matrix", 2, 3, {1, 2, 3, 4, 5, 6}, {}},
        {"0-by-0", 0, 0, {}, {}},
        {"1-by-0", 1, 0, {}, {}},
        {"0-by-3 complex", 0, 3, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            // The command code must come first; the echo file copies input k + 1 to output k, so
            // the array under test is output 0.
            const Array command = mexhost::scalar(0);
            const Array in = mexhost::matrix(c.m, c.n, c.re, c.im);
            CallResult r = echo().call(1, {command.get(), in.get()});
            // The text after << is evaluated only when the assertion fails, so the error is not
            // read on a call that succeeded.
            ASSERT_TRUE(r.ok()) << *r.error;
            EXPECT_FALSE(r.leaked());
            ASSERT_EQ(r.outputs.size(), 1u);
            const mxArray* out = r.outputs[0].get();
            // The values alone cannot tell a 0-by-0 array from a 1-by-0 one, as both give empty
            // lists, so the shape is compared as well.
            EXPECT_EQ(mexhost::dimensions(out), (std::vector<mwSize>{c.m, c.n}));
            EXPECT_EQ(r.real(0), c.re);
            EXPECT_EQ(mexhost::imag_values(out), c.im);
            // The command, the input and the output, which the result still owns at this point.
            expect_only(3);
        }
        EXPECT_TRUE(mexhost::ledger().empty()) << mexhost::ledger_report();
    }
}

TEST(Calls, NoOutputRequestedStillLeavesRoomForOne)
{
    const Array command = mexhost::scalar(0);
    const Array a = mexhost::column({7});
    const Array b = mexhost::column({8});
    // With 0 outputs asked for, the echo loop still allows one, so it copies the first array and
    // stops before the second. This needs a slot at plhs[0] that can be written even though nlhs
    // is 0.
    CallResult r = echo().call(0, {command.get(), a.get(), b.get()});
    ASSERT_TRUE(r.ok()) << *r.error;
    ASSERT_EQ(r.outputs.size(), 1u);
    EXPECT_EQ(r.real(0), std::vector<double>{7});
}

TEST(Calls, AnErrorReleasesEverythingTheCallObtained)
{
    const Array command = mexhost::scalar(2);
    const Array in = mexhost::column({1, 2, 3});
    const CallResult r = echo().call(1, {command.get(), in.get()});
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error->identifier, "mexhostEcho:failed");
    EXPECT_EQ(r.error->message, "Command 2 failed.");
    EXPECT_TRUE(r.outputs.empty());
    // The output and the block were made, and freed by the host, not by the
    // MEX file: the log shows no release.
    ASSERT_EQ(r.events.size(), 2u);
    // The log keeps the order of the calls: the 3-by-1 output was created before the block was
    // taken.
    EXPECT_EQ(r.events[0].kind, Kind::CreateArray);
    EXPECT_EQ(r.events[0].cls, mxDOUBLE_CLASS);
    EXPECT_EQ(r.events[0].dims, (std::vector<mwSize>{3, 1}));
    EXPECT_EQ(r.events[1].kind, Kind::Calloc);
    // A record holds the count and the element size as they were passed, here 4 reals of 8 bytes.
    EXPECT_EQ(r.callocs(), (std::vector<CallocRecord>{{4, 8}}));
    EXPECT_TRUE(r.frees().empty());
    // Errors leave nothing to call a leak: the release is the host's duty.
    EXPECT_FALSE(r.leaked());
    EXPECT_TRUE(r.modified_inputs.empty());
    // The two inputs belong to the test and must outlive the failed call.
    expect_only(2);
}

TEST(Calls, RecordOfCallocAndFree)
{
    const Array command = mexhost::scalar(1);
    // The zero in the middle checks that a block without elements is recorded and freed like the
    // others.
    const Array counts = mexhost::column({5, 0, 7});
    CallResult r = echo().call(1, {command.get(), counts.get()});
    ASSERT_TRUE(r.ok()) << *r.error;
    EXPECT_EQ(r.real(0), std::vector<double>{0}) << "a block was not zero";
    // The table of block pointers first, then one block per count; freed in
    // reverse order, the table last.
    const std::vector<CallocRecord> expected = {
        {3, sizeof(double*)}, {5, 8}, {0, 8}, {7, 8}};
    EXPECT_EQ(r.callocs(), expected);
    // Each free is logged as the position of its block in the list of callocs. Position 3 is the
    // block of 7 reals, taken last and freed first, and position 0 is the table.
    EXPECT_EQ(r.frees(), (std::vector<std::ptrdiff_t>{3, 2, 1, 0}));
    EXPECT_FALSE(r.leaked());
    // Four callocs, four frees and the creation of the output, which comes last because the echo
    // file makes it after all the frees.
    ASSERT_EQ(r.events.size(), 9u);
    EXPECT_EQ(r.events.back().kind, Kind::CreateArray);
}

TEST(Calls, LeftoversOfASuccessfulCallAreReleasedAndReported)
{
    const Array command = mexhost::scalar(3);
    CallResult r = echo().call(1, {command.get()});
    ASSERT_TRUE(r.ok()) << *r.error;
    EXPECT_TRUE(r.leaked());
    // The block is named by its position among the callocs of the call, and it was the first one.
    EXPECT_EQ(r.leaked_blocks, (std::vector<std::ptrdiff_t>{0}));
    // Counts the 2-by-2 temporary. The scalar was handed over in plhs[0], so it is an output and
    // not a leak.
    EXPECT_EQ(r.leaked_arrays, 1u);
    EXPECT_EQ(r.real(0), std::vector<double>{1});
    expect_only(2);  // the command and the output
}

// Warnings: recorded in order while on, dropped while off, and the end of
// the call while set to be an error, which then releases what the call held.
TEST(Calls, WarningsFollowTheirIdentifiersState)
{
    using mexhost::Warning;
    using State = mexhost::WarningState;
    const Warning first{"mexhostEcho:first", "First warning 4."};
    const Warning second{"mexhostEcho:second", "Second warning."};
    struct {
        const char* name;
        // Applied in the order given, so a later entry for one identifier can make an exception to
        // an earlier "all".
        std::vector<std::pair<std::string, State>> states;
        std::vector<Warning> warnings;
        const char* error;  // the identifier the call ends in, or NULL
    } cases[] = {
        {"both on", {}, {first, second}, nullptr},
        {"first off", {{"mexhostEcho:first", State::Off}}, {second}, nullptr},
        {"all off", {{"all", State::Off}}, {}, nullptr},
        {"all off, then second on",
         {{"all", State::Off}, {"mexhostEcho:second", State::On}}, {second},
         nullptr},
        {"second an error", {{"mexhostEcho:second", State::Error}}, {first},
         "mexhostEcho:second"},
        {"all errors: the first ends the call", {{"all", State::Error}}, {},
         "mexhostEcho:first"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& [id, state] : c.states)
            mexhost::set_warning_state(id, state);
        {
            const Array command = mexhost::scalar(4);
            const CallResult r = echo().call(1, {command.get()});
            EXPECT_EQ(r.warnings, c.warnings);
            if (c.error) {
                ASSERT_FALSE(r.ok());
                EXPECT_EQ(r.error->identifier, c.error);
                // An error raised from a warning keeps the warning's own text. The comparison has
                // a std::string on one side, so it compares characters and not addresses.
                EXPECT_EQ(r.error->message, c.error == second.identifier
                                                ? second.message
                                                : first.message);
                EXPECT_TRUE(r.outputs.empty());
                // When the second warning is the error, the call already holds the output and a
                // block, and its mxFree comes after the warning. So nothing was freed by the MEX
                // file, and the host had to release both.
                EXPECT_TRUE(r.frees().empty());
            } else {
                ASSERT_TRUE(r.ok()) << *r.error;
                EXPECT_EQ(r.real(0), std::vector<double>{4});
                EXPECT_FALSE(r.leaked());
            }
            expect_only(c.error ? 1 : 2);  // the command, and the output
        }
        // The states belong to the host and outlast the call, so without this the next case would
        // start with the settings of this one. Setting "all" also overrides what was set for
        // single identifiers, as the last check of the test confirms.
        mexhost::set_warning_state("all", State::On);
        EXPECT_TRUE(mexhost::ledger().empty()) << mexhost::ledger_report();
    }
    EXPECT_EQ(mexhost::warning_state("mexhostEcho:second"), State::On);
}

// The warnings of one call do not carry into the next.
TEST(Calls, EachCallStartsWithoutWarnings)
{
    const Array warn = mexhost::scalar(4);
    // Makes sure that there were two warnings to carry over, or the empty list below would prove
    // nothing.
    EXPECT_EQ(echo().call(1, {warn.get()}).warnings.size(), 2u);
    const Array echo_command = mexhost::scalar(0);
    const Array in = mexhost::column({1});
    EXPECT_TRUE(echo().call(1, {echo_command.get(), in.get()}).warnings.empty());
}

// --- MEX functions defined here, for what the echo file does not do ---

// Set by the functions below after the statement that must not return.
bool g_reached = false;
// The arguments of calloc_mex. They are globals because a MEX function receives nothing but
// arrays, and some of these sizes, such as kMax, have no exact value as a double.
mwSize g_count = 0;
mwSize g_size = 0;
// Carries a block between a test and a MEX function, in either direction: calloc_mex stores what
// it got, and frees_outside_block releases what the test took.
void* g_block = nullptr;

// Keeps its block on purpose, so a request that was granted appears as a leaked block. If mxCalloc
// raises an error, neither global is assigned.
extern "C" void calloc_mex(int, mxArray*[], int, const mxArray*[])
{
    g_block = mxCalloc(g_count, g_size);
    g_reached = true;
}

// Lowers the block limit for the length of a test, so that the limit can be reached exactly
// without taking much memory. The limit is shared by the whole host, hence the saved value that is
// put back afterwards.
class CallocLimits : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_ = mexhost::block_limit();
        mexhost::set_block_limit(kLimit);
    }
    // Runs after a failed assertion too, so a failing case does not leave the small limit to later
    // tests.
    void TearDown() override { mexhost::set_block_limit(saved_); }
    // 1048576 bytes. It divides evenly by 8, so 131072 reals fill it exactly and 131073 are 8
    // bytes too many.
    static constexpr mwSize kLimit = mwSize(1) << 20;

private:
    std::size_t saved_ = 0;
};

TEST_F(CallocLimits, OverflowOrExcessRaisesOutOfMemory)
{
    // A product that wraps can look harmless: (kMax / 2 + 2) * 2 comes out as 2, and (kMax / 8 +
    // 1) * 8 as 0, both far below the limit. The overflow must therefore be found before the limit
    // is compared. With a factor of 0 there is no overflow, however large the other one is, and
    // the request is granted.
    struct {
        const char* name;
        mwSize count, size;
        bool nomem;
    } cases[] = {
        {"count times size wraps to a small value", kMax / 2 + 2, 2, true},
        {"count at the top", kMax, 2, true},
        {"size at the top", 2, kMax, true},
        {"wraps to exactly zero", kMax / 8 + 1, 8, true},
        {"one byte over the limit", kLimit + 1, 1, true},
        {"one element over the limit", kLimit / 8 + 1, 8, true},
        {"exactly the limit", kLimit / 8, 8, false},
        {"no elements of the largest size", 0, kMax, false},
        {"the largest count of zero size", kMax, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        g_reached = false;
        g_block = nullptr;
        g_count = c.count;
        g_size = c.size;
        const CallResult r = mexhost::call(calloc_mex, 0, {});
        // The request is recorded with its original arguments even when it is refused, so the log
        // shows what was asked for and not a wrapped product.
        EXPECT_EQ(r.callocs(), (std::vector<CallocRecord>{{c.count, c.size}}));
        if (c.nomem) {
            ASSERT_FALSE(r.ok());
            EXPECT_EQ(r.error->identifier, "MATLAB:nomem");
            EXPECT_FALSE(g_reached) << "mxCalloc returned";
        } else {
            ASSERT_TRUE(r.ok()) << *r.error;
            EXPECT_TRUE(g_reached);
            // A block of no bytes still has an address of its own, so a MEX file that tests for
            // null does not take it for a failure.
            EXPECT_NE(g_block, nullptr);
            EXPECT_EQ(r.leaked_blocks, (std::vector<std::ptrdiff_t>{0}));
        }
        expect_only(0);
    }
}

// Each misbehaves in one way; the inputs are a 3-by-1 double column and a
// 1-by-2 int8 row.
extern "C" void unset_second_output(int, mxArray* plhs[], int, const mxArray*[])
{
    // Called with two outputs requested, so plhs[1] stays unset.
    plhs[0] = mxCreateDoubleScalar(1);
}
extern "C" void input_as_output(int, mxArray* plhs[], int, const mxArray* prhs[])
{
    plhs[0] = const_cast<mxArray*>(prhs[0]);
}
extern "C" void one_array_twice(int, mxArray* plhs[], int, const mxArray*[])
{
    // If the host accepted this, two outputs would own one array and release it twice.
    plhs[0] = plhs[1] = mxCreateDoubleScalar(1);
}
extern "C" void destroyed_output(int, mxArray* plhs[], int, const mxArray*[])
{
    mxArray* a = mxCreateDoubleScalar(1);
    // Made while the first array is still alive, so it cannot be given that array's address.
    // Otherwise the dangling pointer in plhs[0] could name a live array again.
    plhs[1] = mxCreateDoubleScalar(2);
    mxDestroyArray(a);
    plhs[0] = a;
}
extern "C" void writes_input(int, mxArray* plhs[], int, const mxArray* prhs[])
{
    // The data pointer is not const even for an input, so nothing stops the write itself. The
    // function returns normally with a valid output, and the host has to notice the change
    // afterwards.
    mxGetPr(prhs[0])[2] = 99;
    plhs[0] = mxCreateDoubleScalar(1);
}
extern "C" void frees_twice(int, mxArray*[], int, const mxArray*[])
{
    void* p = mxCalloc(2, 8);
    // Left over on purpose, so that the error from the second mxFree finds something to release.
    mxCreateDoubleMatrix(1, 1, mxREAL);
    mxFree(p);
    mxFree(p);
    g_reached = true;
}
extern "C" void frees_input_data(int, mxArray*[], int, const mxArray* prhs[])
{
    mxFree(mxGetPr(prhs[0]));
    g_reached = true;
}
extern "C" void destroys_input(int, mxArray*[], int, const mxArray* prhs[])
{
    mxDestroyArray(const_cast<mxArray*>(prhs[0]));
    g_reached = true;
}
extern "C" void reads_int8_as_reals(int, mxArray*[], int, const mxArray* prhs[])
{
    // Held when the next line raises its error, so the release of blocks is covered as well.
    mxCalloc(1, 8);
    mxGetPr(prhs[1]);
    g_reached = true;
}
extern "C" void queries_null(int, mxArray*[], int, const mxArray*[])
{
    mxGetM(nullptr);
    g_reached = true;
}
extern "C" void bad_complexity(int, mxArray*[], int, const mxArray*[])
{
    mxCreateDoubleMatrix(1, 1, static_cast<mxComplexity>(2));
    g_reached = true;
}
extern "C" void matrix_too_large(int, mxArray*[], int, const mxArray*[])
{
    // The element count is kMax - 3 and does not wrap; it is the byte count, at 8 bytes each, that
    // does.
    mxCreateDoubleMatrix(kMax / 4, 4, mxREAL);
    g_reached = true;
}

TEST(Calls, MisbehaviourBecomesAnError)
{
    struct {
        const char* name;
        mexhost::MexFunction f;
        // Functions that assign plhs[1] must be called with 2 here, so that the slot exists.
        int nlhs;
        const char* identifier;
    } cases[] = {
        {"output below nlhs left unset", unset_second_output, 2,
         "MATLAB:unassignedOutputs"},
        {"input returned as output", input_as_output, 1, "mexhost:foreignOutput"},
        {"one array in two output slots", one_array_twice, 2,
         "mexhost:foreignOutput"},
        {"destroyed array returned", destroyed_output, 2,
         "mexhost:foreignOutput"},
        {"input data written", writes_input, 1, "mexhost:inputModified"},
        {"block freed twice", frees_twice, 0, "mexhost:invalidFree"},
        {"array data given to mxFree", frees_input_data, 0,
         "mexhost:invalidFree"},
        {"input destroyed", destroys_input, 0, "mexhost:foreignDestroy"},
        {"mxGetPr of an int8 input", reads_int8_as_reals, 0,
         "mexhost:notDouble"},
        {"mxGetM of NULL", queries_null, 0, "mexhost:invalidArray"},
        {"complexity neither real nor complex", bad_complexity, 0,
         "mexhost:badComplexity"},
        {"matrix whose size overflows", matrix_too_large, 0, "MATLAB:nomem"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            const Array column = mexhost::column({1, 2, 3});
            const Array bytes = mexhost::create(mxINT8_CLASS, {1, 2});
            g_reached = false;
            const CallResult r =
                mexhost::call(c.f, c.nlhs, {column.get(), bytes.get()});
            ASSERT_FALSE(r.ok());
            EXPECT_EQ(r.error->identifier, c.identifier) << *r.error;
            // Tells something just for the functions that set the flag, where the error must come
            // from inside the call. The output and input faults are found after the function has
            // returned.
            EXPECT_FALSE(g_reached) << "the call went on after the error";
            EXPECT_TRUE(r.outputs.empty());
            // The two inputs must still be there, also after the case that tries to destroy one of
            // them.
            expect_only(2);
        }
        EXPECT_TRUE(mexhost::ledger().empty()) << mexhost::ledger_report();
    }
}

extern "C" void modifies_then_fails(int, mxArray*[], int, const mxArray* prhs[])
{
    // The write comes before the error, so the host has two things to report and one place for the
    // error.
    mxGetPr(prhs[0])[0] = -1;
    mexErrMsgIdAndTxt("test:own", "Own error %s.", "kept");
}

TEST(Calls, TheMexErrorWinsButAWrittenInputIsStillReported)
{
    const Array column = mexhost::column({1, 2});
    const CallResult r = mexhost::call(modifies_then_fails, 0, {column.get()});
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error->identifier, "test:own");
    EXPECT_EQ(r.error->message, "Own error kept.");
    // Lists the positions of the inputs that were written to, so the change is visible although
    // the error names something else.
    EXPECT_EQ(r.modified_inputs, std::vector<int>{0});
}

extern "C" void frees_outside_block(int, mxArray*[], int, const mxArray*[])
{
    mxFree(g_block);
    mxFree(nullptr);
}

TEST(Calls, FreeRecordMarksBlocksFromBeforeTheCallAndNull)
{
    // Taken outside any call, so it has no position in the record of the call that frees it.
    g_block = mxCalloc(4, 4);
    const CallResult r = mexhost::call(frees_outside_block, 0, {});
    ASSERT_TRUE(r.ok()) << *r.error;
    // Neither free can be given a position, so each has a marker in its place, in the order of the
    // calls. Both are allowed: the call succeeds.
    EXPECT_EQ(r.frees(), (std::vector<std::ptrdiff_t>{mexhost::kForeignBlock,
                                                      mexhost::kNullBlock}));
    // The block is gone, so the free that was marked as foreign did release it.
    EXPECT_TRUE(mexhost::ledger().empty()) << mexhost::ledger_report();
}

extern "C" void throws_cxx(int, mxArray*[], int, const mxArray*[])
{
    // The block and the scalar are both still held when the exception leaves the function.
    mxCalloc(2, 2);
    mxCreateDoubleScalar(3);
    throw std::runtime_error("thrown");
}

TEST(Calls, AnExceptionLeavingTheMexFileStillEndsTheCall)
{
    // The exception reaches the caller as itself and is not turned into an error in the result, so
    // there is no result to look at and the ledger has to show that the call was cleaned up.
    EXPECT_THROW(mexhost::call(throws_cxx, 0, {}), std::runtime_error);
    EXPECT_TRUE(mexhost::ledger().empty()) << mexhost::ledger_report();
    // The host is ready for the next call.
    const Array command = mexhost::scalar(0);
    const Array in = mexhost::column({1});
    EXPECT_TRUE(echo().call(1, {command.get(), in.get()}).ok());
}

TEST(Calls, BadArgumentsToCall)
{
    const Array in = mexhost::column({1});
    // Faults of the caller are thrown, whereas those of a MEX function are returned in the result.
    // The cases are a null function, a negative number of outputs and a null input.
    EXPECT_THROW(mexhost::call(nullptr, 1, {}), std::invalid_argument);
    EXPECT_THROW(echo().call(-1, {in.get()}), std::invalid_argument);
    EXPECT_THROW(echo().call(1, {nullptr}), std::invalid_argument);
}

}  // namespace
