// The Bellman step's lock-step lanes against the scalar device forms: every
// lane must give bit for bit what the state's own scalar step gives, on
// brackets of every size, ties, NaN and -infinity, blocks whose thread count
// is no multiple of the lanes, both maximisers, evaluation steps, and any
// number of workers.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "../common/maximiser_cases.h"
#include "binary_max.cuh"
#include "binary_max_lanes.cuh"
#include "binary_val.cuh"
#include "deviceTest.h"
#include "devicelayer.h"
#include "vfStep.cuh"

namespace {

using devicetest::DeviceArray;

// Equal as bit patterns (so NaN equals NaN and -0 differs from 0).
std::uint64_t bits(double x) { return std::bit_cast<std::uint64_t>(x); }

// binary_max_lanes, compiled once for every test here: its bisection is
// compiled for each number of productivity states, a large body to repeat.
[[gnu::noinline]] void bisectLanes(gpu::LaneMask bisect, gpu::LaneIndex imax, gpu::LaneDouble w, gpu::LaneIndex j,
                                   int nz, double beta, double eta, const double* K, const double* P, const double* V0,
                                   gpu::LaneDouble& vbest, gpu::LaneIndex& best)
{
    gpu::binary_max_lanes(bisect, imax, w, j, nz, beta, eta, K, P, V0, vbest, best);
}

// One lane group of binary_max_lanes with its own bracket end and resources
// per lane, each lane against the scalar binary_max on the same inputs.
struct LaneGroup {
    const std::vector<double>& K;
    const std::vector<double>& P;
    const std::vector<double>& V0;
    int nz;
    double beta, eta;

