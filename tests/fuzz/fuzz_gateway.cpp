// Fuzz target: the mexFunction of velkard and that of velkard_refine, each
// called through our MEX host with the same arguments: any nlhs (0 ... 7)
// and nrhs (0 ... 6), each input of any class (double, single,
// integer, logical, char, cell, struct), real or complex, sparse or full, of
// any dimensions (0 and 1-by-0 included), with finite, signed-zero,
// infinite, NaN, huge and tiny values and pmax values around the limits.
// The host's data buffers are exactly as long as each array's data.
//
// Every call is checked against what the gateway's contract lets it do:
// the error identifier is one that the arguments allow (and one of the
// documented ones, with its message); errors found in the arguments come
// before any allocation; a solver call gets exactly the storage its sizes
// give and its result is the one the solver entry returns when called
// directly; the warnings are exactly those the inputs and the result call
// for, and none comes with an error; inputs are never written; nothing
// leaks and the host's ledger is empty after every call. velkard_refine
// fails exactly where velkard does (but for its six outputs), and its
// results are those of the refined solve entry called directly.
#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "check.h"
#include "compare.h"
#include "fuzzcase.h"
#include "mexhost.h"

// velkard_refine's entry, compiled under this name to sit beside velkard's
// mexFunction in one program (tests/fuzz/CMakeLists.txt).
extern "C" void velkard_refine_mexFunction(int nlhs, mxArray* plhs[], int nrhs,
                                           const mxArray* prhs[]);

