// libmex: the error entry of the MEX interface. The state it ends with lives
// in libmx, which raises the error.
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
