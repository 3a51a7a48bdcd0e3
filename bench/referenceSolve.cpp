/*
 * Runs value function iteration on one thread, leaving values and policy in the caller's arrays.
 * Grids, initial guess and each state's resources are formed once. The step closure then reads one
 * value array, writes the other and swaps them, while iterate drives it and receives the change.
 * Evaluation steps read the choices a maximising step left in G.
 */
#include "referenceSolve.h"

#include <cmath>
#include <utility>
#include <vector>

#include "globalvars.h"
#include "host.h"
#include "iterationRules.h"
#include "resources.h"
#include "utility.h"

namespace {

// u(c), with the reciprocal for eta 2 as fast solvers of this model take it,
// and log c at eta 1.
double utility(double eta, double c)
{
    if (isLogUtility(eta))
        return std::log(c);
    if (eta == 2.0)
        return -1.0 / c;
    return std::pow(c, 1.0 - eta) / (1.0 - eta);
}

}  // namespace

SolveResult referenceSolve(double* V, double* G) { return referenceSolve(buildSettings, V, G); }

SolveResult referenceSolve(const Settings& settings, double* V, double* G)
{
    const int nk = settings.nk, nz = settings.nz;
    const double eta = settings.eta, beta = settings.beta;
    const int n = nk * nz;
    std::vector<double> K(nk), Z(nz), P(static_cast<std::size_t>(nz) * nz), W(n), E(n), spare(n);
    productivityProcess(settings, Z.data(), P.data());
    kGrid(settings, Z.data(), K.data());
    vfInit(settings, Z.data(), spare.data());
    for (int i = 0; i < nk; ++i)
        for (int j = 0; j < nz; ++j)
            W[i * nz + j] = resources(settings, K[i], Z[j]);

    double* V0 = spare.data();
    double* V1 = V;
    const auto step = [&](bool evaluatePolicy) {
        for (int k = 0; k < nk; ++k)
            for (int j = 0; j < nz; ++j) {
                double e = 0.0;
                for (int t = 0; t < nz; ++t)
                    e += P[j * nz + t] * V0[k * nz + t];
                E[k * nz + j] = e;
            }
        for (int j = 0; j < nz; ++j) {
            // Carried from one capital point to the next, so i must rise within a fixed j; each
            // productivity level restarts at 0.
            int choice = 0;
            for (int i = 0; i < nk; ++i) {
                const int s = i * nz + j;
                const double w = W[s];
                if (evaluatePolicy) {
                    const int g = static_cast<int>(G[s]);
                    V1[s] = utility(eta, w - K[g]) + beta * E[g * nz + j];
                    continue;
                }
                double best = utility(eta, w - K[choice]) + beta * E[choice * nz + j];
                // Stepping only to affordable capital keeps consumption positive. A tie ends the
                // walk, so the lower index stays: objectives 1.0, 1.3, 1.3 from index 0 give
                // choice 1.
                while (choice + 1 < nk && K[choice + 1] < w) {
                    const double next = utility(eta, w - K[choice + 1]) + beta * E[(choice + 1) * nz + j];
                    if (next <= best)
                        break;
                    best = next;
                    ++choice;
                }
                V1[s] = best;
                G[s] = choice;
            }
        }
        // The change keeps its sign, and the first of equal sizes stays: 0.2, -0.5, 0.5 give -0.5.
        double change = 0.0;
        for (int s = 0; s < n; ++s) {
            const double d = V1[s] - V0[s];
            if (!(std::fabs(d) <= std::fabs(change)))
                change = d;
        }
        std::swap(V0, V1);
        return change;
    };
    const SolveResult result = iterate(step, settings.howard, settings.tol, settings.maxsteps, nullptr);
    // After an odd number of steps the latest values are already in V; after an even number they
    // sit in spare.
    if (V0 != V)
        for (int s = 0; s < n; ++s)
            V[s] = V0[s];
    return result;
}
