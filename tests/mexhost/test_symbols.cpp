// Loading MEX files and reading the symbols a shared library exports, on
// the echo MEX file (built with hidden visibility) and on libmx and libmex.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "mexhost.h"

namespace {

using Names = std::set<std::string>;

// Returns a set, so tests can look names up with count and compare whole export lists without
// regard to order or repeats. An exception from the reader passes through to the caller.
Names exports(const std::string& path)
{
    const std::vector<std::string> v = mexhost::exported_symbols(path);
    return Names(v.begin(), v.end());
}

TEST(Symbols, EchoExportsOnlyWhatItMarks)
{
    const Names names = exports(MEXHOST_ECHO_PATH);
    struct {
        const char* name;
        bool exported;
    } cases[] = {
        {"mexFunction", true},      // default visibility from mex.h
        {"mexhostEchoName", true},  // marked in the file
        {"mexhostEchoHidden", false},
        {"mxCalloc", false},  // used, not defined: an import
        {"mexErrMsgIdAndTxt", false},
    };
    // Comparing presence with the flag lets one loop check both directions: a marked name that is
    // absent fails, and so does a hidden or imported name that is listed.
    for (const auto& c : cases)
        EXPECT_EQ(names.count(c.name) == 1, c.exported) << c.name;
}

TEST(Symbols, AgreeWithNm)
{
    // nm prints "address type name"; uppercase types are global, and newer
    // versions append "@version" to the name.
    const std::string command =
        std::string("nm -D --defined-only '") + MEXHOST_ECHO_PATH + "' 2>/dev/null";
    // The command goes through a shell: the single quotes keep a path with spaces in one argument,
    // and error output is dropped, so a missing nm shows only in the exit status and the empty
    // output.
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        GTEST_SKIP() << "cannot run nm";
    Names from_nm;
    char line[512];
    while (std::fgets(line, sizeof line, pipe)) {
        char type = 0;
        char name[400];
        // The skipped address does not count towards the result, so 2 means that both type and
        // name were read. The width 399 leaves room for the terminating null in name. A line
        // "0000000000001139 T mexFunction" gives 'T' and "mexFunction".
        if (std::sscanf(line, "%*s %c %399s", &type, name) == 2 &&
            type >= 'A' && type <= 'Z') {
            std::string n = name;
            // Without an '@', find returns npos and substr keeps the whole name; "f@@V1" becomes
            // "f".
            from_nm.insert(n.substr(0, n.find('@')));
        }
    }
    // pclose stands first in the condition so that the pipe is closed on every path. A failed
    // command or an empty list skips the test, because an empty set would say nothing about the
    // reader.
    if (pclose(pipe) != 0 || from_nm.empty())
        GTEST_SKIP() << "nm is not available";
    EXPECT_EQ(exports(MEXHOST_ECHO_PATH), from_nm);
}

TEST(Symbols, LibrariesExportTheWholeInterface)
{
    const Names mx = exports(MEXHOST_MX_PATH);
    for (const char* name :
         {"mxGetM", "mxGetN", "mxGetNumberOfElements", "mxIsEmpty",
          "mxGetClassID", "mxIsDouble", "mxIsSingle", "mxIsNumeric",
          "mxIsLogical", "mxIsChar", "mxIsCell", "mxIsStruct", "mxIsSparse",
          "mxIsComplex", "mxGetPr", "mxGetPi", "mxCopyPtrToReal8",
          "mxCopyReal8ToPtr", "mxCreateDoubleScalar", "mxDestroyArray",
          "mxCalloc", "mxFree"})
        EXPECT_EQ(mx.count(name), 1u) << name << " missing from libmx";
    EXPECT_EQ(mx.count("mexErrMsgIdAndTxt"), 0u);

    // Functions with size arguments under MATLAB's versioned names alone:
    // _730 with 64-bit array dimensions, _700 with 32-bit ones.
    const std::string version = MEXHOST_LARGE_ARRAY_DIMS ? "_730" : "_700";
    const std::string other = MEXHOST_LARGE_ARRAY_DIMS ? "_700" : "_730";
    // The loop variable is a std::string so that + joins the suffix. With large array dimensions,
    // mxCreateDoubleMatrix_730 must be present, while mxCreateDoubleMatrix and
    // mxCreateDoubleMatrix_700 must be absent.
    for (const std::string name : {"mxCreateDoubleMatrix", "mxGetNumberOfDimensions"}) {
        EXPECT_EQ(mx.count(name + version), 1u) << name + version << " missing from libmx";
        EXPECT_EQ(mx.count(name), 0u) << "libmx exports the plain name " << name;
        EXPECT_EQ(mx.count(name + other), 0u) << "libmx exports " << name + other;
    }
    const Names mex = exports(MEXHOST_MEX_PATH);
    EXPECT_EQ(mex.count("mexErrMsgIdAndTxt"), 1u);
    EXPECT_EQ(mex.count("mexWarnMsgIdAndTxt"), 1u);
    EXPECT_EQ(mex.count("mxCalloc"), 0u);
}

TEST(Symbols, PeExportTable)
{
#if defined(MEXHOST_PE_PATH)
    // The parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(exports(MEXHOST_PE_PATH), (Names{"pe_first", "pe_second"}));
#else
    GTEST_SKIP() << "no MinGW compiler to build a Windows DLL with";
#endif
}

TEST(Symbols, LoadedFileGivesItsEntryAndSymbols)
{
    const mexhost::MexFile file(MEXHOST_ECHO_PATH);
    ASSERT_NE(file.entry(), nullptr);
    void* name = file.symbol("mexhostEchoName");
    ASSERT_NE(name, nullptr);
    const char* (*get)(void) = nullptr;
    // Copies the pointer's bits because C++ does not guarantee a cast from an object pointer to a
    // function pointer. The null check before it must stay fatal, since get is called next.
    std::memcpy(&get, &name, sizeof get);
    EXPECT_STREQ(get(), "echo_mex");
    EXPECT_EQ(file.symbol("mexhostEchoHidden"), nullptr);
    EXPECT_EQ(file.exported_symbols(), mexhost::exported_symbols(MEXHOST_ECHO_PATH));
}

// A file in the test's temporary folder holding the given bytes.
std::string write_file(const std::string& name, const std::vector<char>& bytes)
{
    const std::string path = ::testing::TempDir() + name;
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before its path is returned.
    std::ofstream(path, std::ios::binary).write(bytes.data(),
                                                static_cast<std::streamsize>(bytes.size()));
    return path;
}

std::vector<char> head_of(const std::string& path, std::size_t n)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                            std::istreambuf_iterator<char>());
    // Taking the minimum means resize can only shorten: a file smaller than n comes back whole,
    // without zero padding, and one that cannot be opened gives an empty vector.
    bytes.resize(std::min(n, bytes.size()));
    return bytes;
}

