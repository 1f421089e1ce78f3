// runtime.h: the state that libmx keeps for the host, shared by libmx, libmex
// and libmexhost. Not part of the interface that a MEX file sees.
//
// libmx owns every mxArray and every mxCalloc block and keeps them in the
// ledger. While a call runs, it also logs the call's allocation events and
// holds the host's unwind target: raise() stores the error and jumps there.
#ifndef MEXHOST_RUNTIME_H
#define MEXHOST_RUNTIME_H

#include <csetjmp>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "mex.h"
#include "mexhost.h"

// The array itself. Buffers re and im hold exactly `stored` elements each;
// ir has `stored` entries and jc has n + 1 for a sparse array.
struct mxArray_s {
    mxClassID cls = mxUNKNOWN_CLASS;
    bool complex = false;
    bool sparse = false;
    std::vector<mwSize> dims;
    mwSize numel = 0;
    mwSize stored = 0;
    void* re = nullptr;
    void* im = nullptr;
    mwIndex* ir = nullptr;
    mwIndex* jc = nullptr;
    // Cell elements (numel), or struct values (numel * fields, field
    // fastest); owned, NULL while empty.
    std::vector<mxArray*> members;
    std::vector<std::string> fields;
    // The container that owns this array, NULL for a top-level array.
    mxArray* parent = nullptr;
    // Serial of the call that created the array; 0 outside any call.
    std::uint64_t call = 0;
};

namespace mexhost::detail {

struct Block {
    std::size_t bytes;
    mwSize count;
    mwSize size;
    std::uint64_t call;        // serial of the call that obtained it, or 0
    std::ptrdiff_t position;   // its position among that call's requests
};

struct Runtime {
    std::unordered_set<const mxArray*> arrays;
    std::unordered_map<void*, Block> blocks;
    std::size_t block_limit = std::size_t(1) << 31;

    // The running call: its serial (0 when none), the count of its mxCalloc
    // requests, its events and where an error jumps to.
    std::uint64_t call = 0;
    std::uint64_t last_serial = 0;
    std::ptrdiff_t callocs = 0;
    std::vector<Event> events;
    std::jmp_buf* unwind_target = nullptr;

    // The error that ended the call.
    std::string error_id;
    std::string error_message;

    // The warnings of the running call, and the state of each identifier
    // (warning_all for those without a state of their own).
    std::vector<Warning> warnings;
    std::unordered_map<std::string, WarningState> warning_states;
    WarningState warning_all = WarningState::On;
};

MX_API Runtime& runtime();

// Stores the error and unwinds: to the host's target during a call,
// otherwise by throwing std::runtime_error. Neither function keeps a local
// with a destructor alive across the jump.
[[noreturn]] MX_API void raise(const char* id, const char* message);
MX_API void set_error(const char* id, const char* format, std::va_list ap);
[[noreturn]] MX_API void unwind();
// A warning: dropped when its identifier is off, recorded during a call when
// on, stored as the error when set to be one. True in that last case: the
// caller then unwinds, after closing its argument list.
MX_API bool warn(const char* id, const char* format, std::va_list ap);

// A new zero-filled array, logged and entered in the ledger. Raises
// "MATLAB:nomem" when the sizes overflow or exceed the block limit; the
// combination of class, complexity and sparsity is the caller's to check.
// Takes plain arrays so that its callers need no temporaries that a jump
// would skip.
MX_API mxArray* create_array(mxClassID cls, const mwSize* dims,
                             std::size_t ndim, bool complex, bool sparse,
                             mwSize nzmax, const std::string* fields = nullptr,
                             std::size_t nfields = 0);
// Releases an array and its members, logged while a call runs.
MX_API void destroy_array(mxArray* a);
// Releases a block without logging (the host's cleanup after a call).
MX_API void release_block(void* p);

MX_API std::size_t element_size(mxClassID cls);
MX_API const char* class_name(mxClassID cls);

}  // namespace mexhost::detail

#endif  // MEXHOST_RUNTIME_H
