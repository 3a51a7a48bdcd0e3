#include <cmath>
#include <vector>

#include "host.h"
#include "settings.h"

// Rouwenhorst's method: nz evenly spaced points of log productivity,
// sqrt(nz - 1) unconditional standard deviations either side of the mean, and
// the matrix built up from the one-state chain [1]: the n-state matrix is
// p [A 0; 0 0] + (1 - p) [0 A; 0 0] + (1 - q) [0 0; A 0] + q [0 0; 0 A] for
// the (n - 1)-state A, its interior rows then halved, with p = q = (1 + rho)/2.
// The device kernel (kernels/rouwenhorst.cuh) forms every entry of P by the
// same roundings in the same order, so the twins' P agree to the last bit.
void rouwenhorst(const Settings& settings, double* Z, double* P)
{
    const double mu = settings.mu, rho = settings.rho, sigma = settings.sigma;
    const int nz = settings.nz;
    const double m = mu / (1.0 - rho);
    const double sd = sigma / std::sqrt(1.0 - rho * rho);
    const double d = sd * std::sqrt(static_cast<double>(nz - 1));
    const double lo = m - d;
    const double hi = m + d;
    const double step = (hi - lo) / static_cast<double>(nz - 1);
    for (int i = 0; i < nz; ++i)
        Z[i] = std::exp(static_cast<double>(i) * step + lo);

    const double p = (1.0 + rho) * 0.5;
    const double q = p;
    // Two matrices of stride nz take turns; the last stage writes P.
    std::vector<double> other(static_cast<std::size_t>(nz) * nz);
    double* from = (nz - 1) % 2 == 0 ? P : other.data();
    double* to = from == P ? other.data() : P;
    from[0] = 1.0;
    for (int n = 2; n <= nz; ++n) {
        // Entries outside the (n - 1)-state matrix count as 0.
        const auto at = [&](int i, int j) {
            return i >= 0 && i < n - 1 && j >= 0 && j < n - 1 ? from[i * nz + j] : 0.0;
        };
        for (int i = 0; i < n; ++i) {
            for (int j = 0; j < n; ++j) {
                const double upper = p * at(i, j) + (1.0 - p) * at(i, j - 1);
                const double lower = (1.0 - q) * at(i - 1, j) + q * at(i - 1, j - 1);
                const double sum = upper + lower;
                to[i * nz + j] = i > 0 && i < n - 1 ? sum * 0.5 : sum;
            }
        }
        std::swap(from, to);
    }
}