    void expectScalarResults(const int (&imax)[gpu::laneWidth], const double (&w)[gpu::laneWidth],
                             const int (&j)[gpu::laneWidth], const std::string& what) const
    {
        gpu::LaneIndex laneImax{}, laneJ{};
        gpu::LaneDouble laneW{};
        for (int l = 0; l < gpu::laneWidth; ++l) {
            gpu::setLane(laneImax, l, imax[l]);
            gpu::setLane(laneJ, l, j[l]);
            gpu::setLane(laneW, l, w[l]);
        }
        const gpu::LaneMask bisect = laneImax >= 3;
        gpu::LaneDouble vbest{};
        gpu::LaneIndex best{};
        bisectLanes(bisect, laneImax, laneW, laneJ, nz, beta, eta, K.data(), P.data(), V0.data(), vbest, best);
        for (int l = 0; l < gpu::laneWidth; ++l) {
            if (imax[l] < 3)
                continue;
            double v = NAN, g = NAN;
            gpu::binary_max(imax[l], w[l], j[l], nz, beta, eta, K.data(), P.data(), V0.data(), &v, &g);
            ASSERT_EQ(bits(gpu::laneOf(vbest, l)), bits(v)) << what << ", lane " << l << ", imax " << imax[l];
            ASSERT_EQ(static_cast<double>(gpu::laneOf(best, l)), g) << what << ", lane " << l << ", imax " << imax[l];
        }
    }
};

// Candidate values made to be chosen numbers, as in the scalar tests: one
// productivity state, P = {1}, every grid point 0, eta 2 and beta 1 give
// V0[m] - 1/w exactly for the small integers and powers of two used here.
TEST(DeviceLanes, BisectionChoosesWhatTheScalarFormChoosesOnTheCaseTable)
{
    const std::vector<double> P = {1.0};
    for (const MaximiserCase& c : maximiserCases()) {
        if (c.F.size() < 4)
            continue;  // the kernel runs brackets of up to three candidates state by state
        std::vector<double> V0(c.F.size()), K(c.F.size(), 0.0);
        for (std::size_t m = 0; m < c.F.size(); ++m)
            V0[m] = c.F[m] + 1.0;
        const int imax = static_cast<int>(c.F.size()) - 1;
        gpu::LaneIndex laneImax{}, laneJ{};
        gpu::LaneDouble w{};
        for (int l = 0; l < gpu::laneWidth; ++l) {
            gpu::setLane(laneImax, l, imax);
            gpu::setLane(w, l, 1.0);
        }
        gpu::LaneDouble vbest{};
        gpu::LaneIndex best{};
        bisectLanes(laneImax >= 3, laneImax, w, laneJ, 1, 1.0, 2.0, K.data(), P.data(), V0.data(), vbest, best);
        for (int l = 0; l < gpu::laneWidth; ++l) {
            EXPECT_EQ(gpu::laneOf(best, l), c.binary) << ::testing::PrintToString(c.F);
            EXPECT_EQ(gpu::laneOf(vbest, l), c.F[c.binary]) << ::testing::PrintToString(c.F);
        }
    }
}

// Lanes with brackets of different sizes in one group, so that some finish
// while others still bisect, on values with ties, NaN and -infinity that need
// not be single-peaked.
TEST(DeviceLanes, BisectionMatchesTheScalarFormOnBracketsOfEverySizeWithTiesAndNonFiniteValues)
{
    std::mt19937 random(11);
    std::uniform_int_distribution<int> level(0, 6);  // few levels: many ties
    std::uniform_int_distribution<int> oddity(0, 19);
    const int n = 48;
    const std::vector<double> K(n, 0.0), P = {1.0};
    const double ws[] = {1.0, 2.0, 0.5, 4.0, 8.0};
    for (int round = 0; round < 200; ++round) {
        std::vector<double> V0(n);
        for (double& v : V0) {
            const int o = oddity(random);
            v = o == 0 ? NAN : o == 1 ? -INFINITY : level(random);
        }
        const LaneGroup group{K, P, V0, 1, 1.0, 2.0};
        for (int first = 0; first + gpu::laneWidth <= n; first += 3) {
            int imax[gpu::laneWidth], j[gpu::laneWidth] = {};
            double w[gpu::laneWidth];
            for (int l = 0; l < gpu::laneWidth; ++l) {
                imax[l] = (first + 7 * l * (round % 5 + 1)) % n;  // 0 .. 47, below 3 masked
                w[l] = ws[(round + l) % 5];
            }
            group.expectScalarResults(imax, w, j, "round " + std::to_string(round));
            if (HasFatalFailure())
                return;
        }
    }
}

// Every number of productivity states: the bisection is compiled for each
// count up to unrolledProductivityStates and takes the general loop above
// it, each once for eta = 2 and once for any other eta. Random transition
// rows and values, lanes with their own productivity index, bracket end and
// resources.
TEST(DeviceLanes, BisectionMatchesTheScalarFormForEveryNumberOfProductivityStatesAndUtility)
{
    std::mt19937 random(29);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    const int n = 64;
    std::vector<double> K(n);
    for (int m = 0; m < n; ++m)
        K[m] = 0.25 * m;
    for (const double eta : {2.0, 1.5})
        for (const int nz : {1, 2, 3, 4, 5, 7, 8, gpu::unrolledProductivityStates + 1, 13}) {
            std::vector<double> P(nz * nz), V0(n * nz);
            for (double& p : P)
                p = u(random);
            for (double& v : V0)
                v = -4.0 * u(random);
            const LaneGroup group{K, P, V0, nz, 0.95, eta};
            for (int round = 0; round < 20; ++round) {
                int imax[gpu::laneWidth], j[gpu::laneWidth];
                double w[gpu::laneWidth];
                for (int l = 0; l < gpu::laneWidth; ++l) {
                    imax[l] = 3 + static_cast<int>(u(random) * (n - 3));
                    j[l] = static_cast<int>(u(random) * nz);
                    w[l] = K[imax[l]] + 0.5 + u(random);
                }
                group.expectScalarResults(
                    imax, w, j,
                    "eta " + std::to_string(eta) + ", nz " + std::to_string(nz) + ", round " + std::to_string(round));
                if (HasFatalFailure())
                    return;
            }
        }
}

// The lanes' bracketing against binary_val, each lane its own value: below,
// on and between the grid points, the ends, beyond them, NaN and infinities,
// on grids of one, two and many points.
TEST(DeviceLanes, BracketingGivesWhatBinaryValGivesInEveryLane)
{
    const double inf = INFINITY;
    const std::vector<double> xs = {-1.0, 0.0, 5.0,  10.0, 20.0, 25.0, 30.0, 35.0, 40.0, 41.0,
                                    NAN,  inf, -inf, 39.5, 0.5,  10.0, 12.5, 17.5, 22.5};
    const std::vector<std::vector<double>> grids = {
        {0, 10, 20, 30, 40}, {1, 2}, {7}, {0, 2.5, 5, 7.5, 10, 12.5, 15, 17.5, 20, 22.5, 25, 27.5, 30}};
    for (const std::vector<double>& grid : grids) {
        const int n = static_cast<int>(grid.size());
        for (std::size_t first = 0; first < xs.size(); ++first) {
            gpu::LaneDouble x{};
            for (int l = 0; l < gpu::laneWidth; ++l)
                gpu::setLane(x, l, xs[(first + 3 * l) % xs.size()]);
            const gpu::LaneIndex r = gpu::binary_val_lanes(x, n, grid.data());
            for (int l = 0; l < gpu::laneWidth; ++l)
                EXPECT_EQ(gpu::laneOf(r, l), gpu::binary_val(gpu::laneOf(x, l), n, grid.data()))
                    << "n " << n << ", x " << gpu::laneOf(x, l) << ", lane " << l;
        }
    }
}

VFI_KERNEL void setKernel(double* x, double v) { *x = v; }

// The whole kernel against the scalar step of every state. Capital K[i] =
// i + 1, alpha 1 and delta 1 make the resources Z[j] (i + 1) exactly, so the
// three productivity levels give brackets of every size from empty to the
// whole grid, some ending exactly at the resources (zero consumption).
struct Fixture {
    int nk, nz, blockSize;
    double eta;
    std::vector<double> K, Z, P, V0, G;

