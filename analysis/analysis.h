#pragma once
// vfi-analyse: what a written solution implies. The policy and the
// productivity chain define a Markov chain on the states (k, z); this reads a
// vfi-solution pair, checks it, and computes the chain's stationary
// distribution, the moments under it, impulse responses and a simulated path.

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "pairfiles.h"  // FileDigest, writeFilesTogether

// ---- the written pair (pair.cpp) ------------------------------------------

// What the analysis uses of a vfi-solution pair, as written.
struct SolutionPair {
    std::string csvPath, jsonPath;
    // The model's settings, as the solve ran with them.
    double eta = 0, beta = 0, alpha = 0, delta = 0, mu = 0, rho = 0, sigma = 0;
    int nk = 0, nz = 0;
    bool converged = false;
    std::string solver;
    std::vector<double> K, Z;  // the grids
    std::vector<double> P;     // transition matrix, row-major nz*nz, as written
    std::vector<int> policy;   // next capital index of state i*nz + j
    std::uint64_t csvBytes = 0;
    std::string csvChecksum;  // 16 hex digits
};

// The CSV and JSON paths of a pair named by either file: "x.json" names
// "x.csv" (or "x" when only that exists); any other path is the CSV.
void pairPaths(const std::string& path, std::string& csvPath, std::string& jsonPath);

// Reads the pair and checks that it is whole and consistent: the JSON is
// vfi-solution's, the CSV has the size and checksum the JSON records, every
// state appears once in order, the grids agree with the JSON's and the
// policy's indices with its k_next, and the consumption is the model's. On
// failure returns false with a message naming the file and what is wrong.
bool readSolutionPair(const std::string& path, SolutionPair& pair, std::string& error);

// ---- the model's quantities of a state (chain.cpp) ------------------------

// Output, consumption and investment of each state under the policy, by the
// solver's own formulas (resources.h) at the pair's alpha and delta, and log
// productivity, the process the discretisation is built to match.
struct StateQuantities {
    std::vector<double> k, z, y, c, i, logZ;  // per state i*nz + j
};
StateQuantities stateQuantities(const SolutionPair& pair);

// ---- the controlled chain (chain.cpp) ----------------------------------------

// How the written P was made a transition matrix.
struct TransitionTreatment {
    int clampedEntries = 0;      // negative entries set to 0
    double mostNegative = 0;     // the most negative entry written (0 if none)
    double largestRowError = 0;  // max over rows of |sum - 1| as written
    int renormalisedRows = 0;    // rows divided by their sum after clamping
    // Total-variation distance of P's rows from a matrix whose rows are
    // stochastically increasing (0: P's rows are); rounding leaves ~1e-15.
    double monotoneSlack = 0;
};

struct Chain {
    int nk = 0, nz = 0;
    std::vector<int> policy;  // next capital index per state
    std::vector<double> P;    // clamped and renormalised, row-major
    // P's nonzero entries of row j: columns rowColumn[r] and values rowValue[r]
    // for r = rowStart[j] up to rowStart[j + 1] - 1. A step skips the zeros,
    // which changes no sum.
    std::vector<int> rowStart, rowColumn;
    std::vector<double> rowValue;
    TransitionTreatment treatment;
    bool policyMonotone = false;  // nondecreasing in k and in z
    // When the policy is nondecreasing in k at every z: the states of column
    // j whose next capital is i' are i = firstFrom[j*(nk+1) + i'] up to
    // firstFrom[j*(nk+1) + i' + 1] - 1, so each next state gathers its mass
    // from intervals and the step runs in parallel over next capital.
    std::vector<int> firstFrom;
    long states() const { return static_cast<long>(nk) * nz; }
};

// Largest |sum - 1| a row of P may have as written; beyond it the pair is refused.
constexpr double rowSumTolerance = 1e-12;

// The chain of a pair: P's negative entries (rounding-level only, or the pair
// is refused) clamped to 0 and rows renormalised. False with error otherwise.
bool makeChain(const SolutionPair& pair, Chain& chain, std::string& error);

// Below this many states a pass over them is too short to share among threads.
constexpr long parallelStates = 1L << 16;

// out = in T: the distribution in carried one period forward.
void pushForward(const Chain& chain, const std::vector<double>& in, std::vector<double>& out);

// A step's rows (next capital points) come in fixed blocks: all of them on a
// chain too small to share among threads, so that a sum over the blocks,
// each summed in state order and then added in block order, is the plain sum
// there; otherwise about 4096 states each. The blocks depend on the chain
// alone, never on the number of threads.
int stepBlockRows(const Chain& chain);

// The same step, calling formed(firstRow, endRow) on each block of out's rows
// as soon as the thread that formed them has: every block once, in any
// order, several at once, so that a pass over the step's result runs while
// its rows are in cache.
void pushForward(const Chain& chain, const std::vector<double>& in, std::vector<double>& out,
                 const std::function<void(int firstRow, int endRow)>& formed);
// out = T f: each state's expected value of f next period.
void expectNext(const Chain& chain, const std::vector<double>& f, std::vector<double>& out);

