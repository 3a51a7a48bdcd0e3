// The GPU solve on the CPU device layer beside the host solve, at the
// configured settings, in one run: the host solve, then the device-layer
// solve with 1, 2, 4, ... workers up to one per core. After the table it
// prints the two ratios the device layer is held to:
//   device solve on one worker / host solve   (target <= 0.12 at the defaults, <= 0.35 at eta 1.5;
//                                              with the warm device search <= 0.03 and <= 0.10)
//   host solve / device solve on every core   (target >= 120 on 15 cores, 250 with the warm search,
//                                              scaled by cores / 15)
//   parallel efficiency T(1) / (T(cores) * cores)
// Each is formed from the fastest repetition of each case; by default every
// case runs 5 times, repetitions interleaved at random so that a slow spell
// of the machine does not fall on one case only.
//
// The machine's own loss is measured too: one host solve per core, all at
// once, against one alone. What they lose is what the machine (shared
// power, caches and host) takes from any solve on every core, however well
// its work is spread. They run at their own moments of the run, so on a
// machine whose load changes the figure is a guide, not a bound.
//
// Three counters split the efficiency: launches, the share of the solve's
// wall time spent in kernel launches (the rest is the vector operations and
// the copy back, on the calling thread); busy, the share of the launches'
// wall time the workers spent running blocks (what the device layer loses to
// hand-out, waiting and wake-ups); and work, the worker time spent running
// blocks relative to one worker's (what the machine loses when many cores
// run at once). Efficiency is about launches * busy / work.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <latch>
#include <map>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "devicelayer.h"
#include "globalvars.h"
#include "host.h"
#include "referenceSolve.h"
#include "testHooks.h"
#include "vfiGPU.h"
#include "wallClock.h"

