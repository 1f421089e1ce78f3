// Writes the seed corpora of the fuzz targets from the worked examples:
//   fuzz_seeds <corpus folder>
// creates <folder>/dsytep, <folder>/dgetep and <folder>/gateway with one file
// per example, in the byte layouts that the targets read (fuzzcase.h and
// fuzz_gateway.cpp). The checked-in corpus is its output.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "fuzzcase.h"

using vf::SolverCase;
using vf::Vec;

namespace {

// The order n is not stored: main takes it from r.size(), so b, and c in the general table, must
// be as long as r. The name becomes the file name and must be unique within its table, or the
// later example overwrites the earlier one.
struct Example {
    const char* name;
    Index pmax;
    Vec r, c, b;  // symmetric: r is t, c empty
};

// Symmetric examples: the classical, 2-by-2 and block cases of the solver
// entries, the README's and the help file's systems.
const std::vector<Example> kSymmetric = {
    {"n1_t4", 3, {4}, {}, {2}},
    {"n1_t4_classical", 1, {4}, {}, {2}},
    {"n1_zero", 3, {0}, {}, {1}},
    {"n2_zero_diagonal_block", 3, {0, 1}, {}, {1, 2}},
    {"n2_zero_diagonal_2x2", 2, {0, 1}, {}, {1, 2}},
    {"n2_zero_diagonal_classical_fails", 1, {0, 1}, {}, {1, 2}},
    {"n2_plain", 3, {2, 1}, {}, {3, 3}},
    {"n2_plain_2x2", 2, {2, 1}, {}, {3, 3}},
    {"n2_plain_classical", 1, {2, 1}, {}, {3, 3}},
    {"n2_singular_classical", 1, {1, 1}, {}, {1, 2}},
    {"n2_tie_2x2", 2, {2, 0}, {}, {2, 4}},
    {"n2_tie_block", 3, {1, 0}, {}, {3, 4}},
    {"n3_zero_pivot_2x2", 2, {1, 1, 0.5}, {}, {2.5, 3, 2.5}},
    {"n4_zero_pivot_block", 3, {1, 1, 0, 0}, {}, {3, 6, 9, 7}},
    {"n5_two_blocks", 3, {2, 2, 0, -1, 0}, {}, {2, 7, 18, 23, 16}},
    {"n4_whole_matrix_block", 4, {0, 0, 2, 1}, {}, {1, 1, 1, 1}},
    {"n3_all_zero", 3, {0, 0, 0}, {}, {1, 2, 3}},
    {"n2_t1_t2_zero_2x2", 2, {0, 0}, {}, {1, 2}},
    {"readme", 10, {4, 1, 0.5, 0.25}, {}, {1, 2, 3, 4}},
    {"readme_classical", 1, {4, 1, 0.5, 0.25}, {}, {1, 2, 3, 4}},
    {"help_classical", 1, {4, 1, 0.5, 0.25, 0.125}, {}, {1, 2, 3, 4, 5}},
    {"help_default", 10, {4, 1, 0.5, 0.25, 0.125}, {}, {1, 2, 3, 4, 5}},
    {"n0", 3, {}, {}, {}},
    {"n0_classical", 1, {}, {}, {}},
    {"pmax0", 0, {2, 1}, {}, {3, 3}},
    {"pmax_negative", -2, {2, 1}, {}, {3, 3}},
    {"pmax40", 40, {4, 1, 0.5, 0.25, 0.125}, {}, {1, 2, 3, 4, 5}},
};

// General examples.
const std::vector<Example> kGeneral = {
    {"n1", 3, {4}, {-8}, {2}},
    {"n1_classical", 1, {2}, {-6}, {4}},
    {"n1_2x2", 2, {2}, {-6}, {4}},
    {"n1_zero", 3, {0}, {1}, {1}},
    {"n2_classical", 1, {4, 1}, {4, 8}, {5, 12}},
    {"n2_2x2", 2, {4, 1}, {4, 8}, {5, 12}},
    {"n2_singular_classical", 1, {1, 1}, {1, 1}, {1, 2}},
    {"n2_forced_last_step", 2, {1, 1}, {1, 1}, {1, 2}},
    {"n2_zero_diagonal_2x2", 2, {0, 1}, {0, 2}, {1, 1}},
    {"n2_zero_diagonal_block", 3, {0, 1}, {0, 2}, {1, 1}},
    {"n2_tie_2x2", 2, {2, 0}, {5, 0}, {2, 4}},
    {"n2_tie_block", 3, {2, 0}, {5, 0}, {2, 4}},
    {"n3_zero_pivot_2x2", 2, {1, 1, 0.5}, {1, 1, 0.25}, {2.5, 3, 2.25}},
    {"n3_permutation_block", 3, {0, 0, 1}, {0, 1, 0}, {1, 2, 3}},
    {"n2_start_fails_2x2", 2, {0, 0}, {0, 0}, {1, 1}},
    {"n3_all_zero", 3, {0, 0, 0}, {0, 0, 0}, {1, 2, 3}},
    {"readme", 4, {5, 1, -2, 0.5}, {5, 3, 1, -1}, {1, 2, 3, 4}},
    {"readme_classical", 1, {5, 1, -2, 0.5}, {5, 3, 1, -1}, {1, 2, 3, 4}},
    {"help_classical", 1, {5, 1, -2, 0.5, 1}, {5, 3, 1, -1, 0.25}, {2, -1, 0, 1, 3}},
    {"help_default", 10, {5, 1, -2, 0.5, 1}, {5, 3, 1, -1, 0.25}, {2, -1, 0, 1, 3}},
    {"symmetric_block", 3, {2, 2, 0, -1, 0}, {2, 2, 0, -1, 0}, {2, 7, 18, 23, 16}},
    {"n0", 3, {}, {}, {}},
    {"pmax0", 0, {4, 1}, {4, 8}, {5, 12}},
};

// Gateway inputs: a full real double array of the given shape and values.
enum Shape : uint8_t { kColumn = 0, kRow = 2, kScalar = 3, kEmpty = 5, kOneByZero = 6 };

// Nothing ties the shape code to the number of values, so the two must be kept in step by hand:
// one value for kScalar, none for kEmpty and kOneByZero.
struct GatewayInput {
    Shape shape;
    Vec values;
};

struct GatewayCall {
    const char* name;
    int nlhs;
    std::vector<GatewayInput> inputs;
};

// Writes three header bytes (outputs, inputs, common length), then four selector bytes and the
// encoded vector per input. For example, symmetric_default starts with 1, 2, 5, followed by 0, 1,
// 0, 2 and the encoded kT.
std::vector<uint8_t> encode_call(const GatewayCall& g)
{
    vf::Encoder e;
    e.byte(static_cast<uint8_t>(g.nlhs));
    e.byte(static_cast<uint8_t>(g.inputs.size()));
    // The layout has one length byte for the whole call, set here by the last column or row.
    // Scalars are passed over, so a trailing pmax does not turn the 5 of symmetric_classical into
    // 1; a call of scalars and empty arrays alone keeps 0.
    std::size_t n = 0;
    for (const GatewayInput& in : g.inputs)
        if (in.shape == kColumn || in.shape == kRow)
            n = in.values.size();
    e.byte(static_cast<uint8_t>(n));
    for (const GatewayInput& in : g.inputs) {
        e.byte(0);         // full double
        e.byte(1);         // real
        e.byte(in.shape);  // dimensions
        e.byte(2);         // values in the layout of fuzzcase.h
        // Raw mode stores the bits of each double, so values such as 2.9, 1e-17, NaN and the
        // infinities reach the target unchanged.
        e.raw_vector(in.values);
    }
    return e.bytes();
}

// The vector is taken by value and moved on: a braced list is not copied again, and a named
// constant such as kT is copied once and stays intact for the other calls.
GatewayInput col(Vec v) { return {kColumn, std::move(v)}; }
GatewayInput row(Vec v) { return {kRow, std::move(v)}; }
GatewayInput num(double v) { return {kScalar, {v}}; }

// These must stay above kGateway: its initializer copies them at run time, and objects of one
// source file are initialized in order of definition. They hold the same systems as help_classical
// in the two solver tables.
const Vec kT = {4, 1, 0.5, 0.25, 0.125}, kB = {1, 2, 3, 4, 5};
const Vec kC = {5, 3, 1, -1, 0.25}, kR = {5, 1, -2, 0.5, 1}, kBg = {2, -1, 0, 1, 3};

// General calls pass the first column before the first row (c, r, b, pmax), the reverse of the r,
// c order in Example. The pair pmax_200_9 and pmax_201 straddles the limit: 200.9 truncates to 200
// and is accepted, 201 is refused.
const std::vector<GatewayCall> kGateway = {
    {"symmetric_classical", 4, {col(kT), col(kB), num(1)}},
    {"symmetric_default", 1, {col(kT), col(kB)}},
    {"symmetric_rows", 1, {row(kT), row(kB), num(1)}},
    {"general_classical", 4, {col(kC), col(kR), col(kBg), num(1)}},
    {"general_default", 2, {col(kC), row(kR), col(kBg)}},
    {"readme_general", 4, {row({5, 3, 1, -1}), row({5, 1, -2, 0.5}), col({1, 2, 3, 4}), num(4)}},
    {"pmax_truncates", 1, {col(kT), col(kB), num(2.9)}},
    {"pmax_200_9", 1, {col(kT), col(kB), num(200.9)}},
    {"pmax_201", 1, {col(kT), col(kB), num(201)}},
    {"pmax_nan", 1, {col(kT), col(kB), num(NAN)}},
    {"pmax_inf", 1, {col(kC), col(kR), col(kBg), num(INFINITY)}},
    {"pmax_minus_inf", 1, {col(kT), col(kB), num(-INFINITY)}},
    {"pmax_zero", 1, {col(kT), col(kB), num(0)}},
    {"pmax_2_pow_63", 1, {col(kT), col(kB), num(0x1p63)}},
    {"fourth_input_ignored", 1, {col(kT), col(kB), num(1), num(7)}},
    {"three_scalars_symmetric", 1, {num(4), num(2), num(1)}},
    {"no_outputs", 0, {col(kT), col(kB), num(1)}},
    {"one_input", 1, {col(kT)}},
    {"five_outputs", 5, {col(kT), col(kB)}},
    {"six_outputs", 6, {col(kT), col(kB)}},
    {"seven_outputs", 7, {col(kT), col(kB)}},
    {"tiny_diagonal_classical", 6, {col({1e-17, 1}), col({1, 1}), num(1)}},
    {"sizes_differ", 1, {col(kT), col({1, 2, 3})}},
    {"third_wrong_length", 1, {col(kT), col(kB), col({1, 2})}},
    {"empty_system", 1, {{kEmpty, {}}, {kEmpty, {}}}},
    {"one_by_zero", 1, {{kOneByZero, {}}, num(1), num(1)}},
    {"empty_pmax", 1, {col(kC), col(kR), col(kBg), {kEmpty, {}}}},
    {"singular", 1, {col({1, 1}), col({2, 1}), num(1)}},
};

void write(const std::string& path, const std::vector<uint8_t>& bytes)
{
    // Opening with "wb" empties an existing file, so a rerun replaces old seeds; files of examples
    // since removed or renamed stay behind.
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::perror(path.c_str());
        std::exit(1);
    }
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    const std::string root = argv[1];
    // The empty suffix comes first because mkdir creates a single level, so the root must exist
    // before its subfolders. The result is ignored since an existing folder is fine on a rerun; a
    // folder that could not be created shows up when write opens its first file.
    for (const char* sub : {"", "/dsytep", "/dgetep", "/gateway"})
        mkdir((root + sub).c_str(), 0755);
    for (const Example& x : kSymmetric) {
        SolverCase c;
        // The layout reads n modulo 65, so an example may have at most 64 elements to come back
        // with the same order.
        c.n = static_cast<Index>(x.r.size());
        // The pmax byte is read as its value % 43 - 2, which covers -2 to 40; pmax_negative and
        // pmax40 are the two ends of that range.
        c.pmax = x.pmax;
        c.r = x.r;
        c.b = x.b;
        // With general false the layout holds t and b alone, so c.c is left empty.
        write(root + "/dsytep/" + x.name, vf::encode_case(c, false));
    }
    for (const Example& x : kGeneral) {
        SolverCase c;
        c.n = static_cast<Index>(x.r.size());
        c.pmax = x.pmax;
        c.r = x.r;
        c.c = x.c;
        c.b = x.b;
        write(root + "/dgetep/" + x.name, vf::encode_case(c, true));
    }
    for (const GatewayCall& g : kGateway)
        write(root + "/gateway/" + g.name, encode_call(g));
    return 0;
}
