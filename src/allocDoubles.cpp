/*
 * Allocates n uninitialised doubles, or ends the program with a message that says what they were
 * for.
 */
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "host.h"

double* allocDoubles(long n, const char* what)
{
    auto* p = static_cast<double*>(std::malloc(static_cast<std::size_t>(n) * sizeof(double)));
    // malloc may return null for zero bytes, which is no failure.
    if (p == nullptr && n > 0) {
        std::fprintf(stderr, "%s: out of memory allocating %s (%ld doubles)\n", program_invocation_short_name, what, n);
        std::exit(EXIT_FAILURE);
    }
    return p;
}
