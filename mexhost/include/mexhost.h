// mexhost.h: a C++ host for MEX files, for tests and small tools.
//
// It builds arrays of any class, loads a MEX file, lists the symbols that the
// file exports, calls its mexFunction and hands back either the outputs or
// the error (identifier and message), together with the record of what the
// call allocated and freed. A ledger of every live array and mxCalloc block
// lets a test check that a call left nothing behind.
//
// A call ends in one of two ways:
//   - the MEX file returns: its outputs pass to the caller; arrays it created
//     but neither returned nor destroyed, and mxCalloc blocks it did not
//     free, are released by the host and reported as leaks;
//   - the MEX file raises an error (mexErrMsgIdAndTxt, or an mx function
//     that fails): control returns to the host, which releases every array
//     (outputs included) and every mxCalloc block obtained during the call.
//     Errors unwind with longjmp, so a MEX file must hold no object with a
//     non-trivial destructor across a call that may raise.
//
// Warnings (mexWarnMsgIdAndTxt) do not end a call: each one issued while its
// identifier is on is recorded in the call's result, in order. Like MATLAB's
// warning('off', id) and warning('error', id), set_warning_state turns an
// identifier off (the warning is dropped) or into an error (the call ends in
// that error, with the warning's identifier and message).
//
// Errors found by the host itself carry identifiers of their own:
//   "MATLAB:unassignedOutputs"  an output below nlhs was not set
//   "mexhost:foreignOutput"     an output is an input, a destroyed array or
//                               an array returned in two slots
//   "mexhost:inputModified"     the MEX file wrote into an input
//   "mexhost:invalidArray"      an mx function got something not a live array
//   "mexhost:invalidFree"       mxFree of a pointer that is not a live block
//   "mexhost:foreignDestroy"    mxDestroyArray of an array not created
//                               during the call
//   "mexhost:notDouble"         mxGetPr or mxGetPi of a non-double array
//   "mexhost:badComplexity"     mxCreateDoubleMatrix with neither mxREAL
//                               nor mxCOMPLEX
//   "mexhost:nullPointer"       an mxCopy function given NULL for n > 0
//   "MATLAB:nomem"              storage that cannot be had, or whose size
//                               overflows
//
// Outside a call, the same failures of the mx functions throw
// std::runtime_error("<identifier>: <message>"). The host is not thread-safe.
#ifndef MEXHOST_MEXHOST_H
#define MEXHOST_MEXHOST_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "mex.h"

namespace mexhost {

// The signature of mexFunction.
using MexFunction = void (*)(int nlhs, mxArray* plhs[], int nrhs,
                             const mxArray* prhs[]);

// ---------------------------------------------------------------------------
// Arrays

// Owns one top-level mxArray and destroys it when it goes. Move-only.
class Array {
public:
    Array() = default;
    explicit Array(mxArray* adopted) : a_(adopted) {}
    ~Array() { reset(); }
    Array(Array&& other) noexcept : a_(other.release()) {}
    Array& operator=(Array&& other) noexcept;
    Array(const Array&) = delete;
    Array& operator=(const Array&) = delete;