TEST(Symbols, UnreadableFilesAreRefusedNotMisread)
{
    const std::vector<char> text = {'h', 'e', 'l', 'l', 'o', '\n'};
    // The files are written while this array is initialised, so each needs its own name or a later
    // case would overwrite an earlier one.
    struct {
        const char* name;
        std::string path;
    } cases[] = {
        {"no such file", ::testing::TempDir() + "mexhost-no-such-file"},
        {"neither ELF nor PE", write_file("mexhost-text", text)},
        {"ELF header only", write_file("mexhost-elf-head",
                                       head_of(MEXHOST_ECHO_PATH, 64))},
        {"ELF cut in the middle",
         write_file("mexhost-elf-half", head_of(MEXHOST_ECHO_PATH, 6000))},
        {"MZ signature only", write_file("mexhost-mz", {'M', 'Z', 0, 0})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(mexhost::exported_symbols(c.path), std::runtime_error);
    }
}

TEST(Symbols, LoadingFailures)
{
    EXPECT_THROW(mexhost::MexFile(::testing::TempDir() + "mexhost-absent.mexa64"),
                 std::runtime_error);
    // A try block instead of EXPECT_THROW, because the message is checked too: the refusal must be
    // about the missing entry point, not some other loading error.
    try {
        mexhost::MexFile file(MEXHOST_MX_PATH);
        ADD_FAILURE() << "libmx loaded as a MEX file";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("no mexFunction"), std::string::npos)
            << e.what();
    }
}

}  // namespace