// ---- recurrent classes (classes.cpp) -----------------------------------------

struct RecurrentClasses {
    int count = 0;             // closed communicating classes
    std::vector<int> classOf;  // per state: its class, or -1 for a transient state
    std::vector<long> sizes;   // states per class
    int chosen = 0;            // the class the distribution lives on
    long startState = 0;       // the start that chose it when there are several
    bool startReachesSeveral = false;
};

// The closed classes of the chain; chosen is the class reached from
// startState (the first found, in state order, when it reaches several).
RecurrentClasses recurrentClasses(const Chain& chain, long startState);

// ---- the stationary distribution (distribution.cpp) --------------------------

// The largest monotoneSlack the coupling bound accepts.
constexpr double monotoneSlackLimit = 1e-12;

struct StationaryDistribution {
    std::vector<double> mass;  // per state, summing to 1
    // "sparse LU" or "aggregation-disaggregation", followed by ", then
    // Gauss-Seidel over productivity columns" when the lumped solves stop
    // short of the target and ", then power iteration" when the sweeps do too
    // (or do not apply)
    std::string method;
    int iterations = 0;     // aggregation steps, then column sweeps and power steps (0 for the direct solve)
    double residualL1 = 0;  // ||pi T - pi||_1
    // A bound on ||pi - pi*||_1 by the monotone coupling of the lowest and
    // highest states (see distribution.cpp); negative when none is available.
    double errorBoundL1 = -1;
    long long couplingSteps = 0;     // m of the bound (at most 2^53)
    double couplingProbability = 1;  // the bound on the chains' not having met after m steps
    // The contraction rate rho its certificate showed (0: q is the copies'
    // expected gap after m steps itself), and the passes it took.
    double couplingRate = 0;
    int couplingPasses = 0;
    std::string boundNote;  // why there is no bound, when there is none
};

// States of a class up to which the sparse direct solve is tried: every class
// by default, the size of its factor deciding (distribution.cpp).
constexpr long directSolveLimit = 1L << 31;

// The stationary distribution of the chosen recurrent class. tolerance is the
// error bound the iteration runs to at least; block is the number of capital
// points the aggregation lumps together (0: chosen from the chain's size).
StationaryDistribution stationaryDistribution(const Chain& chain, const RecurrentClasses& classes,
                                              double tolerance = 1e-10, long directLimit = directSolveLimit,
                                              int block = 0);

// The coupling bound of an approximate distribution with residual residualL1,
// from as few passes over the states as give a bound of at most tolerance
// (or the first bound found after that).
void couplingBound(const Chain& chain, StationaryDistribution& result, double tolerance, int maxSteps = 100000);

// ---- moments (moments.cpp) --------------------------------------------------

struct Moment {
    double mean = 0, sd = 0, autocorrelation = 0, correlationWithOutput = 0;
};
struct Moments {
    Moment k, y, c, i, z, logZ;
};

// The moments of each of the model's quantities, momentOf(f) giving those of
// the per-state values f.
template <class MomentOf>
Moments eachQuantity(const StateQuantities& q, MomentOf momentOf)
{
    Moments m;
    m.k = momentOf(q.k);
    m.y = momentOf(q.y);
    m.c = momentOf(q.c);
    m.i = momentOf(q.i);
    m.z = momentOf(q.z);
    m.logZ = momentOf(q.logZ);
    return m;
}

// Moments of the state quantities under the distribution mass, the first-order
// autocorrelations exact on the chain.
Moments stationaryMoments(const Chain& chain, const StateQuantities& q, const std::vector<double>& mass);

struct GridEdges {
    double massAtKMin = 0, massAtKMax = 0;
    bool negligible = true;
};
// Share of mass at the capital grid's first and last points.
constexpr double edgeMassWarning = 1e-6;
GridEdges gridEdges(const Chain& chain, const std::vector<double>& mass);

// The deterministic steady state: steadyCapital at z = exp(mu / (1 - rho)).
double deterministicSteadyCapital(const SolutionPair& pair);

// ---- impulse responses (irf.cpp) ---------------------------------------------

enum class Shock { up, down };

// A stationary mean at most this fraction of the quantity's mean absolute
// value (both under the stationary distribution) counts as zero: the
// distribution is accurate to about 1e-10 and the sums round, so such a mean
// is noise and a % deviation from it has no meaning (investment at delta 0).
constexpr double zeroMeanFraction = 1e-8;

struct ImpulseResponse {
    // Expected paths, t = 0 .. periods, as % deviations from stationary means;
    // a quantity whose mean counts as zero, as the deviation from its mean in
    // its own units (inLevels).
    std::vector<double> k, y, c, i, z;
    struct Levels {
        bool k = false, y = false, c = false, i = false, z = false;
        bool any() const { return k || y || c || i || z; }
    } inLevels;
    double shiftedMass = 0;  // mass moved one productivity point (the rest was at the grid's end)
};