namespace {

const int cores = devicelayer::usableCores();  // as the device layer counts them

std::vector<double> hostSeconds;
std::vector<std::vector<double>> concurrentSeconds;  // per repetition: one host solve per core, all at once
std::map<int, std::vector<double>> deviceSeconds;    // by number of workers
std::map<int, double> workingSeconds;                // worker time in launches, fastest repetition
std::vector<double> referenceSeconds;
SolveResult referenceInfo, deviceInfo;
std::vector<double> referencePolicy, devicePolicy;  // the last solve's of each

// Runs one solve and times it as the iteration's time.
template <class Solve>
double timedSolve(benchmark::State& state, Solve solve, SolveResult& info)
{
    const auto start = WallClock::now();
    solve(&info);
    const double seconds = secondsSince(start);
    state.SetIterationTime(seconds);
    return seconds;
}

void setCounters(benchmark::State& state, const SolveResult& info, double seconds)
{
    state.counters["steps"] = info.steps;
    state.counters["cores"] = cores;
    state.counters["ns_per_state_step"] = seconds * 1e9 / (static_cast<double>(info.steps) * nk * nz);
}

void hostSolve(benchmark::State& state)
{
    std::vector<double> V(nk * nz), G(nk * nz);
    SolveResult info;
    double seconds = 0.0;
    for (auto _ : state) {
        seconds = timedSolve(
            state, [&](SolveResult* i) { vfiCPU(V.data(), G.data(), nullptr, i); }, info);
        hostSeconds.push_back(seconds);
    }
    setCounters(state, info, seconds);
}

// The reference algorithm of referenceSolve.h on this thread.
void referenceSolveRow(benchmark::State& state)
{
    std::vector<double> V(nk * nz), G(nk * nz);
    double seconds = 0.0;
    for (auto _ : state) {
        const auto start = WallClock::now();
        referenceInfo = referenceSolve(V.data(), G.data());
        seconds = secondsSince(start);
        state.SetIterationTime(seconds);
        referenceSeconds.push_back(seconds);
    }
    referencePolicy = G;
    setCounters(state, referenceInfo, seconds);
}

void hostSolveOnEveryCore(benchmark::State& state)
{
    for (auto _ : state) {
        std::vector<double> seconds(cores);
        std::latch ready(cores);
        std::vector<std::thread> solves;
        const auto start = WallClock::now();
        for (int c = 0; c < cores; ++c)
            solves.emplace_back([&, c] {
                std::vector<double> V(nk * nz), G(nk * nz);
                ready.arrive_and_wait();
                const auto begin = WallClock::now();
                vfiCPU(V.data(), G.data());
                seconds[c] = secondsSince(begin);
            });
        for (std::thread& t : solves)
            t.join();
        state.SetIterationTime(secondsSince(start));
        concurrentSeconds.push_back(seconds);
    }
    state.counters["cores"] = cores;
}

void deviceSolve(benchmark::State& state)
{
    const int workers = static_cast<int>(state.range(0));
    devicelayer::setWorkers(workers);
    std::vector<double> V(nk * nz), G(nk * nz);
    SolveResult info;
    double seconds = 0.0;
    devicelayer::LaunchTimes before{}, after{};
    for (auto _ : state) {
        before = devicelayer::launchTimes();
        seconds = timedSolve(
            state, [&](SolveResult* i) { vfiGPU(V.data(), G.data(), nullptr, i); }, info);
        after = devicelayer::launchTimes();
        std::vector<double>& times = deviceSeconds[workers];
        times.push_back(seconds);
        if (seconds == *std::min_element(times.begin(), times.end()))
            workingSeconds[workers] = after.working - before.working;
    }
    setCounters(state, info, seconds);
    deviceInfo = info;
    devicePolicy = G;
    state.counters["workers"] = workers;
    state.counters["busy"] = (after.working - before.working) / ((after.wall - before.wall) * workers);
    state.counters["launches"] = (after.wall - before.wall) / seconds;
    if (workingSeconds.count(1) != 0)
        state.counters["work"] = (after.working - before.working) / workingSeconds[1];
}

void workerCounts(benchmark::internal::Benchmark* b)
{
    for (int w = 1; w < cores; w *= 2)
        b->Arg(w);
    b->Arg(cores);
}

BENCHMARK(hostSolve)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(1);
BENCHMARK(referenceSolveRow)->Name("referenceSolve")->Unit(benchmark::kSecond)->UseManualTime()->Iterations(1);
BENCHMARK(hostSolveOnEveryCore)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(1);
BENCHMARK(deviceSolve)
    ->Apply(workerCounts)
    ->ArgName("workers")
    ->Unit(benchmark::kSecond)
    ->UseManualTime()
    ->Iterations(1);

double fastest(const std::vector<double>& t) { return *std::min_element(t.begin(), t.end()); }

// The device rows against the reference row of the same run: ns per state
// and step, and how many policy entries the two solves choose differently.
void printAgainstReference(double one, double all)
{
    if (referenceSeconds.empty() || referencePolicy.size() != devicePolicy.size())
        return;
    const double reference = fastest(referenceSeconds);
    const double states = static_cast<double>(nk) * nz;
    const auto perStateStep = [&](double seconds, const SolveResult& info) {
        return seconds * 1e9 / (static_cast<double>(info.steps) * states);
    };
    long differing = 0;
    for (std::size_t s = 0; s < devicePolicy.size(); ++s)
        differing += static_cast<int>(devicePolicy[s]) != static_cast<int>(referencePolicy[s]);
    std::printf(
        "reference (one thread, monotone walk, expected values once a step): %.3f s, %d steps, %.2f ns/state-step\n",
        reference, referenceInfo.steps, perStateStep(reference, referenceInfo));
    std::printf("  policy entries that differ from the device solve's: %ld of %.0f\n", differing, states);
    std::printf("device on 1 worker: %.2f ns/state-step, x%.2f of the reference's\n", perStateStep(one, deviceInfo),
                perStateStep(one, deviceInfo) / perStateStep(reference, referenceInfo));
    std::printf("device on %2d workers / reference:     %.3f\n", cores, all / reference);
}

void printRatios()
{
    if (hostSeconds.empty() || deviceSeconds.count(1) == 0 || deviceSeconds.count(cores) == 0)
        return;
    const double host = fastest(hostSeconds);
    const double one = fastest(deviceSeconds[1]);
    const double all = fastest(deviceSeconds[cores]);
    const bool warm = std::strcmp(device_search, "warm") == 0;
    std::printf("\ncores: %d  (nk %d, nz %d, maxtype %c, howard %d, device search %s)\n", cores, nk, nz, maxtype,
                howard, device_search);
    std::printf("host solve %.3f s\ndevice-layer solve (fastest of each):\n", host);
    for (const auto& [workers, t] : deviceSeconds)
        std::printf("  %2d workers %7.3f s  efficiency %.2f  work x%.2f of one worker's\n", workers, fastest(t),
                    one / (fastest(t) * workers), workingSeconds[workers] / workingSeconds[1]);
    std::printf("device on 1 worker / host:            %.3f  (target <= %s)\n", one / host,
                warm ? "0.03 at the defaults, <= 0.10 at eta 1.5" : "0.12 at the defaults, <= 0.35 at eta 1.5");
    std::printf("host / device on %2d workers:          %.1f  (target >= %.0f)\n", cores, host / all,
                (warm ? 250.0 : 120.0) * cores / 15.0);
    std::printf("parallel efficiency on %2d workers:    %.3f\n", cores, one / (all * cores));
    printAgainstReference(one, all);
    // The cores' mean speed, each core's being host / its solve time, in the
    // repetition where they ran fastest: a solve that kept every core busy
    // runs at about their summed speed.
    double ceiling = 0.0, meanSlowdown = 0.0, slowest = 0.0;
    for (const std::vector<double>& seconds : concurrentSeconds) {
        double speed = 0.0;
        for (double t : seconds)
            speed += host / t;
        speed /= cores;
        if (speed > ceiling) {
            ceiling = speed;
            meanSlowdown = std::accumulate(seconds.begin(), seconds.end(), 0.0) / cores / host;
            slowest = *std::max_element(seconds.begin(), seconds.end()) / host;
        }
    }
    if (ceiling > 0.0)
        std::printf(
            "the machine: %d host solves at once take x%.2f (mean), x%.2f (slowest) of one alone;\n"
            "  their mean speed is %.2f of one alone's\n",
            cores, meanSlowdown, slowest, ceiling);
}

}  // namespace

int main(int argc, char** argv)
{
    // Defaults first, so that flags given on the command line override them.
    std::vector<char*> args{argv[0]};
    std::string repetitions = "--benchmark_repetitions=5";
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    args.push_back(repetitions.data());
    args.push_back(interleave.data());
    args.insert(args.end(), argv + 1, argv + argc);
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data()))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printRatios();
    return 0;
}