namespace {

// A MEX function under test.
struct Gateway {
    const char* name;
    mexhost::MexFunction entry;
    int max_outputs;
    bool refined;
};

const Gateway kGateways[] = {
    {"velkard", &mexFunction, 4, false},
    {"velkard_refine", &velkard_refine_mexFunction, 6, true},
};

using mexhost::Array;
using vf::Bytes;
using vf::Vec;

const std::map<std::string, std::string>& documented()
{
    static const std::map<std::string, std::string> ids = {
        {"velkard:need2Inputs", "At least two inputs required."},
        {"velkard:tooManyInputs", "Too many output arguments."},
        {"velkard:sizesDoNotMatch", "Sizes of input vectors do not match."},
        {"velkard:inputNotDouble", "Inputs must be full double-precision arrays."},
        {"velkard:complexInput", "Inputs must be real."},
        {"velkard:pmaxTooLarge", "The pmax value is too large."},
        {"velkard:pmaxNotANumber", "The pmax value is not a number."},
        {"velkard:tooLarge", "The system is too large to solve."},
        {"velkard:dsytepFailed", "subroutine dsytep failed."},
        {"velkard:dgetepFailed", "subroutine dgetep failed."}};
    return ids;
}

// Values a pmax input may hold: around 0, 1, 2, 3, 200 and 201, NaN,
// infinities, 2^31, 2^63 and the truncation cases.
double pmax_value(uint8_t k)
{
    static const double v[] = {0.0, -0.0, 1.0, 2.0, 3.0, 200.0, 201.0,
                               std::numeric_limits<double>::quiet_NaN(), INFINITY, -INFINITY,
                               0x1p31, 0x1p63, -0x1p63, 0.5, 2.9, 200.9,
                               201.0 - 0x1p-45, 1.0 - 0x1p-53, -0.5, -1.0, -2.0, 4.0,
                               10.0, 1e300, 0x1p31 - 1.0, 0x1p62, 3.5, 40.0};
    return v[k % (sizeof v / sizeof v[0])];
}

struct Input {
    Array array;
    mxClassID cls = mxDOUBLE_CLASS;
    bool sparse = false, complex = false;
    mwSize m = 0, ncols = 0, numel = 0;
    mwSize length() const { return m > ncols ? m : ncols; }
    bool full_double() const { return cls == mxDOUBLE_CLASS && !sparse; }
};

std::vector<mwSize> read_dims(Bytes& in, mwSize n)
{
    switch (in.byte() % 12) {
    case 0: case 1: return {n, 1};
    case 2: return {1, n};
    case 3: case 4: return {1, 1};
    case 5: return {0, 0};
    case 6: return {1, 0};
    case 7: return {0, 1};
    case 8: return {n, 0};
    case 9: return {static_cast<mwSize>(in.byte() % 6), static_cast<mwSize>(in.byte() % 6)};
    case 10: return {n, static_cast<mwSize>(in.byte() % 3)};
    default:
        return {static_cast<mwSize>(in.byte() % 4), static_cast<mwSize>(in.byte() % 4),
                static_cast<mwSize>(in.byte() % 4)};
    }
}

Vec read_values(Bytes& in, std::size_t count)
{
    switch (in.byte() % 4) {
    case 0: {
        Vec v(count);
        for (double& e : v)
            e = pmax_value(in.byte());
        return v;
    }
    case 1: {
        Vec v(count);
        for (double& e : v)
            e = vf::special_value(in.byte());
        return v;
    }
    default: return vf::read_vector(in, count);
    }
}

void fill_bytes(Bytes& in, void* data, std::size_t bytes)
{
    unsigned char* p = static_cast<unsigned char*>(data);
    for (std::size_t i = 0; i < bytes && i < 64; ++i)
        p[i] = in.byte();
}

Input read_input(Bytes& in, mwSize n)
{
    Input x;
    const uint8_t kind = in.byte() % 20;
    const bool complex = in.byte() % 4 == 0;
    std::vector<mwSize> dims = read_dims(in, n);
    static const mxClassID integers[] = {mxINT8_CLASS,  mxUINT8_CLASS,  mxINT16_CLASS,
                                         mxUINT16_CLASS, mxINT32_CLASS, mxUINT32_CLASS,
                                         mxINT64_CLASS, mxUINT64_CLASS};
    if (kind < 12) {
        x.array = mexhost::create(mxDOUBLE_CLASS, dims, complex ? mxCOMPLEX : mxREAL);
        const mwSize count = mexhost::stored_elements(x.array.get());
        const Vec re = read_values(in, count);
        std::copy(re.begin(), re.end(), static_cast<double*>(mexhost::real_data(x.array.get())));
        if (complex) {
            const Vec im = read_values(in, count);
            std::copy(im.begin(), im.end(),
                      static_cast<double*>(mexhost::imag_data(x.array.get())));
        }
    } else if (kind < 14) {
        // Sparse: double (real or complex) or logical, m-by-n of the dims.
        const mxClassID cls = kind == 12 ? mxDOUBLE_CLASS : mxLOGICAL_CLASS;
        const mwSize nz = in.byte() % 4;
        x.array = mexhost::create_sparse(cls, dims[0], dims[1], nz,
                                         complex && cls == mxDOUBLE_CLASS ? mxCOMPLEX : mxREAL);
    } else if (kind < 18) {
        static const mxClassID others[] = {mxSINGLE_CLASS, mxLOGICAL_CLASS, mxCHAR_CLASS};
        const mxClassID cls = kind == 17 ? integers[in.byte() % 8] : others[kind - 14];
        const bool cplx = complex && cls != mxLOGICAL_CLASS && cls != mxCHAR_CLASS;
        x.array = mexhost::create(cls, dims, cplx ? mxCOMPLEX : mxREAL);
        const std::size_t bytes =
            mexhost::stored_elements(x.array.get()) * mexhost::element_size(cls);
        fill_bytes(in, mexhost::real_data(x.array.get()), bytes);
        if (cplx)
            fill_bytes(in, mexhost::imag_data(x.array.get()), bytes);
    } else if (kind == 18) {
        x.array = mexhost::create(mxCELL_CLASS, dims);
        const mwSize count = mexhost::stored_elements(x.array.get());
        if (count > 0 && in.byte() % 2)
            mexhost::set_cell(x.array, in.byte() % count, mexhost::scalar(pmax_value(in.byte())));
    } else {
        x.array = mexhost::create_struct(dims, {"t", "pmax"});
        const mwSize count = mexhost::stored_elements(x.array.get());
        if (count > 0 && in.byte() % 2)
            mexhost::set_field(x.array, in.byte() % count, "pmax",
                               mexhost::scalar(pmax_value(in.byte())));
    }
    const mxArray* a = x.array.get();
    x.cls = mxGetClassID(a);
    x.sparse = mxIsSparse(a);
    x.complex = mxIsComplex(a);
    x.m = mxGetM(a);
    x.ncols = mxGetN(a);
    x.numel = mxGetNumberOfElements(a);
    return x;
}

[[noreturn]] void fail(const Gateway& g, const std::string& what, int nlhs,
                       const std::vector<Input>& in)
{
    std::string s = std::string("velkard fuzz: gateway: ") + g.name + ": " + what
                    + "\n  nlhs = " + std::to_string(nlhs)
                    + ", nrhs = " + std::to_string(in.size()) + "\n";
    for (std::size_t k = 0; k < in.size(); ++k) {
        const Input& x = in[k];
        s += "  input " + std::to_string(k + 1) + ": " + mexhost::class_name(x.cls)
             + (x.sparse ? " sparse" : "") + (x.complex ? " complex" : "") + " ";
        for (mwSize d : mexhost::dimensions(x.array.get()))
            s += std::to_string(d) + "x";
        s.back() = ' ';
        if (x.full_double()) {
            const Vec re = mexhost::real_values(x.array.get());
            s += "{";
            char buf[40];
            for (std::size_t i = 0; i < re.size() && i < 70; ++i) {
                std::snprintf(buf, sizeof buf, "%s%a", i ? ", " : "", re[i]);
                s += buf;
            }
            s += "}";
        }
        s += "\n";
    }
    std::fputs(s.c_str(), stderr);
    std::abort();
}

// The first `count` reals of an input's data.
Vec leading(const Input& x, mwSize count)
{
    const double* p = static_cast<const double*>(mexhost::real_data(x.array.get()));
    return Vec(p, p + count);
}

bool all_finite(const Vec& v)
{
    return std::all_of(v.begin(), v.end(), [](double e) { return std::isfinite(e); });
}

// The warnings of a successful call, in order: velkard:ignoredInput when
// inputs follow pmax (from input 5 in the general form, 4 in the
// symmetric); one velkard:matrixInput per
// vector input with more than one row and column; velkard:diagonalConflict
// when c(1) and r(1) differ in the general form; velkard:nearlySingular
// when every value read is finite and x is not, or cond1 is not below 1/eps
// and (velkard_refine) berr is not at most 4 eps; for velkard_refine,
// velkard:refinementStalled when every value read and x are finite, cond1 is
// below 1/eps and berr is not at most 4 eps; for velkard, velkard:inaccurate
// when every value read is finite, nearlySingular does not apply and the
// checked solve ended on path 3.
void check_warnings(const Gateway& g, const mexhost::CallResult& r, const vf::SolverCase& c,
                    bool general, const vf::Outcome& want, int nlhs, const std::vector<Input>& in)
{
    std::vector<std::string> expect;
    if (static_cast<int>(in.size()) > (general ? 4 : 3))
        expect.push_back("velkard:ignoredInput");
    for (int k = 0; k < (general ? 3 : 2); ++k)
        if (in[k].m > 1 && in[k].ncols > 1)
            expect.push_back("velkard:matrixInput");
    if (general && c.c[0] != c.r[0] && !(std::isnan(c.c[0]) && std::isnan(c.r[0])))
        expect.push_back("velkard:diagonalConflict");
    const bool finite_in = all_finite(c.r) && all_finite(c.b) && (!general || all_finite(c.c));
    const bool good_berr = g.refined && want.berr <= 0x1p-50;
    const bool low_cond = want.cond1 < 0x1p52;
    if (finite_in && !all_finite(want.x))
        expect.push_back("velkard:nearlySingular");
    else if (finite_in && !low_cond && !good_berr)
        expect.push_back("velkard:nearlySingular");
    else if (finite_in && low_cond && g.refined && !good_berr)
        expect.push_back("velkard:refinementStalled");
    else if (finite_in && low_cond && !g.refined && want.path == 3)
        expect.push_back("velkard:inaccurate");
    std::vector<std::string> got;
    for (const mexhost::Warning& w : r.warnings)
        got.push_back(w.identifier);
    if (got != expect) {
        std::string list;
        for (const std::string& id : got)
            list += " " + id;
        fail(g, "warnings" + (list.empty() ? std::string(" none") : list) +
                    " not those the call calls for", nlhs, in);
    }
}

// What the arguments of a call allow, phase by phase: the first phase that
// finds something wrong decides the set of acceptable identifiers, empty
// when the arguments reach the solver. Sets the form, n and pmax read.
std::set<std::string> argument_errors(int nlhs, int max_outputs, const std::vector<Input>& in,
                                      bool& general, mwSize& len, Index& pmax)
{
    const int nrhs = static_cast<int>(in.size());
    std::set<std::string> allowed;
    general = false;
    len = 0;
    pmax = 10;
    if (nrhs < 2)
        return {"velkard:need2Inputs"};
    if (nlhs > max_outputs)
        return {"velkard:tooManyInputs"};
    if ((len = in[0].length()) != in[1].length())
        return {"velkard:sizesDoNotMatch"};
    if (nrhs > 2 && in[2].length() != 1 && in[2].length() != len)
        return {"velkard:sizesDoNotMatch"};
    general = nrhs > 2 && in[2].length() != 1;
    const int nvec = general ? 3 : 2;
    for (int k = 0; k < nvec; ++k) {
        if (!in[k].full_double())
            allowed.insert("velkard:inputNotDouble");
        else if (in[k].numel < len)
            allowed.insert("velkard:sizesDoNotMatch");
        if (in[k].complex)
            allowed.insert("velkard:complexInput");
    }
    const int pin = nvec;  // the input that gives pmax, if given
    if (!allowed.empty() || nrhs <= pin)
        return allowed;
    const Input& p = in[pin];
    if (!p.full_double())
        return {"velkard:inputNotDouble"};
    if (p.numel < 1)
        return {"velkard:sizesDoNotMatch"};
    const double v = leading(p, 1)[0];
    if (std::isnan(v))
        return {"velkard:pmaxNotANumber"};
    if (std::trunc(v) > 200.0)
        return {"velkard:pmaxTooLarge"};
    if (std::trunc(v) < 1.0)
        return {general ? "velkard:dgetepFailed" : "velkard:dsytepFailed"};
    pmax = static_cast<Index>(std::trunc(v));
    return allowed;
}

// The solver's results for the arguments, computed once for both gateways:
// the first solve and, when asked for, the refined one.
struct Expected {
    vf::SolverCase c;
    bool general = false;
    bool have_first = false, have_refined = false;
    vf::Outcome first, checked, refined;

