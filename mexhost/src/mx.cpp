// libmx: arrays, mxCalloc storage, the ledger and the error unwind.
//
// Every buffer is a separate allocation of exactly the bytes it holds, so
// that AddressSanitizer reports any access past its end; a zero-length
// buffer is still a distinct allocation (operator new(0) is never NULL).
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>

#include "runtime.h"

namespace mexhost::detail {

// Keeps the single state that the whole library shares: the ledger of live arrays and blocks, the
// running call's serial, its events and warnings, and the unwind target. New arrays and blocks are
// entered in the ledger, the array accessors look their argument up there before reading it, and
// destroying or freeing takes the entry out again. An error is first stored in this state and then
// leaves through unwind, by a jump or an exception. Code that can raise must therefore hold no
// local with a destructor at that point.
Runtime& runtime()
{
    static Runtime rt;
    return rt;
}

void raise(const char* id, const char* message)
{
    Runtime& rt = runtime();
    // Both texts are copied into the state before the jump, so a caller may pass a message built
    // in its own stack frame.
    rt.error_id = id ? id : "";
    rt.error_message = message ? message : "";
    unwind();
}

namespace {

// The printf-style message, formatted into out.
void format_into(std::string& out, const char* format, std::va_list ap)
{
    out.clear();
    if (!format)
        return;
    std::va_list again;
    // The measuring pass below consumes ap, so the writing pass needs its own copy of the argument
    // list.
    va_copy(again, ap);
    const int len = std::vsnprintf(nullptr, 0, format, ap);
    if (len > 0) {
        // The extra character is room for the NUL that vsnprintf writes; the second resize drops
        // it. For "abc", len is 3, the string grows to 4 and ends at 3. An empty result or a
        // formatting error (len negative) leaves out empty.
        out.resize(static_cast<std::size_t>(len) + 1);
        std::vsnprintf(&out[0], out.size(), format, again);
        out.resize(static_cast<std::size_t>(len));
    }
    va_end(again);
}

}  // namespace

void set_error(const char* id, const char* format, std::va_list ap)
{
    Runtime& rt = runtime();
    rt.error_id = id ? id : "";
    format_into(rt.error_message, format, ap);
}

bool warn(const char* id, const char* format, std::va_list ap)
{
    Runtime& rt = runtime();
    const std::string identifier = id ? id : "";
    // A state set for the identifier wins over warning_all, so one identifier can stay on while
    // all others are errors. A NULL identifier is looked up as the empty string.
    const auto it = rt.warning_states.find(identifier);
    const WarningState state =
        it != rt.warning_states.end() ? it->second : rt.warning_all;
    if (state == WarningState::Off)
        return false;
    // The error is stored but not raised here, because the caller still has an argument list to
    // close.
    if (state == WarningState::Error) {
        rt.error_id = identifier;
        format_into(rt.error_message, format, ap);
        return true;
    }
    // Outside a call there is no list to record into, so the warning is dropped without being
    // formatted.
    if (rt.call != 0) {
        Warning w;
        w.identifier = identifier;
        format_into(w.message, format, ap);
        rt.warnings.push_back(std::move(w));
    }
    return false;
}

void unwind()
{
    Runtime& rt = runtime();
    // longjmp runs no destructors in the frames it skips, and the target must belong to a function
    // that has not returned yet.
    if (rt.unwind_target)
        std::longjmp(*rt.unwind_target, 1);
    // Without a target the stored error becomes the exception text, such as "MATLAB:nomem: Out of
    // memory."
    throw std::runtime_error(rt.error_id + ": " + rt.error_message);
}

std::size_t element_size(mxClassID cls)
{
    switch (cls) {
    case mxDOUBLE_CLASS: case mxINT64_CLASS: case mxUINT64_CLASS: return 8;
    case mxSINGLE_CLASS: case mxINT32_CLASS: case mxUINT32_CLASS: return 4;
    case mxINT16_CLASS: case mxUINT16_CLASS: case mxCHAR_CLASS: return 2;
    case mxINT8_CLASS: case mxUINT8_CLASS: case mxLOGICAL_CLASS: return 1;
    // Zero marks a class without a flat data buffer, such as a cell or struct; build_array then
    // leaves re and im NULL.
    default: return 0;
    }
}

const char* class_name(mxClassID cls)
{
    switch (cls) {
    case mxCELL_CLASS: return "cell";
    case mxSTRUCT_CLASS: return "struct";
    case mxLOGICAL_CLASS: return "logical";
    case mxCHAR_CLASS: return "char";
    case mxDOUBLE_CLASS: return "double";
    case mxSINGLE_CLASS: return "single";
    case mxINT8_CLASS: return "int8";
    case mxUINT8_CLASS: return "uint8";
    case mxINT16_CLASS: return "int16";
    case mxUINT16_CLASS: return "uint16";
    case mxINT32_CLASS: return "int32";
    case mxUINT32_CLASS: return "uint32";
    case mxINT64_CLASS: return "int64";
    case mxUINT64_CLASS: return "uint64";
    case mxVOID_CLASS: return "void";
    case mxFUNCTION_CLASS: return "function_handle";
    default: return "unknown";
    }
}

namespace {

constexpr std::size_t kMaxSize = std::numeric_limits<std::size_t>::max();

// a * b, or false when it overflows.
bool multiply(std::size_t a, std::size_t b, std::size_t& product)
{
    // Dividing first avoids computing a product that has already wrapped. With a 64-bit size_t and
    // both factors 2^32, the limit divided by a is 2^32 - 1, which b exceeds, so the result is
    // false. The test on a keeps the division from dividing by zero.
    if (a != 0 && b > kMaxSize / a)
        return false;
    product = a * b;
    return true;
}

[[noreturn]] void out_of_memory()
{
    raise("MATLAB:nomem", "Out of memory.");
}

// A zero-filled buffer of exactly `bytes` bytes; NULL when the system has
// none (the caller raises after releasing what it holds).
void* zeroed(std::size_t bytes)
{
    void* p = ::operator new(bytes, std::nothrow);
    if (p)
        std::memset(p, 0, bytes);
    return p;
}

// Deleting NULL does nothing, so this also serves an array whose construction stopped halfway.
void release_buffers(mxArray* a)
{
    ::operator delete(a->re);
    ::operator delete(a->im);
    ::operator delete(a->ir);
    ::operator delete(a->jc);
}

void log_array(Event::Kind kind, const mxArray* a)
{
    Runtime& rt = runtime();
    if (rt.call == 0)
        return;
    Event e;
    e.kind = kind;
    e.cls = a->cls;
    // The event gets its own copy of the dimensions, as it can outlive the array.
    e.dims = a->dims;
    e.complexity = a->complex ? mxCOMPLEX : mxREAL;
    rt.events.push_back(std::move(e));
}

// The array, or a raise when it is not a live one.
const mxArray* live(const mxArray* a)
{
    // The ledger is searched by address alone, so nothing is read through the pointer until it has
    // been found.
    if (!a || runtime().arrays.count(a) == 0)
        raise("mexhost:invalidArray", "Argument is not a live mxArray.");
    return a;
}

const mxArray* live_double(const mxArray* a, const char* function)
{
    live(a);
    if (a->cls != mxDOUBLE_CLASS) {
        // A plain char array needs no destructor, so raise may jump out of this frame; snprintf
        // cuts a longer text to fit.
        char message[128];
        std::snprintf(message, sizeof message,
                      "%s needs a double array; this one is %s.", function,
                      class_name(a->cls));
        raise("mexhost:notDouble", message);
    }
    return a;
}

}  // namespace

namespace {

// The array, or NULL when the sizes overflow, exceed the block limit or find
// no memory. Returns before anything raises, so that no local is skipped by
// the jump.
mxArray* build_array(mxClassID cls, const mwSize* dims, std::size_t ndim,
                     bool complex, bool sparse, mwSize nzmax,
                     const std::string* fields, std::size_t nfields)
{
    Runtime& rt = runtime();
    // No dimension means 0-by-0; a single one means a column.
    std::vector<mwSize> shape(std::max<std::size_t>(ndim, 2), ndim == 1 ? 1 : 0);
    std::copy(dims, dims + ndim, shape.begin());
    // Trailing dimensions of 1 are dropped down to two: 3-by-4-by-1-by-1 becomes 3-by-4, while
    // 1-by-1 stays.
    while (shape.size() > 2 && shape.back() == 1)
        shape.pop_back();

    // The product of the nonzero dimensions must fit as well, so that no
    // partial product (such as mxGetN of a 0-by-huge-by-huge array) wraps.
    std::size_t numel = 1;
    // For 0-by-2^40-by-2^40, numel stays 0 and passes, but nonzero reaches 2^80 and is refused.
    std::size_t nonzero = 1;
    for (mwSize d : shape)
        if (!multiply(numel, d, numel) || !multiply(nonzero, d ? d : 1, nonzero))
            return nullptr;
    const std::size_t stored = sparse ? nzmax : numel;
    const bool container = cls == mxCELL_CLASS || cls == mxSTRUCT_CLASS;
    std::size_t bytes = 0;
    std::size_t index_bytes = 0;
    std::size_t column_bytes = 0;
    std::size_t members = 0;
    std::size_t member_bytes = 0;
    // All sizes are checked before anything is allocated. A sparse array with 4 columns needs 5
    // column entries, and the test against kMaxSize keeps that + 1 from wrapping to 0. A 2-by-3
    // struct with 2 fields gets 12 members.
    if (!multiply(stored, element_size(cls), bytes) ||
        !multiply(stored, sparse ? sizeof(mwIndex) : 0, index_bytes) ||
        (sparse && (shape[1] == kMaxSize ||
                    !multiply(shape[1] + 1, sizeof(mwIndex), column_bytes))) ||
        !multiply(numel, cls == mxSTRUCT_CLASS ? nfields : 1, members) ||
        !multiply(container ? members : 0, sizeof(mxArray*), member_bytes))
        return nullptr;
    // The limit applies to each buffer separately, not to their sum.
    if (std::max({bytes, index_bytes, column_bytes, member_bytes}) > rt.block_limit)
        return nullptr;

    mxArray* a = new (std::nothrow) mxArray_s;
    if (!a)
        return nullptr;
    a->cls = cls;
    a->complex = complex;
    a->sparse = sparse;
    a->dims = std::move(shape);
    a->numel = numel;
    a->stored = stored;
    // This stamp lets mxDestroyArray tell the running call's arrays from others.
    a->call = rt.call;
    bool ok = true;
    if (element_size(cls) != 0) {
        ok = (a->re = zeroed(bytes)) != nullptr;
        if (ok && complex)
            ok = (a->im = zeroed(bytes)) != nullptr;
    }
    // A zeroed jc describes a matrix with no entries in any column, so the new array is consistent
    // before the caller fills it.
    if (ok && sparse)
        ok = (a->ir = static_cast<mwIndex*>(zeroed(index_bytes))) != nullptr &&
             (a->jc = static_cast<mwIndex*>(zeroed(column_bytes))) != nullptr;
    // The vectors can throw, unlike the nothrow allocations above; catching here turns both kinds
    // of failure into the same NULL.
    try {
        if (ok && cls == mxSTRUCT_CLASS)
            a->fields.assign(fields, fields + nfields);
        if (ok && container)
            a->members.assign(members, nullptr);
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    // The array is not in the ledger or the event log yet, so it is released directly and not
    // through destroy_array.
    if (!ok) {
        release_buffers(a);
        delete a;
        return nullptr;
    }
    rt.arrays.insert(a);
    log_array(Event::Kind::CreateArray, a);
    return a;
}

}  // namespace

mxArray* create_array(mxClassID cls, const mwSize* dims, std::size_t ndim,
                      bool complex, bool sparse, mwSize nzmax,
                      const std::string* fields, std::size_t nfields)
{
    mxArray* a = build_array(cls, dims, ndim, complex, sparse, nzmax, fields,
                             nfields);
    if (!a)
        out_of_memory();
    return a;
}

void destroy_array(mxArray* a)
{
    // Members go first, so a cell holding two doubles logs three destroy events, its own last.
    // Ownership is not checked here; mxDestroyArray does that before calling.
    for (mxArray* m : a->members)
        if (m)
            destroy_array(m);
    log_array(Event::Kind::DestroyArray, a);
    runtime().arrays.erase(a);
    release_buffers(a);
    delete a;
}

void release_block(void* p)
{
    runtime().blocks.erase(p);
    ::operator delete(p);
}

}  // namespace mexhost::detail

using namespace mexhost;
using namespace mexhost::detail;

namespace {

mxArray* create_double_matrix(mwSize m, mwSize n, mxComplexity complexity)
{
    if (complexity != mxREAL && complexity != mxCOMPLEX)
        raise("mexhost:badComplexity",
              "mxCreateDoubleMatrix needs mxREAL or mxCOMPLEX.");
    const mwSize dims[2] = {m, n};
    return create_array(mxDOUBLE_CLASS, dims, 2, complexity == mxCOMPLEX,
                        false, 0);
}

}  // namespace

extern "C" {

// Index 0 is always valid because build_array gives each array at least two dimensions.
mwSize mxGetM(const mxArray* a) { return live(a)->dims[0]; }

mwSize mxGetN(const mxArray* a)
{
    live(a);
    mwSize n = 1;
    // All dimensions after the first are folded together: 2-by-3-by-4 gives 12. The product cannot
    // wrap, since build_array has checked the nonzero dimensions.
    for (std::size_t k = 1; k < a->dims.size(); ++k)
        n *= a->dims[k];
    return n;
}

mwSize mxGetNumberOfElements(const mxArray* a) { return live(a)->numel; }
#if MEXHOST_LARGE_ARRAY_DIMS
mwSize mxGetNumberOfDimensions_730(const mxArray* a) { return live(a)->dims.size(); }
#else
int mxGetNumberOfDimensions_700(const mxArray* a)
{
    return static_cast<int>(live(a)->dims.size());
}
#endif
int mxIsEmpty(const mxArray* a) { return live(a)->numel == 0; }

mxClassID mxGetClassID(const mxArray* a) { return live(a)->cls; }
int mxIsDouble(const mxArray* a) { return live(a)->cls == mxDOUBLE_CLASS; }
int mxIsSingle(const mxArray* a) { return live(a)->cls == mxSINGLE_CLASS; }
int mxIsLogical(const mxArray* a) { return live(a)->cls == mxLOGICAL_CLASS; }
int mxIsChar(const mxArray* a) { return live(a)->cls == mxCHAR_CLASS; }
int mxIsCell(const mxArray* a) { return live(a)->cls == mxCELL_CLASS; }
int mxIsStruct(const mxArray* a) { return live(a)->cls == mxSTRUCT_CLASS; }
int mxIsSparse(const mxArray* a) { return live(a)->sparse; }
int mxIsComplex(const mxArray* a) { return live(a)->complex; }

// Logical and char arrays do not count as numeric, although they have data buffers.
int mxIsNumeric(const mxArray* a)
{
    switch (live(a)->cls) {
    case mxDOUBLE_CLASS: case mxSINGLE_CLASS:
    case mxINT8_CLASS: case mxUINT8_CLASS: case mxINT16_CLASS:
    case mxUINT16_CLASS: case mxINT32_CLASS: case mxUINT32_CLASS:
    case mxINT64_CLASS: case mxUINT64_CLASS:
        return 1;
    default:
        return 0;
    }
}

double* mxGetPr(const mxArray* a)
{
    return static_cast<double*>(live_double(a, "mxGetPr")->re);
}

double* mxGetPi(const mxArray* a)
{
    // NULL for a real array, as im is allocated only for a complex one.
    return static_cast<double*>(live_double(a, "mxGetPi")->im);
}

void mxCopyPtrToReal8(const double* px, double* y, mwSize n)
{
    // NULL is accepted when n is 0, as nothing is then read or written.
    if (n != 0 && (!px || !y))
        raise("mexhost:nullPointer", "mxCopyPtrToReal8 got a NULL pointer.");
    std::copy(px, px + n, y);
}

void mxCopyReal8ToPtr(const double* y, double* px, mwSize n)
{
    if (n != 0 && (!px || !y))
        raise("mexhost:nullPointer", "mxCopyReal8ToPtr got a NULL pointer.");
    // n counts doubles, not bytes, and px must not point into the source range.
    std::copy(y, y + n, px);
}

#if MEXHOST_LARGE_ARRAY_DIMS
mxArray* mxCreateDoubleMatrix_730(size_t m, size_t n, mxComplexity complexity)
{
    return create_double_matrix(m, n, complexity);
}
#else
mxArray* mxCreateDoubleMatrix_700(int m, int n, mxComplexity complexity)
{
    // No size of a real array is negative; MATLAB cannot make one either.
    if (m < 0 || n < 0)
        raise("MATLAB:nomem", "Out of memory.");
    // The negative check has to come first, since -1 would otherwise turn into a huge size further
    // on.
    return create_double_matrix(static_cast<mwSize>(m), static_cast<mwSize>(n),
                                complexity);
}
#endif

mxArray* mxCreateDoubleScalar(double value)
{
    const mwSize dims[2] = {1, 1};
    mxArray* a = create_array(mxDOUBLE_CLASS, dims, 2, false, false, 0);
    *static_cast<double*>(a->re) = value;
    return a;
}

void mxDestroyArray(mxArray* a)
{
    if (!a)
        return;
    Runtime& rt = runtime();
    // This must precede the reads of parent and call, which need a live array.
    live(a);
    // Freeing a member on its own would leave its container with a dangling pointer that
    // destroy_array would follow later.
    if (a->parent)
        raise("mexhost:foreignDestroy",
              "mxDestroyArray of an array held by a cell or struct.");
    // During call 7, an array stamped 6 or 0 is refused. With no call running, any top-level array
    // may be destroyed.
    if (rt.call != 0 && a->call != rt.call)
        raise("mexhost:foreignDestroy",
              "mxDestroyArray of an array not created during this call.");
    destroy_array(a);
}

void* mxCalloc(mwSize n, mwSize size)
{
    Runtime& rt = runtime();
    const std::ptrdiff_t position = rt.call != 0 ? rt.callocs++ : 0;
    // The request is logged before its size is checked, so one that fails still has an event and
    // uses up a position.
    if (rt.call != 0) {
        Event e;
        e.kind = Event::Kind::Calloc;
        e.count = n;
        e.size = size;
        e.block = position;
        rt.events.push_back(std::move(e));
    }
    std::size_t bytes = 0;
    if (!multiply(n, size, bytes) || bytes > rt.block_limit)
        out_of_memory();
    void* p = zeroed(bytes);
    if (!p)
        out_of_memory();
    // The call and position are kept so that mxFree can match the block to its request.
    rt.blocks.emplace(p, Block{bytes, n, size, rt.call, position});
    return p;
}

void mxFree(void* p)
{
    Runtime& rt = runtime();
    std::ptrdiff_t position = kNullBlock;
    if (p) {
        const auto it = rt.blocks.find(p);
        // An unknown pointer raises before the event is logged, so a rejected free leaves no trace
        // in the log.
        if (it == rt.blocks.end())
            raise("mexhost:invalidFree",
                  "mxFree of a pointer that is not a live mxCalloc block.");
        // A block from this call is reported by its request number, counted from 0; one from an
        // earlier call or from outside is kForeignBlock, and NULL stays kNullBlock.
        position = it->second.call == rt.call && rt.call != 0
                       ? it->second.position
                       : kForeignBlock;
    }
    if (rt.call != 0) {
        Event e;
        e.kind = Event::Kind::Free;
        e.block = position;
        rt.events.push_back(std::move(e));
    }
    // The release comes last because it erases the ledger entry that position was read from.
    if (p)
        release_block(p);
}

}  // extern "C"
