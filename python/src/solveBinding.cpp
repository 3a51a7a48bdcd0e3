// Solves from Python: one at a time or many on the sweep engine, with the GIL
// released, Ctrl-C heard between steps, and the result written as
// vfi-solution writes its pair.
#include <pybind11/stl.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <new>
#include <optional>
#include <thread>

#include "bindings.h"
#include "devicelayer.h"
#include "host.h"
#include "sweepRun.h"
#include "vfiGPU.h"
#include "wallClock.h"

namespace {

using Assignments = std::vector<std::pair<std::string, std::string>>;

// A solve that failed or whose numbers are not finite: vfi.SolveError.
struct SolveFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The device layer takes its operations from one issuing thread at a time,
// and its worker count is the process's: device solves take turns.
std::mutex deviceTurn;

// The match is exact, so "Host" or an empty name ends in the ValueError.
Solver solverNamed(const std::string& name)
{
    if (name == "host")
        return Solver::host;
    if (name == "device")
        return Solver::device;
    throw py::value_error("solver=\"" + name + "\" is refused: it must be \"device\" or \"host\"");
}

// workers: None, or the device layer's worker threads for device solves.
std::optional<int> workersAsked(Solver solver, const py::object& workers)
{
    if (workers.is_none())
        return std::nullopt;
    // None has already passed for either solver; a number given with the host solver is refused
    // rather than ignored.
    if (solver != Solver::device)
        throw py::value_error("workers applies to the device solver; the host solver runs on one thread");
    // Python's bool is a subclass of int, so without the first test True would pass as one worker.
    if (py::isinstance<py::bool_>(workers) || !py::isinstance<py::int_>(workers))
        throw py::type_error("workers must be None or an int");
    // Read as long long so that the range is tested before the value is narrowed to int.
    const long long n = workers.cast<long long>();
    if (n < 1 || n > devicelayer::maxWorkers)
        throw py::value_error("workers=" + std::to_string(n) + " is refused: it must lie between 1 and " +
                              std::to_string(devicelayer::maxWorkers));
    return static_cast<int>(n);
}

// The device layer's workers set for a scope, and set back after it.
class WorkersFor {
public:
    // The count in force is read before it is changed. With an empty n neither the constructor nor
    // the destructor sets anything.
    explicit WorkersFor(std::optional<int> n) : before_(devicelayer::workers()), set_(n.has_value())
    {
        if (set_)
            devicelayer::setWorkers(*n);
    }
    ~WorkersFor()
    {
        if (set_)
            devicelayer::setWorkers(before_);
    }
    // A copy would set the old count back a second time, perhaps in the middle of another scope,
    // so copying is ruled out.
    WorkersFor(const WorkersFor&) = delete;
    WorkersFor& operator=(const WorkersFor&) = delete;

private:
    int before_;
    bool set_;
};

// Ctrl-C during a solve: Python's handler only notes the signal while the GIL
// is released, so the thread that called in takes the GIL now and then
// between steps to run the handlers. A handler that raises (the default
// raises KeyboardInterrupt) leaves its exception set and stops every solve
// of the call at its next step.
struct Interruption {
    // Taken at construction, so the object must be made on the thread that called in from Python.
    std::thread::id caller = std::this_thread::get_id();
    // Needs no atomic: interrupted turns other threads away before it touches this field.
    std::chrono::steady_clock::time_point lastCheck = std::chrono::steady_clock::now();
    // Atomic because solves running on other threads read it while the calling thread may set it.
    std::atomic<bool> raised{false};
};

// Limits how often a solve pays for taking the GIL: with steps of 5 ms, about one step in four
// runs the check.
constexpr auto interruptionInterval = std::chrono::milliseconds(20);

// The solver's stop callback: true asks the solve to stop. The cheap tests come first, so most
// calls return without touching the GIL.
bool interrupted(void* context)
{
    auto& interruption = *static_cast<Interruption*>(context);
    // Relaxed order is enough, since the flag hands no other data to the thread that reads it.
    if (interruption.raised.load(std::memory_order_relaxed))
        return true;
    // The Python exception belongs to the thread that ran the handler, and raiseIfInterrupted
    // looks for it on the calling thread, so other threads just carry on until the flag is set.
    if (std::this_thread::get_id() != interruption.caller)
        return false;
    const auto now = std::chrono::steady_clock::now();
    if (now - interruption.lastCheck < interruptionInterval)
        return false;
    interruption.lastCheck = now;
    py::gil_scoped_acquire gil;
    // A nonzero result means a handler raised. The exception stays pending here and the flag
    // carries the news to the other solves.
    if (PyErr_CheckSignals() != 0)
        interruption.raised.store(true);
    return interruption.raised.load();
}

// One solve as vfi-solution runs it, the run recorded as it records it.
// Returns null with error when the solve fails or its numbers are not finite.
// Runs without the GIL.
std::shared_ptr<Solved> solveOne(const ChosenSettings& chosen, Solver solver, DevicePlacement placement,
                                 Interruption& interruption, std::string& error)
{
    auto solved = std::make_shared<Solved>();
    // Copied first, because settings below refers to the copy inside solved and not to the
    // caller's object.
    solved->chosen = chosen;
    const Settings& settings = solved->chosen.values;
    const int n = settings.nk * settings.nz;
    // The policy starts at index 0, a valid one, in case no step runs.
    solved->V.assign(static_cast<std::size_t>(n), 0.0);
    solved->G.assign(static_cast<std::size_t>(n), 0.0);
    SolveRequest request;
    // The Euler errors, the columns below and the Python views read K, Z and P from the result.
    request.returnGrids = true;
    request.placement = placement;
    request.stopRequested = interrupted;
    // The solver keeps a bare pointer, so the caller's Interruption must outlive the run.
    request.context = &interruption;
    SolveResult& result = solved->result;
    const WallClock::time_point start = WallClock::now();
    if (!runSolver(solver, settings, solved->V.data(), solved->G.data(), request, result, error)) {
        error += " (the failed operation is reported on standard error)";
        return nullptr;
    }
    const double wallSeconds = secondsSince(start);
    // A stopped solve comes back non-null with its record and columns unfilled. The callers raise
    // the pending exception before they look at it.
    if (result.stopped)
        return solved;
    // Comes before the policy is used as an index into K, which needs finite numbers.
    error = nonFiniteSolve(solverName(solver), result, solved->V.data(), settings.nk, settings.nz);
    if (!error.empty())
        return nullptr;

    RunRecord& run = solved->run;
    // The time was taken right after the solver returned, so it leaves out the Euler errors and
    // the columns formed below.
    run = recordOfSolve(chosen, solver, result, wallSeconds);
    if (solver == Solver::device)
        run.deviceWorkers = deviceWorkersPlaced(placement);
    solved->eulerLog10.assign(static_cast<std::size_t>(n), 0.0);
    // Fills one entry per state, NaN where the policy is not interior. At eta 0 the whole array
    // stays NaN and run.euler.defined is false.
    run.euler = eulerErrors(settings, result.K.data(), result.Z.data(), result.P.data(), solved->G.data(),
                            solved->eulerLog10.data());

    // The CSV's columns, as writeSolutionCsv forms them.
    solved->policy.resize(static_cast<std::size_t>(n));
    solved->kNext.resize(static_cast<std::size_t>(n));
    solved->consumption.resize(static_cast<std::size_t>(n));
    for (int i = 0; i < settings.nk; ++i)
        for (int j = 0; j < settings.nz; ++j) {
            // States lie row by row, capital first: with nz 4, the state i 2, j 3 is at 2 * 4 + 3
            // = 11. The views handed to Python rely on this layout.
            const std::size_t s = static_cast<std::size_t>(i) * settings.nz + j;
            // The solver stores the policy as a double that holds an index into K, not a capital
            // level.
            const int g = static_cast<int>(solved->G[s]);
            solved->policy[s] = g;
            solved->kNext[s] = result.K[static_cast<std::size_t>(g)];
            // Consumption is what the state's resources leave once next period's capital is paid
            // for.
            solved->consumption[s] = resources(settings, result.K[i], result.Z[j]) - solved->kNext[s];
        }
    return solved;
}

// Solves with the GIL released; a device solve waits for its turn.
std::shared_ptr<Solved> solveReleased(const ChosenSettings& chosen, Solver solver, std::optional<int> workers,
                                      Interruption& interruption, std::string& error)
{
    // The GIL goes before the wait for the turn. A thread that waited with the GIL held would
    // block the running solve as soon as its interruption check asked for the GIL, and neither
    // could go on.
    py::gil_scoped_release released;
    std::unique_lock<std::mutex> turn(deviceTurn, std::defer_lock);
    // A host solve skips the lock, so it can run beside a device solve.
    if (solver == Solver::device)
        turn.lock();
    // Declared after the lock, so it is destroyed first: the old worker count is back before the
    // next device solve gets its turn, and the GIL is taken again last.
    WorkersFor set(workers);
    return solveOne(chosen, solver, DevicePlacement::process, interruption, error);
}

// The null pointer stands for undefined Euler errors, as at eta 0. Both the digest and the real
// file go through here, so their bytes are formed alike.
bool writeCsv(std::FILE* out, const Solved& s)
{
    return writeSolutionCsv(out, s.chosen.values, s.result.K.data(), s.result.Z.data(), s.V.data(), s.G.data(),
                            s.run.euler.defined ? s.eulerLog10.data() : nullptr);
}

// The size and checksum the CSV has when written, from a copy in memory.
FileDigest csvDigest(const Solved& s)
{
    char* buffer = nullptr;
    std::size_t size = 0;
    std::FILE* memory = open_memstream(&buffer, &size);
    if (memory == nullptr)
        throw std::bad_alloc();
    const bool written = writeCsv(memory, s);
    // The buffer and its size are settled only once the stream is flushed or closed, so the close
    // must come before the digest.
    std::fclose(memory);
    FileDigest digest;
    if (written) {
        digest.bytes = size;
        digest.fnv1a64 = fnv1a64(reinterpret_cast<const unsigned char*>(buffer), size);
    }
    // The stream's buffer is malloc memory that the caller owns. It is freed before the throw
    // below, so a failed write does not leak it.
    std::free(buffer);
    if (!written)
        throw std::bad_alloc();
    return digest;
}

std::string metadataOf(const Solved& s)
{
    // Works on a copy, because solveOne leaves the CSV digest unset and s is const. The CSV is
    // formed anew in memory on each call.
    RunRecord run = s.run;
    run.csv = csvDigest(s);
    return metadataJson(run, s.result.K.data(), s.result.Z.data(), s.result.P.data());
}

// The pair at csvPath and its metadata beside it, as vfi-solution -o writes it.
void writeFiles(const Solved& s, const std::string& csvPath)
{
    std::string error;
    {
        // The inner block ends before the error is raised, so the GIL is held again by then.
        py::gil_scoped_release released;
        RunRecord run = s.run;
        const std::vector<FileToWrite> files = {
            {csvPath, [&](std::FILE* out, const std::vector<FileDigest>&) { return writeCsv(out, s); }},
            {metadataPath(csvPath),
             [&](std::FILE* out, const std::vector<FileDigest>& earlier) {
                 // Entry 0 is the digest of the CSV, so the CSV must stay first in the list: the
                 // metadata records the bytes just written.
                 run.csv = earlier.at(0);
                 return std::fputs(metadataJson(run, s.result.K.data(), s.result.Z.data(), s.result.P.data()).c_str(),
                                   out) >= 0;
             }},
        };
        // Both paths are probed before either file is written, and the first refusal stops the
        // chain with its message in error.
        if (checkWritable(csvPath, error) && checkWritable(metadataPath(csvPath), error))
            writeFilesTogether(files, error);
    }
    if (!error.empty())
        throw py::value_error(error);
}

std::string notConvergedMessage(const Solved& s)
{
    const SolveResult& result = s.result;
    const Settings& settings = s.chosen.values;
    // A disagreement with the full search gets its own message, since the change and step count
    // alone would not explain it.
    if (result.fullSearchDisagrees)
        return "the " + std::string(solverName(s.run.solver)) +
               " solve did not converge: " + fullSearchDisagreement(result, settings.tol);
    char text[256];
    // Six significant digits are kept, so a change of 0.00012345678 reads 0.000123457.
    std::snprintf(text, sizeof text,
                  "the %s solve did not converge: change %.6g after %d steps (tol %.6g, maxsteps %d)",
                  solverName(s.run.solver), result.change, result.steps, settings.tol, settings.maxsteps);
    return text;
}

// The exception a signal handler raised during the solve (left set on this
// thread) is raised now.
void raiseIfInterrupted(const Interruption& interruption)
{
    // The exception object takes over the error pending on the current thread, so this must run on
    // the calling thread with the GIL held again.
    if (interruption.raised.load())
        throw py::error_already_set();
}

}  // namespace

