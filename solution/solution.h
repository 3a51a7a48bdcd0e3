#pragma once
// vfi-solution: one solve with the build's settings or others chosen at run
// time, the solution written to disk with its metadata, and an accuracy report.
// Every routine here takes the settings it works with.

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "pairfiles.h"  // FileDigest, in the run's record
#include "resources.h"  // resources(settings, k, z), as the host Bellman step forms them
#include "settingsText.h"
#include "solveInfo.h"

// ---- command line (options.cpp) ------------------------------------------

enum class Solver { host, device };

// "host" or "device", as the option and the reports spell it.
const char* solverName(Solver solver);

struct SolutionOptions {
    Solver solver = Solver::host;
    std::string output;    // CSV path; empty: write no files
    bool analyse = false;  // run vfi-analyse's analysis on the written files
    bool help = false;
    bool printSettings = false;  // print the settings chosen and exit
    // --settings FILE and each --set NAME=VALUE, in the order given.
    struct SettingsChoice {
        bool file = false;  // value names a file of settings
        std::string value;
    };
    std::vector<SettingsChoice> settingsChoices;
    // Each --sweep NAME=LIST, in the order given (the first outermost).
    std::vector<std::string> sweeps;
    bool summaryOnly = false;  // a sweep writes its summary alone
};

// Parses argv into options. Returns false with a one-line message in error
// for an unknown option, a missing or bad value, or a stray argument.
bool parseOptions(int argc, char* const* argv, SolutionOptions& options, std::string& error);

// The --help text.
std::string usageText(const char* program);

// ---- the settings of a run (settingsFile.cpp) ----------------------------

// Applies a --settings FILE to chosen: the settings of a written solution's
// metadata, which must agree with the metadata's other fields, or NAME=VALUE
// lines (blank lines and # comments ignored). False with a message naming the
// file (and line) otherwise.
bool readSettingsFile(const std::string& path, ChosenSettings& chosen, std::string& error);

// The build's settings changed by the options' --settings files and --set
// assignments, in their order. False with why on the first that is refused.
bool readSettingsChoices(const SolutionOptions& options, ChosenSettings& chosen, std::string& error);

// tol follows beta unless chosen, then the rules: false with every refusal,
// one a line.
bool checkSettings(ChosenSettings& chosen, std::string& error);

// The settings as a --settings file: NAME=VALUE lines, each with where it
// came from; a tol that follows beta is left empty, with its value beside it.
std::string settingsLines(const ChosenSettings& chosen);

// The settings the run solves with, read and checked (run.cpp); an MPI build
// reads them on rank 0 and checks them on every rank (jobRun.cpp). False
// with the message to show, empty on the ranks that show none.
bool chooseJobSettings(const SolutionOptions& options, ChosenSettings& chosen, std::string& error);

// ---- sweeps: many solves, one pair each and a summary (sweep.cpp) -------

// One swept setting and its points, each as written for --set.
struct SweepAxis {
    std::string name;
    std::vector<std::string> values;
};

// Reads NAME=LIST: LIST is a,b,c or start:stop:count (count evenly spaced
// points, both ends included). False with why for a malformed list.
bool parseSweepAxis(const std::string& text, SweepAxis& axis, std::string& error);

// One solve of a sweep: its settings and the swept values, one per axis.
struct SweepPoint {
    ChosenSettings chosen;
    std::vector<std::string> values;
};

// The product of the axes over base (the first axis outermost), each point's
// settings checked. False with every refusal, one a line, naming the point.
bool sweepPoints(const std::vector<SweepAxis>& axes, const ChosenSettings& base, std::vector<SweepPoint>& points,
                 std::string& error);

// A solve's CSV path: "DIR/PREFIX.csv" -> "DIR/PREFIX-007.csv" (index
// zero-padded to the width of count); suffix replaces "-007" for the summary.
std::string sweepSolvePath(const std::string& output, int index, int count);
std::string sweepSummaryPath(const std::string& output, const char* extension);

// ---- running a solver (run.cpp) ------------------------------------------

// Runs the solver into V and G (and the grids the request asks for), filling
// result. Returns false with a message when the device failed (the failed
// operation is reported on stderr already).
bool runSolver(Solver solver, const Settings& settings, double* V, double* G, const SolveRequest& request,
               SolveResult& result, std::string& error);

// Records the job the solve ran in (an MPI build's ranks and their device
// workers) after runSolver.
struct RunRecord;
void recordJob(RunRecord& run);

// Runs check, before the solve, on the process that will write the files:
// in an MPI build on rank 0 alone (the other ranks may not see its folders),
// every rank told the outcome so that a refusal ends them all, the others
// silently. Starts the MPI job.
bool checkOnWritingProcess(const std::function<bool(std::string& error)>& check, std::string& error);

// Whether a sweep can run here: in an MPI build only as a job of one rank
// (its solves are not split across ranks). False with why, empty on the
// ranks that say nothing.
bool sweepRunsHere(std::string& error);

