#include "globalvars.h"
#include "solution.h"

// %.17g prints every double so that strtod reads back the same bits. The
// policy index is a whole number stored as a double; it is written as an int.
bool writeSolutionCsv(std::FILE* out, const double* K, const double* Z, const double* V,
                      const double* G) {
    std::fputs("k_index,k,z_index,z,value,policy_index,k_next,consumption\n", out);
    for (int i = 0; i < nk; ++i) {
        for (int j = 0; j < nz; ++j) {
            const int s = i * nz + j;
            const int g = static_cast<int>(G[s]);
            const double kNext = K[g];
            const double c = resources(K[i], Z[j]) - kNext;
            std::fprintf(out, "%d,%.17g,%d,%.17g,%.17g,%d,%.17g,%.17g\n", i, K[i], j, Z[j], V[s], g,
                         kNext, c);
        }
    }
    return std::ferror(out) == 0;
}