    Fixture(int nk_, int blockSize_, double eta_, unsigned seed)
        : nk(nk_),
          nz(3),
          blockSize(blockSize_),
          eta(eta_),
          K(nk),
          Z{1.0, 0.5, 0.8125},
          P(nz * nz),
          V0(nk * nz),
          G(nk * nz)
    {
        std::mt19937 random(seed);
        std::uniform_real_distribution<double> u(0.0, 1.0);
        std::uniform_int_distribution<int> level(0, 5), oddity(0, 29), choice(0, nk - 1);
        for (int i = 0; i < nk; ++i)
            K[i] = i + 1.0;
        for (int r = 0; r < nz; ++r) {
            const double a = u(random), b = u(random) * (1 - a);
            P[r * nz] = a;
            P[r * nz + 1] = b;
            P[r * nz + 2] = 1 - a - b;
        }
        for (double& v : V0) {
            const int o = oddity(random);
            v = o == 0 ? NAN : o == 1 ? -INFINITY : -0.25 * level(random);
        }
        for (double& g : G)
            g = choice(random);
    }

    // Some state has an empty bracket, and for each size 1 .. nk some state has a bracket of that size.
    bool hasEveryBracketSize() const
    {
        std::vector<int> sizes(nk + 1, 0);
        for (int i = 0; i < nk; ++i)
            for (int j = 0; j < nz; ++j)
                ++sizes[gpu::affordableEnd(gpu::resources(K[i], Z[j], 1.0, 1.0), nk, K.data()) + 1];
        for (int count : sizes)
            if (count == 0)
                return false;
        return true;
    }

    struct Result {
        std::vector<double> V, G;
    };

    Result onDevice(char maxtype, bool evaluatePolicy) const
    {
        DeviceArray dK(nk), dZ(nz), dP(nz * nz), dV0(nk * nz), dV(nk * nz), dG(nk * nz);
        upload(dK, K);
        upload(dZ, Z);
        upload(dP, P);
        upload(dV0, V0);
        upload(dG, G);
        dV.fill(-7.0);
        const gpu::LaunchShape shape = gpu::stateShape(nk, nz, blockSize);
        devicetest::launchStep(shape, nk, nz, eta, 0.9, 1.0, 1.0, maxtype, evaluatePolicy, dK.p, dZ.p, dP.p, dV0.p,
                               dV.p, dG.p);
        return {dV.host(), dG.host()};
    }

    Result scalar(char maxtype, bool evaluatePolicy) const
    {
        Result r{std::vector<double>(nk * nz, -7.0), G};
        for (int i = 0; i < nk; ++i)
            for (int j = 0; j < nz; ++j)
                gpu::vfStepState(i, j, nk, nz, eta, 0.9, 1.0, 1.0, maxtype, evaluatePolicy, K.data(), Z.data(),
                                 P.data(), V0.data(), r.V.data(), r.G.data());
        return r;
    }

    // Device arrays are written only by kernels: one launch per element.
    static void upload(DeviceArray& d, const std::vector<double>& h)
    {
        for (int k = 0; k < d.n; ++k)
            gpu::launch("set", setKernel, gpu::dims(1), gpu::dims(1), d.p + k, h[k]);
    }
};

int differingBits(const std::vector<double>& a, const std::vector<double>& b)
{
    int differ = 0;
    for (std::size_t k = 0; k < a.size(); ++k)
        differ += bits(a[k]) != bits(b[k]);
    return differ;
}

TEST(DeviceLanes, KernelGivesTheScalarStepOfEveryStateOnAnyBlockShapeAndWorkerCount)
{
    const int allWorkers = devicelayer::workers();
    const struct {
        int nk, blockSize;
        double eta;
    } shapes[] = {
        {44, 4, 2.0},   // blocks of 12 threads
        {44, 11, 1.5},  // blocks of 33 threads: a tail lane
        {45, 1, 2.0},   // blocks of 3 threads: fewer than the lanes
        {40, 5, 1.5},   // blocks of 15 threads
    };
    for (const auto& shape : shapes)
        for (const int workers : {1, 3, 15}) {
            devicelayer::setWorkers(workers);
            const Fixture f(shape.nk, shape.blockSize, shape.eta, 5u + shape.nk);
            ASSERT_TRUE(f.hasEveryBracketSize()) << "nk " << shape.nk;
            for (const char maxtype : {'b', 'g', 'x'})
                for (const bool evaluatePolicy : {false, true}) {
                    const Fixture::Result d = f.onDevice(maxtype, evaluatePolicy),
                                          s = f.scalar(maxtype, evaluatePolicy);
                    const std::string what = "nk " + std::to_string(shape.nk) + ", block size " +
                                             std::to_string(shape.blockSize) + ", " + std::to_string(workers) +
                                             " workers, maxtype " + maxtype + (evaluatePolicy ? ", evaluation" : "");
                    EXPECT_EQ(differingBits(d.V, s.V), 0) << what;
                    EXPECT_EQ(differingBits(d.G, s.G), 0) << what;
                }
        }
    devicelayer::setWorkers(allWorkers);
}

}  // namespace
