// libmex: the error and warning entries of the MEX interface. The state they
// change lives in libmx, which raises the error.
#include <cstdarg>

#include "runtime.h"

extern "C" void mexErrMsgIdAndTxt(const char* identifier, const char* format,
                                  ...)
{
    // The message is formatted into the host's own storage and the argument
    // list closed before the jump, so that nothing here is left open.
    std::va_list ap;
    va_start(ap, format);
    mexhost::detail::set_error(identifier, format, ap);
    va_end(ap);
    mexhost::detail::unwind();
}

extern "C" void mexWarnMsgIdAndTxt(const char* identifier, const char* format,
                                   ...)
{
    // A warning set to be an error unwinds only after the argument list is
    // closed.
    std::va_list ap;
    va_start(ap, format);
    const bool raise = mexhost::detail::warn(identifier, format, ap);
    va_end(ap);
    if (raise)
        mexhost::detail::unwind();
}
