// mexhost-run: loads a MEX file, calls it with double vectors given on the
// command line and prints its warnings, then the outputs or the error.
//
//   mexhost-run [--nlhs N] [--symbols] FILE [ARG ...]
//
// Each ARG is a comma-separated list of numbers, a column vector; "row:"
// before the list makes it a row vector, and "[]" is a 0-by-0 array.
// Exit status: 0 success, 1 the MEX file raised an error, 2 bad usage or a
// file that cannot be loaded, 3 success with leaked storage.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

#include "mexhost.h"

namespace {

int usage()
{
    std::fprintf(stderr,
                 "usage: mexhost-run [--nlhs N] [--symbols] FILE [ARG ...]\n"
                 "  ARG: 1,2,3 (column), row:1,2,3 (row) or [] (0-by-0)\n");
    return 2;
}

mexhost::Array parse(const std::string& arg)
{
    if (arg == "[]")
        return mexhost::matrix(0, 0, {});
    const bool is_row = arg.rfind("row:", 0) == 0;
    const std::string list = is_row ? arg.substr(4) : arg;
    std::vector<double> values;
    std::size_t start = 0;
    while (start <= list.size()) {
        const std::size_t comma = std::min(list.find(',', start), list.size());
        const std::string item = list.substr(start, comma - start);
        char* end = nullptr;
        const double v = std::strtod(item.c_str(), &end);
        if (item.empty() || *end != '\0')
            throw std::invalid_argument("not a number: '" + item + "'");
        values.push_back(v);
        start = comma + 1;
    }
    return is_row ? mexhost::row(values) : mexhost::column(values);
}

void print(std::size_t k, const mxArray* a)
{
    const std::vector<mwSize> dims = mexhost::dimensions(a);
    std::printf("out%zu = ", k + 1);
    for (std::size_t d = 0; d < dims.size(); ++d)
        std::printf("%s%zu", d ? "x" : "", static_cast<std::size_t>(dims[d]));
    std::printf(" %s%s", mexhost::class_name(mxGetClassID(a)),
                mxIsComplex(a) ? " complex" : "");
    if (mxIsDouble(a)) {
        const std::vector<double> re = mexhost::real_values(a);
        const std::vector<double> im = mexhost::imag_values(a);
        for (std::size_t i = 0; i < re.size(); ++i) {
            std::printf(" %.17g", re[i]);
            if (!im.empty())
                std::printf("%+.17gi", im[i]);
        }
    }
    std::printf("\n");
}

}  // namespace

int main(int argc, char** argv)
{
    int nlhs = 1;
    bool symbols = false;
    int i = 1;
    for (; i < argc && std::strncmp(argv[i], "--", 2) == 0; ++i) {
        if (std::strcmp(argv[i], "--nlhs") == 0 && i + 1 < argc)
            nlhs = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--symbols") == 0)
            symbols = true;
        else
            return usage();
    }
    if (i >= argc || nlhs < 0)
        return usage();
    const std::string path = argv[i++];

    try {
        if (symbols)
            for (const std::string& s : mexhost::exported_symbols(path))
                std::printf("symbol %s\n", s.c_str());
        std::vector<mexhost::Array> args;
        std::vector<const mxArray*> inputs;
        for (; i < argc; ++i) {
            args.push_back(parse(argv[i]));
            inputs.push_back(args.back().get());
        }
        const mexhost::MexFile mex(path);
        const mexhost::CallResult r = mex.call(nlhs, inputs);
        for (const mexhost::Warning& w : r.warnings)
            std::printf("warning %s: %s\n", w.identifier.c_str(),
                        w.message.c_str());
        if (!r.ok()) {
            std::printf("error %s: %s\n", r.error->identifier.c_str(),
                        r.error->message.c_str());
            return 1;
        }
        for (std::size_t k = 0; k < r.outputs.size(); ++k)
            if (r.outputs[k])
                print(k, r.outputs[k].get());
        if (r.leaked()) {
            std::fprintf(stderr, "leak: %zu mxCalloc block(s), %zu array(s)\n",
                         r.leaked_blocks.size(), r.leaked_arrays);
            return 3;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "mexhost-run: %s\n", e.what());
        return 2;
    }
    return 0;
}