// From the stationary distribution, productivity moved one grid point up (or
// down), the distribution carried forward periods steps.
ImpulseResponse impulseResponse(const Chain& chain, const StateQuantities& q, const std::vector<double>& mass,
                                const Moments& stationary, Shock shock, int periods);

// ---- simulation (simulation.cpp) -------------------------------------------

struct SimulatedPath {
    std::uint64_t seed = 0;
    long startState = 0;
    std::vector<int> kIndex;
    std::vector<std::uint16_t> zIndex;
};

// A uniform on [0, 1) from the generator's 64 bits: the top 53 of them, the
// same on every platform.
double uniformFrom64(std::uint64_t bits);

// One path of periods states from startState, std::mt19937_64 seeded with
// seed, next productivity by inverse-CDF draws on P's rows. onProgress (when
// set) is called with the periods done, now and then.
SimulatedPath simulate(const Chain& chain, long startState, long periods, std::uint64_t seed,
                       void (*onProgress)(long done, long total, void* context) = nullptr, void* context = nullptr);

// Sample moments of a path (autocorrelation as the lag-1 sample correlation).
Moments sampleMoments(const Chain& chain, const StateQuantities& q, const SimulatedPath& path);

// ---- the threads (idlethreads.cpp) -----------------------------------------

// By default idle OpenMP threads spin for a while before they sleep, and the
// chain's passes (a few hundred for the error bound, one a period for the
// impulse responses) are short: on a loaded machine the spinning takes the
// cores the working threads need, ten times slower in all. Unless the user
// chose a policy (OMP_WAIT_POLICY or GOMP_SPINCOUNT), restarts the program,
// argv as given, with OMP_WAIT_POLICY=passive; call it first in main. The
// results do not depend on it.
void waitPassivelyUnlessChosen(char** argv);

// ---- output (output.cpp) ---------------------------------------------------

// The longest simulation --simulate asks for: the path is held whole (6 bytes
// a period, 600 MB here) and written with about 110 bytes a period.
constexpr long maxSimulatedPeriods = 100000000;

struct AnalysisOptions {
    std::string input;   // the pair, by its JSON or CSV path
    std::string prefix;  // empty: beside the input
    int periods = 200;
    Shock shock = Shock::up;
    long simulate = 0;  // 0: no simulation
    std::uint64_t seed = 1;
    bool help = false;
};

// Parses vfi-analyse's arguments; false with a one-line message on error.
bool parseAnalysisOptions(int argc, char* const* argv, AnalysisOptions& options, std::string& error);
std::string analysisUsage(const char* program);

// The prefix of the outputs: the given one, or the CSV's path without ".csv".
std::string outputPrefix(const AnalysisOptions& options, const std::string& csvPath);
// Every file the analysis of the pair at csvPath writes, in the order written.
std::vector<std::string> analysisOutputPaths(const AnalysisOptions& options, const std::string& csvPath);

struct AnalysisResult;
// The analysis of pair without its files: the chain, its recurrent classes,
// the stationary distribution and its moments, the grid's edges, the impulse
// responses and, when options.simulate is set, a simulated path (progress
// reported to onSimulationProgress when set). r refers to pair. False with
// error when the pair makes no chain.
bool analysePair(const SolutionPair& pair, const AnalysisOptions& options, AnalysisResult& r, std::string& error,
                 void (*onSimulationProgress)(long done, long total, void* context) = nullptr, void* context = nullptr);

// Runs the whole analysis for options (input read, results written, summary
// on out). Returns the exit status: 0, or 1 with a message on stderr naming
// program when a file cannot be used or written.
int runAnalysis(const AnalysisOptions& options, const char* program, std::FILE* out);

// ---- what is written (output.cpp) -------------------------------------------

struct AnalysisResult {
    const SolutionPair* pair = nullptr;
    Chain chain;
    StateQuantities quantities;
    RecurrentClasses classes;
    StationaryDistribution distribution;
    Moments moments;
    GridEdges edges;
    double steadyCapital = 0;
    Shock shock = Shock::up;
    int periods = 0;
    ImpulseResponse irf;
    bool simulated = false;
    SimulatedPath path;
    Moments sample;
    double distributionSeconds = 0, simulationSeconds = 0;
};

// PREFIX.distribution.csv: k_index,k,z_index,z,mass, one row per state.
bool writeDistributionCsv(std::FILE* out, const AnalysisResult& r);
// PREFIX.irf.csv: t and the responses of k, y, c, i, z (% deviations, or levels where
// the JSON says so).
bool writeIrfCsv(std::FILE* out, const AnalysisResult& r);
// PREFIX.simulation.csv: t,z_index,k_index,k,z,y,c,i.
bool writeSimulationCsv(std::FILE* out, const AnalysisResult& r);

struct WrittenFile {
    std::string path;
    FileDigest digest;
};
// PREFIX.analysis.json, with the files written before it and their digests.
std::string analysisJson(const AnalysisResult& r, const std::vector<WrittenFile>& written);

// The summary on standard output.
void printAnalysisSummary(std::FILE* out, const AnalysisResult& r);