    // velkard calls the checked solve, velkard_refine the refined one.
    const vf::Outcome& get(bool refine)
    {
        if (!have_first) {
            first = vf::check_solver_case(c, general);
            checked = vf::check_checked_case(c, general, first);
            have_first = true;
        }
        if (refine && !have_refined) {
            refined = vf::check_refined_case(c, general, checked);
            have_refined = true;
        }
        return refine ? refined : checked;
    }
};

void check_call(const Gateway& g, int nlhs, const std::vector<Input>& in,
                const std::vector<const mxArray*>& prhs, Expected& expected)
{
    bool general = false;
    mwSize len = 0;
    Index pmax = 10;
    const std::set<std::string> allowed =
        argument_errors(nlhs, g.max_outputs, in, general, len, pmax);

    const mexhost::CallResult r = mexhost::call(g.entry, nlhs, prhs);
    if (r.leaked())
        fail(g, "the call leaked storage or arrays", nlhs, in);
    if (!r.modified_inputs.empty())
        fail(g, "the call wrote an input", nlhs, in);
    if (!r.ok()) {
        const auto doc = documented().find(r.error->identifier);
        if (doc == documented().end())
            fail(g, "undocumented error " + r.error->identifier + ": " + r.error->message, nlhs,
                 in);
        if (r.error->message != doc->second)
            fail(g, "message \"" + r.error->message + "\" for " + r.error->identifier, nlhs, in);
        if (!r.frees().empty())
            fail(g, "mxFree on an error path", nlhs, in);
        if (!r.warnings.empty())
            fail(g, "a warning from a call that failed", nlhs, in);
    }

    if (!allowed.empty()) {
        // Found in the arguments: an error before any storage is obtained.
        if (r.ok())
            fail(g, "success where the arguments call for an error", nlhs, in);
        if (!allowed.count(r.error->identifier))
            fail(g, "error " + r.error->identifier + " not one the arguments call for", nlhs, in);
        if (!r.events.empty())
            fail(g, "storage obtained before an argument error", nlhs, in);
        return;
    }

    // The solver call: compare with the entry called directly.
    vf::SolverCase& c = expected.c;
    if (!expected.have_first) {
        c.n = static_cast<Index>(len);
        c.pmax = pmax;
        if (general) {
            c.r = leading(in[1], len);
            c.c = leading(in[0], len);
            c.b = leading(in[2], len);
        } else {
            c.r = leading(in[0], len);
            c.b = leading(in[1], len);
        }
        expected.general = general;
    }
    const vf::Outcome& want = expected.get(g.refined);
    std::vector<mexhost::CallocRecord> callocs = {
        {len, 8}, {static_cast<mwSize>(velkard_lwork(pmax)), 8},
        {static_cast<mwSize>(velkard_lvwork(c.n, pmax)), 8}};
    if (general)
        callocs.push_back(callocs.back());
    if (g.refined)
        callocs.push_back({3 * len, 8});
    callocs.push_back({static_cast<mwSize>(velkard_lcwork(c.n)), 8});
    // The fallback's storage follows where it runs.
    const std::vector<mexhost::CallocRecord> got_callocs = r.callocs();
    if (got_callocs.size() < callocs.size()
        || !std::equal(callocs.begin(), callocs.end(), got_callocs.begin()))
        fail(g, "mxCalloc requests do not start with x, work, vwork, (wwork), (rwork), cwork",
             nlhs, in);
    const std::size_t held = callocs.size();
    callocs = got_callocs;
    const mexhost::Event& first = r.events.front();
    if (first.kind != mexhost::Event::Kind::CreateArray || first.cls != mxDOUBLE_CLASS
        || first.dims != std::vector<mwSize>{len, 1} || first.complexity != mxREAL)
        fail(g, "output 1 not created as a real n-by-1 array before the storage", nlhs, in);
    if (want.info > 0) {
        const char* id = general ? "velkard:dgetepFailed" : "velkard:dsytepFailed";
        if (r.ok() || r.error->identifier != id)
            fail(g, std::string("solver info ") + std::to_string(want.info) + " but not " + id,
                 nlhs, in);
        return;
    }
    if (!r.ok())
        fail(g, "error " + r.error->identifier + " after a successful solve", nlhs, in);
    // Each fallback frees its storage before the next is obtained; the
    // call's own storage goes at the end, in the reverse order of its
    // requests.
    std::vector<std::ptrdiff_t> frees;
    for (std::size_t k = held; k < callocs.size(); ++k)
        frees.push_back(static_cast<std::ptrdiff_t>(k));
    for (std::size_t k = held; k-- > 0;)
        frees.push_back(static_cast<std::ptrdiff_t>(k));
    if (r.frees() != frees)
        fail(g, "storage not freed in the order of its requests", nlhs, in);
    const std::size_t slots = nlhs > 0 ? static_cast<std::size_t>(nlhs) : 1;
    if (r.outputs.size() != slots)
        fail(g, "wrong number of output slots", nlhs, in);
    const mxArray* x = r.outputs[0].get();
    if (!x || !mxIsDouble(x) || mxIsComplex(x) || mxIsSparse(x)
        || mexhost::dimensions(x) != std::vector<mwSize>{len, 1})
        fail(g, "output 1 is not a real n-by-1 double array", nlhs, in);
    Vec got = mexhost::real_values(x);
    if (!vt::same_bits(got, want.x))
        fail(g, "x differs from the solver's", nlhs, in);
    const double scalars[5] = {want.cond1, want.cond2, static_cast<double>(want.nlook),
                               want.berr, static_cast<double>(want.iter)};
    for (int k = 1; k < nlhs; ++k) {
        const mxArray* s = r.outputs[static_cast<std::size_t>(k)].get();
        if (!s || !mxIsDouble(s) || mxIsComplex(s)
            || mexhost::dimensions(s) != std::vector<mwSize>{1, 1})
            fail(g, "output " + std::to_string(k + 1) + " is not a real scalar", nlhs, in);
        const double v = mexhost::real_values(s)[0];
        if (!vt::same_bits(v, scalars[k - 1]))
            fail(g, "output " + std::to_string(k + 1) + " differs from the solver's", nlhs, in);
    }
    check_warnings(g, r, c, general, want, nlhs, in);
}

void one_call(Bytes& bytes)
{
    const int nlhs = bytes.byte() % 8;
    const int nrhs = bytes.byte() % 7;
    const mwSize n = bytes.byte() % 65;
    std::vector<Input> in;
    for (int k = 0; k < nrhs; ++k)
        in.push_back(read_input(bytes, n));
    std::vector<const mxArray*> prhs;
    for (const Input& x : in)
        prhs.push_back(x.array.get());
    Expected expected;
    for (const Gateway& g : kGateways)
        check_call(g, nlhs, in, prhs, expected);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    Bytes bytes(data, size);
    one_call(bytes);
    // Inputs and outputs are gone: nothing may remain in the host's ledger.
    if (!mexhost::ledger().empty()) {
        std::fprintf(stderr, "velkard fuzz: gateway: ledger not empty:\n%s\n",
                     mexhost::ledger_report().c_str());
        std::abort();
    }
    return 0;
}
