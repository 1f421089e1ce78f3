// Turning fuzzer bytes into solver cases, and back.
//
// A case is read from the bytes in a fixed order; bytes past the end read as
// zero, so every byte string is a case. The encoder writes the same layout,
// so that the worked examples can be checked in as seeds.
//
// Solver case:
//   byte n % 65, byte (pmax % 43) - 2, then one vector per defining vector
//   and the right-hand side (t, b; or r, c, b), each as
//     byte mode, byte scale, byte nedits, <mode payload>, nedits x 3 bytes.
//   mode % 5: 0 raw (8 bytes per element, the bits of a double),
//             1 small integers (one signed byte per element),
//             2 uniform in [-1, 1] from a 4-byte seed,
//             3 a period of 1 to 4 small integers, repeated,
//             4 powers rho^(i-1) of rho = (signed byte) / 64.
//   scale % 4 == 3 multiplies the vector by 2^(32 (scale / 4) - 1024).
//   edit (op, position, argument), position % n:
//     op % 7: 0 zero run of length argument % 8 + 1; 1 special value
//             (special_value(argument)); 2 copy of element argument % n;
//             3 negation; 4 copy of the previous element; 5 relative
//             perturbation by 2^-(argument % 60 + 1); 6 the value
//             +-2^-(argument % 64) (a small but nonzero entry).
#ifndef VELKARD_FUZZCASE_H
#define VELKARD_FUZZCASE_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "velkard.h"

namespace vf {

using Vec = std::vector<double>;

// Sequential reader of fuzzer bytes; reads past the end give zero.
class Bytes {
public:
    Bytes(const uint8_t* data, std::size_t size) : p_(data), end_(data + size) {}
    uint8_t byte() { return p_ < end_ ? *p_++ : 0; }
    uint32_t u32();
    uint64_t u64();
    double real();  // the bits of a double, little-endian
    bool empty() const { return p_ >= end_; }

private:
    const uint8_t* p_;
    const uint8_t* end_;
};

// Finite, signed zeros, infinities, NaN, the largest and smallest numbers.
double special_value(uint8_t k);

// One vector of n elements in the layout described above.
Vec read_vector(Bytes& in, std::size_t n);

struct SolverCase {
    Index n = 0;
    Index pmax = 1;
    Vec r, c, b;  // symmetric: r is t and c is unused
};

SolverCase read_case(Bytes& in, bool general);

// Encoder for seeds: the same layout with every vector in raw mode.
class Encoder {
public:
    void byte(uint8_t v) { out_.push_back(v); }
    void real(double v);
    void raw_vector(const Vec& v);
    const std::vector<uint8_t>& bytes() const { return out_; }

private:
    std::vector<uint8_t> out_;
};

std::vector<uint8_t> encode_case(const SolverCase& c, bool general);

} // namespace vf

#endif