void bindSolve(py::module_& m)
{
    // SolveError derives from RuntimeError, so Python code that catches RuntimeError catches it
    // too.
    py::register_exception<SolveFailure>(m, "SolveError", PyExc_RuntimeError);

    // The holder is a shared_ptr to match what solveOne returns, so Python shares ownership of the
    // object without copying the arrays.
    py::class_<Solved, std::shared_ptr<Solved>>(m, "Solved", "One solve's arrays and record (vfi.Result wraps it).")
        .def_property_readonly("v",
                               [](py::object self) {
                                   // The getter takes the Python object rather than the C++ one,
                                   // because the array needs it as the owner that keeps the
                                   // vectors alive.
                                   const Solved& s = self.cast<const Solved&>();
                                   return viewOf(s.V, {s.chosen.values.nk, s.chosen.values.nz}, self);
                               })
        .def_property_readonly("policy",
                               [](py::object self) {
                                   const Solved& s = self.cast<const Solved&>();
                                   return viewOf(s.policy, {s.chosen.values.nk, s.chosen.values.nz}, self);
                               })
        .def_property_readonly("k_next",
                               [](py::object self) {
                                   const Solved& s = self.cast<const Solved&>();
                                   return viewOf(s.kNext, {s.chosen.values.nk, s.chosen.values.nz}, self);
                               })
        .def_property_readonly("c",
                               [](py::object self) {
                                   const Solved& s = self.cast<const Solved&>();
                                   return viewOf(s.consumption, {s.chosen.values.nk, s.chosen.values.nz}, self);
                               })
        .def_property_readonly("euler_log10",
                               [](py::object self) -> py::object {
                                   const Solved& s = self.cast<const Solved&>();
                                   // Python gets None here instead of an array filled with NaN.
                                   if (!s.run.euler.defined)
                                       return py::none();
                                   return viewOf(s.eulerLog10, {s.chosen.values.nk, s.chosen.values.nz}, self);
                               })
        .def_property_readonly("k_grid",
                               [](py::object self) {
                                   const Solved& s = self.cast<const Solved&>();
                                   return viewOf(s.result.K, {s.chosen.values.nk}, self);
                               })
        .def_property_readonly("z_grid",
                               [](py::object self) {
                                   const Solved& s = self.cast<const Solved&>();
                                   return viewOf(s.result.Z, {s.chosen.values.nz}, self);
                               })
        .def_property_readonly("P",
                               [](py::object self) {
                                   const Solved& s = self.cast<const Solved&>();
                                   // Row j holds the probabilities of moving from productivity j
                                   // to each next one, the order in which eulerErrors reads them.
                                   return viewOf(s.result.P, {s.chosen.values.nz, s.chosen.values.nz}, self);
                               })
        .def_property_readonly("num_iter", [](const Solved& s) { return s.run.steps; })
        .def_property_readonly("converged", [](const Solved& s) { return s.run.converged; })
        .def_property_readonly("change", [](const Solved& s) { return s.run.change; })
        .def_property_readonly("solver", [](const Solved& s) { return solverName(s.run.solver); })
        .def_property_readonly("device", [](const Solved& s) { return s.run.device; })
        .def_property_readonly("device_workers", [](const Solved& s) { return s.run.deviceWorkers; })
        .def_property_readonly("wall_seconds", [](const Solved& s) { return s.run.wallSeconds; })
        .def_property_readonly("settings", [](const Solved& s) { return settingsDict(s.chosen.values); })
        .def_property_readonly("euler",
                               [](const Solved& s) -> py::object {
                                   const EulerErrors& e = s.run.euler;
                                   if (!e.defined)
                                       return py::none();
                                   py::dict d;
                                   d["max_log10"] = e.maxLog10;
                                   d["mean_log10"] = e.meanLog10;
                                   d["interior_states"] = e.interior;
                                   d["resolution_log10"] = e.resolutionLog10;
                                   return d;
                               })
        .def_property_readonly("not_converged_message",
                               [](const Solved& s) -> py::object {
                                   // None marks a converged solve, so the caller can test the
                                   // message itself.
                                   if (s.run.converged)
                                       return py::none();
                                   return py::str(notConvergedMessage(s));
                               })
        .def("metadata_json", &metadataOf, "The metadata vfi-solution writes beside the CSV, as JSON text.")
        .def("to_files", &writeFiles, py::arg("csv_path"),
             "Writes the CSV and its metadata (CSV path with .json) as vfi-solution -o does.");

    m.def(
        "solve",
        [](const Assignments& assignments, const std::string& solverText, const py::object& workers) {
            // Settings, solver name and workers are checked in turn before the solve, so a bad
            // argument costs no solving time.
            const ChosenSettings chosen = chooseSettings(assignments);
            const Solver solver = solverNamed(solverText);
            const std::optional<int> asked = workersAsked(solver, workers);
            // Made here, on the thread that holds the Python call, so that its caller field names
            // the right thread.
            Interruption interruption;
            std::string error;
            std::shared_ptr<Solved> solved = solveReleased(chosen, solver, asked, interruption, error);
            // Must come before the result is used: an interrupted solve may return a non-null
            // object that is only partly filled.
            raiseIfInterrupted(interruption);
            if (solved == nullptr)
                throw SolveFailure(error);
            return solved;
        },
        py::arg("assignments"), py::arg("solver") = "device", py::arg("workers") = py::none(),
        "Solves the model of the settings assignments; SolveError when the solve fails.");

    m.def(
        "solve_many",
        [](const std::vector<Assignments>& models, const std::string& solverText, const py::object& workers) {
            const Solver solver = solverNamed(solverText);
            const std::optional<int> asked = workersAsked(solver, workers);
            std::vector<ChosenSettings> chosen;
            for (std::size_t i = 0; i < models.size(); ++i) {
                try {
                    // Settings are checked for the whole list before solving starts, so one
                    // refused model refuses the call. The index counts from 0: the third model is
                    // reported as model 2.
                    chosen.push_back(chooseSettings(models[i]));
                } catch (const py::value_error& refused) {
                    throw py::value_error("model " + std::to_string(i) + ": " + refused.what());
                }
            }
            std::vector<SweepPoint> points(chosen.size());
            for (std::size_t i = 0; i < chosen.size(); ++i)
                points[i].chosen = chosen[i];
            // Sized in advance, so solves on different threads write to separate elements and need
            // no lock.
            std::vector<std::shared_ptr<Solved>> solved(chosen.size());
            std::vector<std::string> errors(chosen.size());
            Interruption interruption;
            {
                // Same order as in solveReleased, for the same reasons, but the turn and the
                // worker count are held for the whole sweep.
                py::gil_scoped_release released;
                std::unique_lock<std::mutex> turn(deviceTurn, std::defer_lock);
                if (solver == Solver::device)
                    turn.lock();
                WorkersFor set(asked);
                scheduleSolves(solver, points, [&](int i, DevicePlacement placement) {
                    const std::size_t at = static_cast<std::size_t>(i);
                    // Models not yet started are skipped after an interruption. Their null result
                    // and empty message go unseen, because the call raises below.
                    if (interruption.raised.load())
                        return;
                    try {
                        // Here the schedule chooses the placement, where a single solve uses the
                        // process's.
                        solved[at] = solveOne(chosen[at], solver, placement, interruption, errors[at]);
                    } catch (const std::bad_alloc&) {
                        // Running out of memory becomes this model's message, so the other models'
                        // results are kept.
                        errors[at] = "out of memory";
                    }
                });
            }
            raiseIfInterrupted(interruption);
            py::list results;
            // Results keep the order of the models, and a failed one holds its message as a str in
            // its place, so callers must check the type of an entry.
            for (std::size_t i = 0; i < solved.size(); ++i)
                results.append(solved[i] != nullptr ? py::cast(solved[i]) : py::str(errors[i]));
            return results;
        },
        py::arg("models"), py::arg("solver") = "host", py::arg("workers") = py::none(),
        "Solves every model on the sweep engine: a list of results, or for a failed solve its message.");
}
