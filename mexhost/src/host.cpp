// host.cpp: arrays for tests, the guarded call of a mexFunction, loaded MEX
// files and the ledger.
#include <algorithm>
#include <cstring>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <unordered_set>
#include <utility>

#include "platform.h"
#include "runtime.h"

namespace mexhost {

using detail::Runtime;
using detail::runtime;

// ---------------------------------------------------------------------------
// Arrays

Array& Array::operator=(Array&& other) noexcept
{
    // release() empties other before reset() destroys the array held here, so no array has two
    // owners at any point.
    if (this != &other)
        reset(other.release());
    return *this;
}

// Gives up ownership without destroying anything. The caller must destroy the array or hand it to
// another owner.
mxArray* Array::release()
{
    mxArray* a = a_;
    a_ = nullptr;
    return a;
}

// Destroys the held array before storing the new one, so adopted must not be the array already
// held. With no argument it leaves the Array empty.
void Array::reset(mxArray* adopted)
{
    if (a_)
        detail::destroy_array(a_);
    a_ = adopted;
}

namespace {

bool is_numeric(mxClassID cls)
{
    // Relies on the order of mxClassID: double, single and the integer classes are contiguous,
    // while logical and char come before them and function handles after.
    return cls >= mxDOUBLE_CLASS && cls <= mxUINT64_CLASS;
}

// Creation for the host: bad sizes become exceptions instead of MEX errors.
mxArray* create_checked(mxClassID cls, const std::vector<mwSize>& dims,
                        bool complex, bool sparse, mwSize nzmax,
                        const std::vector<std::string>& fields = {})
{
    // The catch below needs failures to arrive as std::runtime_error, which holds only outside a
    // call. During one they would unwind by longjmp.
    if (runtime().call != 0)
        throw std::logic_error("mexhost: arrays are built outside a call");
    try {
        return detail::create_array(cls, dims.data(), dims.size(), complex,
                                    sparse, nzmax, fields.data(),
                                    fields.size());
    } catch (const std::runtime_error& e) {
        throw std::length_error(std::string("mexhost: cannot create array: ") +
                                e.what());
    }
}

// Looks the pointer up in the ledger by its value, so a dangling pointer is rejected without being
// dereferenced.
const mxArray* checked(const mxArray* a)
{
    if (!a || runtime().arrays.count(a) == 0)
        throw std::invalid_argument("mexhost: not a live mxArray");
    return a;
}

// Maps an element, and for a struct also a field, to its slot in members. An empty array has numel
// 0, so no index passes.
mwIndex member_index(const mxArray* a, mwIndex index, const std::string& field)
{
    if (index >= a->numel)
        throw std::out_of_range("mexhost: element index out of range");
    if (a->cls == mxCELL_CLASS)
        return index;
    const auto it = std::find(a->fields.begin(), a->fields.end(), field);
    if (it == a->fields.end())
        throw std::invalid_argument("mexhost: no field " + field);
    // The fields of one element lie next to each other: with 3 fields, element 2 and field
    // position 1 give slot 2 * 3 + 1 = 7.
    return index * a->fields.size() +
           static_cast<mwIndex>(it - a->fields.begin());
}

// Shared by set_cell and set_field. Every check comes before the first change, so a throw leaves
// the container as it was, and value, still owned by its Array, is destroyed on the way out.
void put_member(const Array& container, mxClassID cls, mwIndex index,
                const std::string& field, Array value)
{
    mxArray* c = container.get();
    checked(c);
    if (c->cls != cls)
        throw std::invalid_argument(std::string("mexhost: not a ") +
                                    class_name(cls) + " array");
    // An array that already has a parent would end up with two containers that both destroy it.
    if (value && value.get()->parent)
        throw std::invalid_argument("mexhost: value already has a container");
    const mwIndex k = member_index(c, index, field);
    // Walks from the container up to its outermost parent. Finding value on that path means the
    // insertion would close a cycle, and destruction and snapshot() both follow members
    // recursively. An empty value matches nothing, since p is not NULL inside the loop.
    for (const mxArray* p = c; p; p = p->parent)
        if (p == value.get())
            throw std::invalid_argument("mexhost: array placed inside itself");
    if (c->members[k])
        detail::destroy_array(c->members[k]);
    // Ownership passes from the Array to the container only here. An empty value stores NULL,
    // which is how a slot is cleared.
    mxArray* v = value.release();
    if (v)
        v->parent = c;
    c->members[k] = v;
}

std::vector<double> doubles(const void* data, mwSize n)
{
    const double* p = static_cast<const double*>(data);
    // NULL data gives an empty vector, so imag_values() of a real array returns no values instead
    // of failing.
    return data ? std::vector<double>(p, p + n) : std::vector<double>();
}

}  // namespace

Array create(mxClassID cls, const std::vector<mwSize>& dims,
             mxComplexity complexity)
{
    // Structs take the other path, here with no fields at all. create_struct() is the way to name
    // some.
    if (cls == mxSTRUCT_CLASS)
        return create_struct(dims, {});
    // An element size of 0 is accepted only for cells, whose elements are members and not bytes in
    // a data buffer.
    if (element_size(cls) == 0 && cls != mxCELL_CLASS)
        throw std::invalid_argument("mexhost: no arrays of this class");
    if (complexity == mxCOMPLEX && !is_numeric(cls))
        throw std::invalid_argument(std::string("mexhost: a ") +
                                    class_name(cls) + " array cannot be complex");
    return Array(create_checked(cls, dims, complexity == mxCOMPLEX, false, 0));
}

Array create_struct(const std::vector<mwSize>& dims,
                    const std::vector<std::string>& fields)
{
    std::unordered_set<std::string> seen;
    // insert() reports false for a name already seen. A repeated name would be unreachable,
    // because member_index() stops at the first match.
    for (const std::string& f : fields)
        if (f.empty() || !seen.insert(f).second)
            throw std::invalid_argument("mexhost: empty or repeated field name");
    return Array(create_checked(mxSTRUCT_CLASS, dims, false, false, 0, fields));
}

Array create_sparse(mxClassID cls, mwSize m, mwSize n, mwSize nzmax,
                    mxComplexity complexity)
{
    if (cls != mxDOUBLE_CLASS && cls != mxLOGICAL_CLASS)
        throw std::invalid_argument("mexhost: sparse arrays are double or logical");
    if (complexity == mxCOMPLEX && cls != mxDOUBLE_CLASS)
        throw std::invalid_argument("mexhost: a logical array cannot be complex");
    return Array(create_checked(cls, {m, n}, complexity == mxCOMPLEX, true,
                                nzmax));
}

Array matrix(mwSize m, mwSize n, const std::vector<double>& re,
             const std::vector<double>& im)
{
    // Tests by division because the product itself may wrap: with 64-bit sizes, m = n = 2^32 wraps
    // to 0 and would match an empty re below. The test m != 0 keeps the division defined.
    if (m != 0 && n > std::numeric_limits<mwSize>::max() / m)
        throw std::length_error("mexhost: matrix size overflows");
    if (re.size() != m * n || (!im.empty() && im.size() != re.size()))
        throw std::invalid_argument("mexhost: value count differs from m * n");
    Array a = create(mxDOUBLE_CLASS, {m, n}, im.empty() ? mxREAL : mxCOMPLEX);
    std::copy(re.begin(), re.end(), static_cast<double*>(a.get()->re));
    // For a real array im is an empty vector, so this copies nothing and does not touch the
    // array's imaginary pointer.
    std::copy(im.begin(), im.end(), static_cast<double*>(a.get()->im));
    return a;
}

Array column(const std::vector<double>& re, const std::vector<double>& im)
{
    // An empty vector gives a 0-by-1 array here, and a 1-by-0 array in row().
    return matrix(re.size(), 1, re, im);
}

Array row(const std::vector<double>& re, const std::vector<double>& im)
{
    return matrix(1, re.size(), re, im);
}

Array scalar(double value)
{
    return matrix(1, 1, {value});
}

Array text(const std::string& s)
{
    Array a = create(mxCHAR_CLASS, {1, s.size()});
    auto* units = static_cast<std::uint16_t*>(a.get()->re);
    // The cast prevents sign extension where char is signed: byte 0xE9 becomes unit 0x00E9, not
    // 0xFFE9. Multi-byte encodings are not decoded, so each byte stays a unit of its own.
    for (std::size_t k = 0; k < s.size(); ++k)
        units[k] = static_cast<unsigned char>(s[k]);
    return a;
}

void set_cell(const Array& cell, mwIndex index, Array value)
{
    // The field name is left empty because member_index() returns the index of a cell before it
    // looks at the field.
    put_member(cell, mxCELL_CLASS, index, "", std::move(value));
}

void set_field(const Array& s, mwIndex index, const std::string& field,
               Array value)
{
    put_member(s, mxSTRUCT_CLASS, index, field, std::move(value));
}

const mxArray* get_cell(const mxArray* cell, mwIndex index)
{
    if (checked(cell)->cls != mxCELL_CLASS)
        throw std::invalid_argument("mexhost: not a cell array");
    return cell->members[member_index(cell, index, "")];
}

const mxArray* get_field(const mxArray* s, mwIndex index,
                         const std::string& field)
{
    if (checked(s)->cls != mxSTRUCT_CLASS)
        throw std::invalid_argument("mexhost: not a struct array");
    return s->members[member_index(s, index, field)];
}

std::vector<std::string> field_names(const mxArray* s)
{
    return checked(s)->fields;
}

// A pointer that is not in the ledger makes this and the other accessors that use checked() throw
// std::invalid_argument, a C++ exception and not a MEX error.
std::vector<mwSize> dimensions(const mxArray* a) { return checked(a)->dims; }
std::size_t element_size(mxClassID cls) { return detail::element_size(cls); }
const char* class_name(mxClassID cls) { return detail::class_name(cls); }
mwSize stored_elements(const mxArray* a) { return checked(a)->stored; }
void* real_data(const mxArray* a) { return checked(a)->re; }
void* imag_data(const mxArray* a) { return checked(a)->im; }
mwIndex* sparse_ir(const mxArray* a) { return checked(a)->ir; }
mwIndex* sparse_jc(const mxArray* a) { return checked(a)->jc; }

std::vector<double> real_values(const mxArray* a)
{
    if (checked(a)->cls != mxDOUBLE_CLASS)
        throw std::invalid_argument("mexhost: not a double array");
    // For a sparse array stored is nzmax, so the result also covers slots that hold no nonzero
    // yet.
    return doubles(a->re, a->stored);
}

std::vector<double> imag_values(const mxArray* a)
{
    if (checked(a)->cls != mxDOUBLE_CLASS)
        throw std::invalid_argument("mexhost: not a double array");
    return doubles(a->im, a->stored);
}

// ---------------------------------------------------------------------------
// Calls

std::vector<CallocRecord> CallResult::callocs() const
{
    std::vector<CallocRecord> r;
    for (const Event& e : events)
        if (e.kind == Event::Kind::Calloc)
            r.push_back({e.count, e.size});
    return r;
}

std::vector<std::ptrdiff_t> CallResult::frees() const
{
    // Negative entries are kept: mxFree(NULL) appears as kNullBlock, so the result has one entry
    // for each recorded free.
    std::vector<std::ptrdiff_t> r;
    for (const Event& e : events)
        if (e.kind == Event::Kind::Free)
            r.push_back(e.block);
    return r;
}

std::vector<double> CallResult::real(std::size_t k) const
{
    // After a failed call outputs is empty, so every k throws. The message counts outputs from 1,
    // while k counts from 0.
    if (k >= outputs.size() || !outputs[k])
        throw std::out_of_range("mexhost: no output " + std::to_string(k + 1));
    return real_values(outputs[k].get());
}

namespace {

// Runs f with the host's unwind target in place; false when it raised.
// Nothing in this frame changes between setjmp and the jump.
bool run_guarded(MexFunction f, int nlhs, mxArray** plhs, int nrhs,
                 const mxArray** prhs)
{
    // The jump buffer is valid only while this frame is active, so both exits below clear
    // unwind_target before they return.
    std::jmp_buf target;
    Runtime& rt = runtime();
    rt.unwind_target = &target;
    // setjmp returns 0 when the target is set and nonzero when an error jumps back here. In that
    // second case f has not returned and its frames are gone.
    if (setjmp(target) != 0) {
        runtime().unwind_target = nullptr;
        return false;
    }
    // A C++ exception leaves this frame without clearing unwind_target, which is why call() resets
    // it in its handler.
    f(nlhs, plhs, nrhs, prhs);
    rt.unwind_target = nullptr;
    return true;
}

// The bytes of an array and of its members, to see whether a call wrote it.
void snapshot(const mxArray* a, std::vector<unsigned char>& out)
{
    // Counts stored elements, so a sparse array contributes its nzmax values and not numel.
    const std::size_t bytes = a->stored * detail::element_size(a->cls);
    for (const void* p : {a->re, a->im}) {
        const auto* b = static_cast<const unsigned char*>(p);
        if (b)
            out.insert(out.end(), b, b + bytes);
    }
    if (a->sparse) {
        const auto* ir = reinterpret_cast<const unsigned char*>(a->ir);
        const auto* jc = reinterpret_cast<const unsigned char*>(a->jc);
        out.insert(out.end(), ir, ir + a->stored * sizeof(mwIndex));
        // The column pointers of a sparse matrix have one entry more than it has columns.
        out.insert(out.end(), jc, jc + (a->dims[1] + 1) * sizeof(mwIndex));
    }
    for (const mxArray* m : a->members) {
        // The marker byte records whether a slot is filled, so that filling or emptying it changes
        // the snapshot even when the member itself adds no bytes.
        out.push_back(m ? 1 : 0);
        if (m)
            snapshot(m, out);
    }
}

// The error, if any, that the outputs of a returned call amount to.
std::optional<Error> check_outputs(int nlhs, const std::vector<mxArray*>& plhs,
                                   std::uint64_t serial)
{
    Runtime& rt = runtime();
    std::unordered_set<const mxArray*> seen;
    for (std::size_t k = 0; k < plhs.size(); ++k) {
        const mxArray* a = plhs[k];
        if (!a) {
            // With nlhs = 0 there is still one slot, and leaving it empty is no error.
            if (static_cast<int>(k) < nlhs)
                return Error{"MATLAB:unassignedOutputs",
                             "One or more output arguments not assigned "
                             "during call."};
            continue;
        }
        // The order matters: the ledger lookup comes first, so that a destroyed array is not
        // dereferenced. Then a different serial marks an input or another older array, a parent
        // marks a member, and a failed insert marks an array already returned in an earlier slot.
        if (rt.arrays.count(a) == 0 || a->call != serial || a->parent ||
            !seen.insert(a).second)
            return Error{"mexhost:foreignOutput",
                         "Output " + std::to_string(k + 1) +
                             " is not an array created for it during the call."};
    }
    return std::nullopt;
}

struct Leftovers {
    std::size_t arrays = 0;
    std::vector<std::ptrdiff_t> blocks;  // positions among the call's requests
};

// Releases the top-level arrays (except those kept) and the mxCalloc blocks
// that the call with this serial created and left.
Leftovers release_call(std::uint64_t serial,
                       const std::unordered_set<const mxArray*>& kept)
{
    Runtime& rt = runtime();
    // Collected first and destroyed afterwards, so that rt.arrays does not change while it is
    // being walked. Members are skipped because they go with their container.
    std::vector<mxArray*> arrays;
    for (const mxArray* a : rt.arrays)
        if (a->call == serial && !a->parent && kept.count(a) == 0)
            arrays.push_back(const_cast<mxArray*>(a));
    for (mxArray* a : arrays)
        detail::destroy_array(a);
    std::vector<std::pair<std::ptrdiff_t, void*>> blocks;
    for (const auto& [p, b] : rt.blocks)
        if (b.call == serial)
            blocks.emplace_back(b.position, p);
    // Sorting by position reports the leaks in the order of their requests, whatever order
    // rt.blocks is walked in.
    std::sort(blocks.begin(), blocks.end());
    Leftovers left;
    left.arrays = arrays.size();
    for (const auto& [position, p] : blocks) {
        detail::release_block(p);
        left.blocks.push_back(position);
    }
    return left;
}

}  // namespace

CallResult call(MexFunction f, int nlhs,
                const std::vector<const mxArray*>& inputs)
{
    Runtime& rt = runtime();
    if (rt.call != 0)
        throw std::logic_error("mexhost: a MEX call is already running");
    if (!f || nlhs < 0)
        throw std::invalid_argument("mexhost: no function, or nlhs < 0");
    if (inputs.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        throw std::invalid_argument("mexhost: too many inputs");
    // The snapshots are taken before any runtime state changes, so a bad input throws while the
    // host is still idle.
    std::vector<std::vector<unsigned char>> before(inputs.size());
    for (std::size_t k = 0; k < inputs.size(); ++k) {
        if (checked(inputs[k])->parent)
            throw std::invalid_argument("mexhost: an input is held by a container");
        snapshot(inputs[k], before[k]);
    }

    // Exactly nrhs input and max(nlhs, 1) output slots, so that a MEX file
    // that steps past either is caught.
    std::vector<const mxArray*> prhs(inputs);
    std::vector<mxArray*> plhs(static_cast<std::size_t>(std::max(nlhs, 1)),
                               nullptr);
    // Arrays and blocks are tagged with this serial, which is how release_call() finds them later.
    // Incrementing before use keeps it apart from 0, which means no call.
    const std::uint64_t serial = ++rt.last_serial;
    rt.call = serial;
    rt.callocs = 0;
    rt.events.clear();
    rt.warnings.clear();
    bool returned = false;
    try {
        returned = run_guarded(f, nlhs, plhs.data(),
                               static_cast<int>(prhs.size()), prhs.data());
    } catch (...) {
        // A C++ exception that left the MEX file: end the call as an error
        // would, then let the exception go on.
        rt.unwind_target = nullptr;
        // The call has to end here as well, or each later call() would be refused as nested.
        rt.call = 0;
        rt.events.clear();
        rt.warnings.clear();
        release_call(serial, {});
        throw;
    }
    rt.call = 0;

    CallResult r;
    // Taken before release_call() runs, so the host's own clean-up cannot show up among the call's
    // events.
    r.events = std::move(rt.events);
    // A moved-from vector has an unspecified content, so it is cleared explicitly.
    rt.events.clear();
    r.warnings = std::move(rt.warnings);
    rt.warnings.clear();
    for (std::size_t k = 0; k < inputs.size(); ++k) {
        std::vector<unsigned char> after;
        snapshot(inputs[k], after);
        // Compares bytes, not values: an unchanged NaN counts as equal, and 0.0 overwritten by
        // -0.0 counts as a change.
        if (after != before[k])
            r.modified_inputs.push_back(static_cast<int>(k));
    }
    // The first cause wins: an error raised by the MEX file, then a bad output, then a modified
    // input. modified_inputs is filled in whichever of them is reported.
    if (!returned)
        r.error = Error{rt.error_id, rt.error_message};
    else
        r.error = check_outputs(nlhs, plhs, serial);
    if (r.ok() && !r.modified_inputs.empty())
        r.error = Error{"mexhost:inputModified",
                        "The call wrote into input " +
                            std::to_string(r.modified_inputs.front() + 1) + "."};

    // Hand the outputs over, then release what else the call left: on an
    // error that is everything it created, outputs included.
    std::unordered_set<const mxArray*> kept;
    if (r.ok()) {
        for (mxArray* a : plhs) {
            if (a) {
                // Serial 0 makes the output belong to the host, so a later call that returns it is
                // told that it is foreign.
                a->call = 0;
                kept.insert(a);
            }
            // Empty slots are kept as empty Arrays, so that output k stays at position k.
            r.outputs.emplace_back(a);
        }
    }
    const Leftovers left = release_call(serial, kept);
    // On an error the leftovers are released too but not reported, since cleaning up after an
    // error is the host's job and no leak.
    if (r.ok()) {
        r.leaked_arrays = left.arrays;
        r.leaked_blocks = left.blocks;
    }
    return r;
}

void set_warning_state(const std::string& identifier, WarningState state)
{
    Runtime& rt = runtime();
    // Order matters: turning "all" Off and then one identifier On leaves that one On, while the
    // reverse order leaves it Off.
    if (identifier == "all") {
        rt.warning_all = state;
        rt.warning_states.clear();
    } else {
        rt.warning_states[identifier] = state;
    }
}

WarningState warning_state(const std::string& identifier)
{
    const Runtime& rt = runtime();
    const auto it = rt.warning_states.find(identifier);
    // A state set for this identifier takes precedence over the common one.
    return it != rt.warning_states.end() ? it->second : rt.warning_all;
}

// ---------------------------------------------------------------------------
// MEX files

MexFile::MexFile(const std::string& path) : path_(path)
{
    std::string error;
    handle_ = platform::open_library(path, error);
    if (!handle_)
        throw std::runtime_error("mexhost: cannot load " + path + ": " + error);
    void* entry = platform::find_symbol(handle_, "mexFunction");
    if (!entry) {
        // The destructor does not run when a constructor throws, so the library has to be closed
        // here.
        platform::close_library(handle_);
        throw std::runtime_error("mexhost: " + path + " exports no mexFunction");
    }
    static_assert(sizeof entry == sizeof entry_, "code and data pointers differ");
    // Copies the bits because a cast from an object pointer to a function pointer is only
    // conditionally supported in C++.
    std::memcpy(&entry_, &entry, sizeof entry_);
}

MexFile::~MexFile()
{
    // Unloading invalidates what entry() and symbol() returned, so the MexFile must outlive their
    // use.
    platform::close_library(handle_);
}

void* MexFile::symbol(const std::string& name) const
{
    return platform::find_symbol(handle_, name.c_str());
}

std::vector<std::string> MexFile::exported_symbols() const
{
    // The qualification is needed because the member hides the namespace function of the same
    // name. The names are read from the file at path_, not from the loaded image, so the file must
    // still be there.
    return mexhost::exported_symbols(path_);
}

CallResult MexFile::call(int nlhs,
                         const std::vector<const mxArray*>& inputs) const
{
    return mexhost::call(entry_, nlhs, inputs);
}

// ---------------------------------------------------------------------------
// Ledger

Ledger ledger()
{
    const Runtime& rt = runtime();
    Ledger l;
    l.arrays = rt.arrays.size();
    l.blocks = rt.blocks.size();
    // Adds up mxCalloc blocks only. The data buffers of arrays are not part of block_bytes.
    for (const auto& entry : rt.blocks)
        l.block_bytes += entry.second.bytes;
    return l;
}

std::string ledger_report()
{
    const Runtime& rt = runtime();
    std::ostringstream os;
    for (const mxArray* a : rt.arrays) {
        // A live complex 3-by-1 double array prints as "array double complex 3x1", with "
        // (member)" added when a container holds it.
        os << "array " << class_name(a->cls) << (a->sparse ? " sparse" : "")
           << (a->complex ? " complex" : "") << ' ';
        for (std::size_t k = 0; k < a->dims.size(); ++k)
            os << (k ? "x" : "") << a->dims[k];
        os << (a->parent ? " (member)" : "") << '\n';
    }
    for (const auto& entry : rt.blocks)
        os << "block " << entry.second.count << " x " << entry.second.size
           << " bytes\n";
    return os.str();
}

void set_block_limit(std::size_t bytes) { runtime().block_limit = bytes; }
std::size_t block_limit() { return runtime().block_limit; }

std::ostream& operator<<(std::ostream& os, const CallocRecord& r)
{
    return os << r.count << " x " << r.size;
}

std::ostream& operator<<(std::ostream& os, const Error& e)
{
    return os << e.identifier << ": " << e.message;
}

std::ostream& operator<<(std::ostream& os, const Warning& w)
{
    return os << "warning " << w.identifier << ": " << w.message;
}

}  // namespace mexhost