// Ends the run after a failure of this process before the solve, with a
// message: in an MPI job of several ranks every rank ends (mpijob::end),
// since the others would wait for this one. Returns the exit status 1.
int failBeforeSolve(const std::string& message);

// The name this process's messages begin with: "vfi-solution", and in an
// MPI build, once the job has started, its rank ("vfi-solution: rank 0 of 3").
std::string messageName();

// ---- progress on a terminal (progress.cpp) -------------------------------

// Progress on standard error: steps and change, in place, throttled by time.
struct Progress {
    std::FILE* out = nullptr;  // null: report nothing
    std::chrono::steady_clock::duration interval = std::chrono::milliseconds(250);
    std::chrono::steady_clock::time_point last{};
    bool shown = false;     // something has been written since the start
    bool finished = false;  // the line has been ended; nothing more is written
    const char* label = "";
    // The solve's period of full maximisation and tolerance, to tell its
    // converging step.
    int howard = 1;
    double tol = 0.0;
};

// Rewrites the progress line in place.
void writeProgressLine(Progress& progress, int steps, double change);
// Writes the progress line when `now` is at least one interval after the last one.
void reportProgress(Progress& progress, int steps, double change, std::chrono::steady_clock::time_point now);
// Writes the final state of the line and ends it, when anything was shown.
void finishProgress(Progress& progress, int steps, double change);

// The solvers' per-step callback: context is a Progress. The step that
// converges ends the line at once, so that what follows starts a fresh line.
void progressOnStep(int steps, double change, void* context);

// ---- Euler-equation errors (euler.cpp) -----------------------------------

struct EulerErrors {
    bool defined = true;     // false where the utility leaves the measure without meaning
    int interior = 0;        // states that entered the statistics
    double maxLog10 = 0.0;   // max of log10|1 - c_hat/c| over them
    double meanLog10 = 0.0;  // mean of log10|1 - c_hat/c| over them
    int maxCapital = -1;     // state where the maximum sits
    int maxProductivity = -1;
    // log10(h / c_min): one grid step h as a fraction of the least consumption
    // over the interior, the scale that the grid lets the errors reach.
    double resolutionLog10 = 0.0;
};

// Unit-free Euler-equation errors of the policy G over the interior states;
// with log10PerState (a state array), each state's log10|1 - c_hat/c| too,
// NaN for the states that do not enter.
EulerErrors eulerErrors(const Settings& settings, const double* K, const double* Z, const double* P, const double* G,
                        double* log10PerState = nullptr);
// Why the errors are not defined when they are not (eta 0), for the summary and the metadata.
extern const char* const eulerErrorsUndefined;

// ---- what is written (output.cpp) ----------------------------------------

struct RunRecord {
    ChosenSettings settings;  // solved with, and where each came from
    Solver solver = Solver::host;
    std::string device;               // empty for the host solver
    int deviceWorkers = 0;            // the device layer's worker threads; 0 for the host solver and on a GPU
    int ranks = 0;                    // the ranks of an MPI build's job; 0 in other builds
    std::vector<int> workersPerRank;  // their device workers, in rank order
    // Their wall-clock seconds in the messages of the steps (the change
    // agreed, the values exchanged, waiting for the other ranks included).
    std::vector<double> messagingSecondsPerRank;
    std::string finishedUtc;  // when the solve ended, as utcTimestamp writes it
    int steps = 0;
    double change = 0.0;
    bool converged = false;  // the change ended at most tol (not at maxsteps, not NaN)
    double wallSeconds = 0.0;
    EulerErrors euler;
    FileDigest csv;  // of the CSV written beside the metadata
};

// The CSV's header line: its columns, in the order writeSolutionCsv writes them.
inline constexpr const char* solutionCsvColumns =
    "k_index,k,z_index,z,value,policy_index,k_next,consumption,euler_error_log10";

// Writes the CSV of the solution (header line, one row per state in
// state-array order, full precision), with each state's Euler error as
// eulerErrors gives it ("nan" where the state does not enter; an empty
// column when eulerLog10 is null, where the measure is undefined). Returns false
// on a stream error.
bool writeSolutionCsv(std::FILE* out, const Settings& settings, const double* K, const double* Z, const double* V,
                      const double* G, const double* eulerLog10);

// The metadata document (JSON text, ending in a newline), with the transition
// matrix P in full.
std::string metadataJson(const RunRecord& run, const double* K, const double* Z, const double* P);

// ISO 8601 in UTC to the second: "2026-12-23T06:45:00Z".
std::string utcTimestamp(std::chrono::system_clock::time_point when);

// The record of a solve that ran: its settings, solver and device (the
// device's workers as vfiDeviceWorkers gives them), the job (recordJob), the
// result and when it ended.
RunRecord recordOfSolve(const ChosenSettings& settings, Solver solver, const SolveResult& result, double wallSeconds);

// The short summary of a run: solver, steps, change, wall time, Euler errors
// and, when csvPath is not empty, the files written.
void printSummary(std::FILE* out, const RunRecord& run, const std::string& csvPath);
