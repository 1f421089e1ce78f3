// symbols.cpp: the names a shared library exports, read from the file:
// the defined global symbols of an ELF file's dynamic symbol table, or the
// named exports of a PE file's export directory. Both readers are plain file
// parsers, so either format can be read on any system.
#include <cstdint>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "mexhost.h"

namespace mexhost {
namespace {

// Reads the whole library into one in-memory image, picks a reader by the leading magic bytes, and
// returns the exported names in table order. Both readers pull integers and text through the
// bounds-checked image, so an offset beyond the data ends in an exception carrying the path
// instead of a stray read. The image also holds the current byte order, which has to be set before
// any multi-byte field is read. The ELF reader takes it from the file itself, while the PE reader
// relies on its caller having chosen little-endian.
[[noreturn]] void malformed(const std::string& path, const char* what)
{
    throw std::runtime_error(path + ": " + what);
}

// Bounds-checked reads of little- or big-endian integers from a file image.
class Image {
public:
    Image(const std::string& path, std::vector<unsigned char> bytes)
        : path_(path), bytes_(std::move(bytes)) {}

    std::size_t size() const { return bytes_.size(); }
    void set_big_endian(bool big) { big_ = big; }

    std::uint64_t u(std::uint64_t offset, unsigned width) const
    {
        check(offset, width);
        std::uint64_t v = 0;
        for (unsigned k = 0; k < width; ++k) {
            // Bytes are taken most significant first, so a little-endian field is walked from its
            // last byte: 50 45 00 00 with width 4 gives 0x00004550.
            const unsigned byte = big_ ? k : width - 1 - k;
            v = (v << 8) | bytes_[static_cast<std::size_t>(offset) + byte];
        }
        return v;
    }

    // The NUL-terminated text at offset, which must end within limit.
    std::string text(std::uint64_t offset, std::uint64_t limit) const
    {
        // The limit may come from the file, so it is clamped to the image before it bounds the
        // loop. An offset at or past the limit skips the loop and is reported as unterminated.
        if (limit > bytes_.size())
            limit = bytes_.size();
        std::string s;
        for (std::uint64_t k = offset; k < limit; ++k) {
            const char c = static_cast<char>(bytes_[static_cast<std::size_t>(k)]);
            if (c == '\0')
                return s;
            s.push_back(c);
        }
        malformed(path_, "unterminated symbol name");
    }

    void check(std::uint64_t offset, std::uint64_t length) const
    {
        // Comparing against the remaining length avoids adding two values from the file, a sum
        // that could wrap. With 100 bytes, offset 96 accepts length 4 and rejects 5.
        if (offset > bytes_.size() || length > bytes_.size() - offset)
            malformed(path_, "truncated or malformed file");
    }