    mxArray* get() const { return a_; }
    explicit operator bool() const { return a_ != nullptr; }
    mxArray* release();
    void reset(mxArray* adopted = nullptr);

private:
    mxArray* a_ = nullptr;
};

// A zero-filled array of any class and any number of dimensions (at least
// two are kept; trailing singleton dimensions past the second are dropped).
// Complex is allowed for numeric classes only. A cell array starts with empty
// (NULL) cells; a struct array gets the given fields, all empty.
// Throws std::invalid_argument for a combination that cannot exist and
// std::length_error when the size overflows or exceeds the block limit.
Array create(mxClassID cls, const std::vector<mwSize>& dims,
             mxComplexity complexity = mxREAL);
Array create_struct(const std::vector<mwSize>& dims,
                    const std::vector<std::string>& fields);

// A zero-filled m-by-n sparse array, double (real or complex) or logical,
// with room for nzmax nonzeros: data, ir of nzmax entries, jc of n + 1.
Array create_sparse(mxClassID cls, mwSize m, mwSize n, mwSize nzmax,
                    mxComplexity complexity = mxREAL);

// Double arrays holding given values, column-major. im, when not empty,
// makes the array complex and must have as many values as re.
Array matrix(mwSize m, mwSize n, const std::vector<double>& re,
             const std::vector<double>& im = {});
Array column(const std::vector<double>& re, const std::vector<double>& im = {});
Array row(const std::vector<double>& re, const std::vector<double>& im = {});
Array scalar(double value);

// A 1-by-n character array (one UTF-16 unit per byte of text).
Array text(const std::string& s);

// Puts value into a cell array (index counts elements column-major) or into
// a field of a struct array; the container takes ownership and destroys any
// previous occupant. Throws std::out_of_range or std::invalid_argument.
void set_cell(const Array& cell, mwIndex index, Array value);
void set_field(const Array& s, mwIndex index, const std::string& field,
               Array value);
// The element or field value (NULL while empty); the container keeps it.
const mxArray* get_cell(const mxArray* cell, mwIndex index);
const mxArray* get_field(const mxArray* s, mwIndex index,
                         const std::string& field);
std::vector<std::string> field_names(const mxArray* s);

// Raw access for any class; these never raise.
std::vector<mwSize> dimensions(const mxArray* a);
std::size_t element_size(mxClassID cls);   // bytes; 0 for cell and struct
const char* class_name(mxClassID cls);     // "double", "int8", "cell", ...
mwSize stored_elements(const mxArray* a);  // numel, or nzmax when sparse
void* real_data(const mxArray* a);         // numeric, logical and char
void* imag_data(const mxArray* a);         // NULL unless complex
mwIndex* sparse_ir(const mxArray* a);      // NULL unless sparse
mwIndex* sparse_jc(const mxArray* a);

// Copies of the real and imaginary parts of a double array (full or
// sparse: the stored values). Throws std::invalid_argument otherwise.
std::vector<double> real_values(const mxArray* a);
std::vector<double> imag_values(const mxArray* a);

// ---------------------------------------------------------------------------
// Calls

// One mxCalloc request, as the MEX file made it.
struct CallocRecord {
    mwSize count;
    mwSize size;
    bool operator==(const CallocRecord& o) const {
        return count == o.count && size == o.size;
    }
};

// Positions that an mxFree record uses for a block that has none in the
// call's list of mxCalloc requests.
constexpr std::ptrdiff_t kNullBlock = -1;     // mxFree(NULL)
constexpr std::ptrdiff_t kForeignBlock = -2;  // a block from before the call

// One allocation event of a call, in the order they happened.
struct Event {
    enum class Kind { Calloc, Free, CreateArray, DestroyArray };
    Kind kind = Kind::Calloc;
    // Calloc: the request. A request that failed is recorded too; it is the
    // last event of its call.
    mwSize count = 0;
    mwSize size = 0;
    // Calloc: its position among the call's mxCalloc requests (0, 1, ...).
    // Free: the position of the request that obtained the block, or
    // kNullBlock / kForeignBlock.
    std::ptrdiff_t block = kNullBlock;
    // CreateArray and DestroyArray: the array's class, dimensions and
    // complexity.
    mxClassID cls = mxUNKNOWN_CLASS;
    std::vector<mwSize> dims;
    mxComplexity complexity = mxREAL;
};

struct Error {
    std::string identifier;
    std::string message;
};

struct Warning {
    std::string identifier;
    std::string message;
    bool operator==(const Warning& o) const {
        return identifier == o.identifier && message == o.message;
    }
};

// What mexWarnMsgIdAndTxt does with an identifier.
enum class WarningState { On, Off, Error };

// Sets the state of one identifier, or with "all" the state of every
// identifier and forgets the states set one by one. Every identifier starts
// On. The states hold across calls until changed.
void set_warning_state(const std::string& identifier, WarningState state);
WarningState warning_state(const std::string& identifier);

struct CallResult {
    // Set when the call ended in an error; outputs is empty then.
    std::optional<Error> error;
    // On success, max(nlhs, 1) slots; a slot at or past nlhs may be empty.
    std::vector<Array> outputs;
    // Every allocation event of the call.
    std::vector<Event> events;
    // The warnings issued while on, in order, also when the call then
    // ended in an error.
    std::vector<Warning> warnings;
    // Successful calls only: positions (in callocs()) of the blocks that the
    // MEX file did not free, and the number of arrays it created and neither
    // returned nor destroyed. The host released both.
    std::vector<std::ptrdiff_t> leaked_blocks;
    std::size_t leaked_arrays = 0;
    // Positions of inputs whose data the call changed (an error on success).
    std::vector<int> modified_inputs;

    bool ok() const { return !error.has_value(); }
    bool leaked() const { return !leaked_blocks.empty() || leaked_arrays != 0; }
    // The mxCalloc requests in order, and for each mxFree the position of
    // the block it freed (see Event::block).
    std::vector<CallocRecord> callocs() const;
    std::vector<std::ptrdiff_t> frees() const;
    // Real values of output k (a double array).
    std::vector<double> real(std::size_t k) const;
};

// Calls f as MATLAB would: nrhs = inputs.size(), prhs holding exactly those
// arrays, plhs with exactly max(nlhs, 1) slots. Inputs must be live
// top-level arrays. Throws std::invalid_argument for bad arguments and
// std::logic_error when called during another call.
CallResult call(MexFunction f, int nlhs,
                const std::vector<const mxArray*>& inputs);

// A loaded MEX file. Throws std::runtime_error when the file cannot be
// loaded or exports no mexFunction.
class MexFile {
public:
    explicit MexFile(const std::string& path);
    ~MexFile();
    MexFile(const MexFile&) = delete;
    MexFile& operator=(const MexFile&) = delete;

    const std::string& path() const { return path_; }
    MexFunction entry() const { return entry_; }
    // Address of an exported symbol, NULL when there is none.
    void* symbol(const std::string& name) const;
    std::vector<std::string> exported_symbols() const;
    CallResult call(int nlhs, const std::vector<const mxArray*>& inputs) const;

private:
    std::string path_;
    void* handle_ = nullptr;
    MexFunction entry_ = nullptr;
};

// The names of the symbols that a shared library (ELF or PE) defines and
// exports, read from the file itself. Throws std::runtime_error when the file
// cannot be read or has no dynamic symbol or export table.
std::vector<std::string> exported_symbols(const std::string& path);

// ---------------------------------------------------------------------------
// Ledger

struct Ledger {
    std::size_t arrays = 0;       // live mxArrays, cell and struct members too
    std::size_t blocks = 0;       // live mxCalloc blocks
    std::size_t block_bytes = 0;  // their total size
    bool empty() const { return arrays == 0 && blocks == 0; }
};
Ledger ledger();
// One line per live array and block, for assertion messages.
std::string ledger_report();

// The largest single allocation (array buffer or mxCalloc block) that the
// host grants, in bytes; larger ones fail as out of memory. The default,
// 2 GiB, keeps a runaway request from reaching the system allocator.
void set_block_limit(std::size_t bytes);
std::size_t block_limit();

// Printing for test messages.
std::ostream& operator<<(std::ostream& os, const CallocRecord& r);
std::ostream& operator<<(std::ostream& os, const Error& e);
std::ostream& operator<<(std::ostream& os, const Warning& w);

}  // namespace mexhost

#endif  // MEXHOST_MEXHOST_H