    const std::string& path() const { return path_; }

private:
    std::string path_;
    std::vector<unsigned char> bytes_;
    bool big_ = false;
};

std::vector<std::string> elf_exports(Image& f)
{
    const bool wide = f.u(4, 1) == 2;
    if (!wide && f.u(4, 1) != 1)
        malformed(f.path(), "unknown ELF class");
    if (f.u(5, 1) != 1 && f.u(5, 1) != 2)
        malformed(f.path(), "unknown ELF byte order");
    // The class and byte-order fields above are single bytes, so they read the same in either
    // order; every wider field below depends on this call.
    f.set_big_endian(f.u(5, 1) == 2);

    // Header fields and section header offsets for ELF32 and ELF64.
    const std::uint64_t shoff = wide ? f.u(0x28, 8) : f.u(0x20, 4);
    const std::uint64_t shentsize = f.u(wide ? 0x3A : 0x2E, 2);
    std::uint64_t shnum = f.u(wide ? 0x3C : 0x30, 2);
    const unsigned addr = wide ? 8 : 4;
    const std::uint64_t sh_type = 4;
    const std::uint64_t sh_offset = wide ? 24 : 16;
    const std::uint64_t sh_size = wide ? 32 : 20;
    const std::uint64_t sh_link = wide ? 40 : 24;
    const std::uint64_t sh_entsize = wide ? 56 : 36;
    if (shoff == 0)
        malformed(f.path(), "no section headers");
    // Entries may be larger than the standard header, since the table is walked by shentsize, but
    // a smaller one would let field reads run into the next entry.
    if (shentsize < (wide ? 64u : 40u))
        malformed(f.path(), "bad section header size");
    // With very many sections the count moves to the size of section 0.
    if (shnum == 0)
        shnum = f.u(shoff + sh_size, addr);
    f.check(shoff, shnum * shentsize);

    constexpr std::uint64_t kDynsym = 11;
    for (std::uint64_t s = 0; s < shnum; ++s) {
        const std::uint64_t sh = shoff + s * shentsize;
        if (f.u(sh + sh_type, 4) != kDynsym)
            continue;
        const std::uint64_t offset = f.u(sh + sh_offset, addr);
        const std::uint64_t size = f.u(sh + sh_size, addr);
        const std::uint64_t entsize = f.u(sh + sh_entsize, addr);
        const std::uint64_t link = f.u(sh + sh_link, 4);
        // The minimum entry size also rules out a zero divisor in the entry count below, and the
        // link bound keeps the string table's header inside the section table.
        if (entsize < (wide ? 24u : 16u) || link >= shnum)
            malformed(f.path(), "bad dynamic symbol table");
        f.check(offset, size);
        const std::uint64_t strsh = shoff + link * shentsize;
        const std::uint64_t stroff = f.u(strsh + sh_offset, addr);
        const std::uint64_t strsize = f.u(strsh + sh_size, addr);
        f.check(stroff, strsize);

        std::vector<std::string> names;
        // Entry 0 is the reserved null symbol.
        for (std::uint64_t e = 1; e < size / entsize; ++e) {
            const std::uint64_t sym = offset + e * entsize;
            const std::uint64_t name = f.u(sym, 4);
            const unsigned info = static_cast<unsigned>(f.u(sym + (wide ? 4 : 12), 1));
            const unsigned other = static_cast<unsigned>(f.u(sym + (wide ? 5 : 13), 1));
            const std::uint64_t shndx = f.u(sym + (wide ? 6 : 14), 2);
            // The binding is the high four bits of info, so 0x12 has binding 1. Global (1), weak
            // (2) and GNU unique (10) symbols are accepted.
            const unsigned binding = info >> 4;
            // Default (0) and protected (3) symbols can be seen from outside the library; internal
            // (1) and hidden (2) ones cannot.
            const unsigned visibility = other & 3;
            const bool global = binding == 1 || binding == 2 || binding == 10;
            const bool visible = visibility == 0 || visibility == 3;
            // Section index 0 marks a symbol the library imports rather than defines. A name
            // offset outside the string table drops the entry without an error.
            if (shndx == 0 || !global || !visible || name >= strsize)
                continue;
            names.push_back(f.text(stroff + name, stroff + strsize));
        }
        // The first dynamic symbol section found settles the result, even when no symbol in it
        // qualifies.
        return names;
    }
    malformed(f.path(), "no dynamic symbol table");
}

std::vector<std::string> pe_exports(Image& f)
{
    const std::uint64_t pe = f.u(0x3C, 4);
    if (f.u(pe, 4) != 0x00004550)  // "PE\0\0"
        malformed(f.path(), "no PE signature");
    const std::uint64_t coff = pe + 4;
    const std::uint64_t nsections = f.u(coff + 2, 2);
    const std::uint64_t optsize = f.u(coff + 16, 2);
    const std::uint64_t opt = coff + 20;
    const std::uint64_t magic = f.u(opt, 2);
    if (magic != 0x10b && magic != 0x20b)
        malformed(f.path(), "unknown PE optional header");
    const bool plus = magic == 0x20b;
    const std::uint64_t ndirs = f.u(opt + (plus ? 108 : 92), 4);
    // The export directory is the first data directory, so a count of zero, or a zero address in
    // that entry, means no exports rather than an error.
    if (ndirs == 0)
        return {};
    const std::uint64_t export_rva = f.u(opt + (plus ? 112 : 96), 4);
    if (export_rva == 0)
        return {};

    // The section table follows the optional header, whose length comes from the file because it
    // varies.
    const std::uint64_t sections = opt + optsize;
    // Translates an address relative to the loaded image into a file offset through the section
    // containing it. With va 0x1000 and raw 0x400, rva 0x1010 becomes 0x410.
    auto file_offset = [&](std::uint64_t rva) {
        for (std::uint64_t s = 0; s < nsections; ++s) {
            const std::uint64_t sh = sections + 40 * s;
            const std::uint64_t vsize = f.u(sh + 8, 4);
            const std::uint64_t va = f.u(sh + 12, 4);
            const std::uint64_t rawsize = f.u(sh + 16, 4);
            const std::uint64_t raw = f.u(sh + 20, 4);
            const std::uint64_t extent = vsize > rawsize ? vsize : rawsize;
            if (rva >= va && rva < va + extent)
                return rva - va + raw;
        }
        malformed(f.path(), "export table outside every section");
    };

    const std::uint64_t dir = file_offset(export_rva);
    const std::uint64_t nnames = f.u(dir + 24, 4);
    const std::uint64_t names_at = file_offset(f.u(dir + 32, 4));
    // Checking the whole pointer table first rejects an oversized name count before any name is
    // collected. The count has 32 bits, so the product cannot overflow 64.
    f.check(names_at, 4 * nnames);
    std::vector<std::string> names;
    for (std::uint64_t k = 0; k < nnames; ++k)
        names.push_back(f.text(file_offset(f.u(names_at + 4 * k, 4)), f.size()));
    return names;
}

}  // namespace

std::vector<std::string> exported_symbols(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error(path + ": cannot open");
    Image f(path, std::vector<unsigned char>(std::istreambuf_iterator<char>(in),
                                             std::istreambuf_iterator<char>()));
    // Magic numbers read in file order.
    f.set_big_endian(true);
    // The size tests make a file too short for a magic number fall through to the final error
    // instead of being reported as truncated.
    if (f.size() >= 4 && f.u(0, 4) == 0x7F454C46)  // "\x7f" "ELF"
        return elf_exports(f);
    if (f.size() >= 2 && f.u(0, 2) == 0x4D5A) {  // "MZ"
        f.set_big_endian(false);
        return pe_exports(f);
    }
    throw std::runtime_error(path + ": neither an ELF nor a PE file");
}

}  // namespace mexhost
