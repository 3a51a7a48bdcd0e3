// vfi-analyse's analysis of a solve from Python, on the solve's own arrays
// rather than its files, and the controlled Markov chain it works on.
#include <pybind11/stl.h>

#include "analysis.h"
#include "bindings.h"

namespace {

// An array that owns data, moved into it without a copy.
template <class T>
py::array ownedArray(std::vector<T>&& data, std::vector<py::ssize_t> shape)
{
    // The vector itself moves to the heap, so its buffer stays put for as long as the capsule
    // holds it. The capsule's deleter frees it once the last array or view based on it is gone.
    auto* held = new std::vector<T>(std::move(data));
    py::capsule owner(held, [](void* p) { delete static_cast<std::vector<T>*>(p); });
    // Passing owner as the base makes pybind11 wrap the buffer; without a base it would copy the
    // data. No strides are given, so the layout is row-major: with shape {3, 2}, entry (2, 1) is
    // element 2*2 + 1 = 5, the same i*nz + j order the states use.
    return py::array(py::dtype::of<T>(), shape, held->data(), owner);
}

// What the analysis reads of a written pair, taken from the solve itself:
// the same numbers the CSV and its metadata carry.
SolutionPair pairOf(const Solved& s)
{
    const Settings& settings = s.chosen.values;
    SolutionPair pair;
    pair.eta = settings.eta, pair.beta = settings.beta, pair.alpha = settings.alpha, pair.delta = settings.delta;
    pair.mu = settings.mu, pair.rho = settings.rho, pair.sigma = settings.sigma;
    pair.nk = settings.nk, pair.nz = settings.nz;
    pair.converged = s.run.converged;
    pair.solver = solverName(s.run.solver);
    pair.K = s.result.K, pair.Z = s.result.Z, pair.P = s.result.P;
    // Assigned through iterators, so each entry converts to the element type of pair.policy and
    // the two containers need not be of the same type.
    pair.policy.assign(s.policy.begin(), s.policy.end());
    return pair;
}

py::dict momentDict(const Moment& m)
{
    py::dict d;
    d["mean"] = m.mean;
    d["sd"] = m.sd;
    d["autocorrelation"] = m.autocorrelation;
    d["correlation_with_output"] = m.correlationWithOutput;
    return d;
}

// Serves both the stationary moments and the simulation's sample moments, so the two dicts share
// their keys and can be compared entry by entry.
py::dict momentsDict(const Moments& m)
{
    py::dict d;
    d["k"] = momentDict(m.k);
    d["y"] = momentDict(m.y);
    d["c"] = momentDict(m.c);
    d["i"] = momentDict(m.i);
    d["z"] = momentDict(m.z);
    d["log_z"] = momentDict(m.logZ);
    return d;
}

// Shared by analyse and MarkovChain.treatment, which therefore report the same keys.
py::dict treatmentDict(const TransitionTreatment& t)
{
    py::dict d;
    d["clamped_entries"] = t.clampedEntries;
    d["most_negative"] = t.mostNegative;
    d["largest_row_error"] = t.largestRowError;
    d["renormalised_rows"] = t.renormalisedRows;
    d["monotone_slack"] = t.monotoneSlack;
    return d;
}

// Taken by value: a caller that passes a member of its result pays for one copy and keeps the
// member intact, and that copy then moves into the array.
py::array asArray(std::vector<double> values)
{
    // Read while values still holds its elements; after the move inside ownedArray its size could
    // not be relied on.
    const auto n = static_cast<py::ssize_t>(values.size());
    return ownedArray(std::move(values), {n});
}

// The controlled chain of a solve, with the pair it was made from.
struct MarkovChain {
    SolutionPair pair;
    Chain chain;
};

// Checks only the number of values, not the shape. With nk=3 and nz=2, arrays of shape (3, 2) and
// (6,) both pass, and so does (2, 3), read in row order. The c_style flag gives contiguous
// row-major data, which is what lets the range below be read as one flat run.
std::vector<double> stateVector(const MarkovChain& mc, const py::array_t<double, py::array::c_style>& values,
                                const char* what)
{
    if (values.size() != mc.chain.states())
        throw py::value_error(std::string(what) + " must hold nk*nz = " + std::to_string(mc.chain.states()) +
                              " values, one per state (i*nz + j); it holds " + std::to_string(values.size()));
    // Copied while the GIL is held, so the callers can compute without it and never touch memory
    // that Python code may change meanwhile.
    return std::vector<double>(values.data(), values.data() + values.size());
}

}  // namespace

// The functions bound here follow one pattern: check the arguments and copy what is needed,
// release the GIL for the long computations alone, then build the Python objects with the GIL held
// again. A refused argument or a failed analysis reaches Python as a ValueError.
void bindAnalyse(py::module_& m)
{
    m.def(
        "analyse",
        [](const Solved& s, int periods, const std::string& shock, long simulate, std::uint64_t seed) {
            if (periods < 0)
                throw py::value_error("periods=" + std::to_string(periods) + " is refused: it must be at least 0");
            if (shock != "up" && shock != "down")
                throw py::value_error("shock=\"" + shock + "\" is refused: it must be \"up\" or \"down\"");
            // Zero is accepted here, unlike in MarkovChain.simulate, which needs at least one
            // period.
            if (simulate < 0 || simulate > maxSimulatedPeriods)
                throw py::value_error("simulate=" + std::to_string(simulate) +
                                      " is refused: it must lie between 0 and " + std::to_string(maxSimulatedPeriods));
            AnalysisOptions options;
            options.periods = periods;
            // The check above leaves only "up" and "down", so the other branch can only mean
            // "down".
            options.shock = shock == "up" ? Shock::up : Shock::down;
            options.simulate = simulate;
            options.seed = seed;
            const SolutionPair pair = pairOf(s);
            AnalysisResult r;
            std::string error;
            // Declared outside the block, since the result is needed after the GIL is back.
            bool made;
            {
                // Until the block ends no Python object may be touched: analysePair gets only C++
                // locals. The destructor takes the GIL back, also when an exception leaves the
                // block.
                py::gil_scoped_release released;
                made = analysePair(pair, options, r, error);
            }
            if (!made)
                throw py::value_error(error);
            const StationaryDistribution& d = r.distribution;
            py::dict out;
            // d refers into r and is const, so the masses are copied explicitly and the copy is
            // moved. State i*nz + j lands at [i, j].
            out["distribution"] = ownedArray(std::vector<double>(d.mass), {pair.nk, pair.nz});
            out["distribution_method"] = d.method;
            out["distribution_iterations"] = d.iterations;
            out["residual_l1"] = d.residualL1;
            // A negative bound becomes None, while 0 stays 0.0. Both branches are cast to
            // py::object because the conditional needs a common type.
            out["error_bound_l1"] =
                d.errorBoundL1 < 0 ? py::object(py::none()) : py::object(py::float_(d.errorBoundL1));
            out["bound_note"] = d.boundNote;
            out["recurrent_classes"] = r.classes.count;
            out["moments"] = momentsDict(r.moments);
            out["mass_at_k_min"] = r.edges.massAtKMin;
            out["mass_at_k_max"] = r.edges.massAtKMax;
            out["grid_edges_negligible"] = r.edges.negligible;
            out["steady_capital"] = r.steadyCapital;
            out["treatment"] = treatmentDict(r.chain.treatment);
            py::dict irf;
            irf["shock"] = shock;
            irf["periods"] = periods;
            irf["k"] = asArray(r.irf.k);
            irf["y"] = asArray(r.irf.y);
            irf["c"] = asArray(r.irf.c);
            irf["i"] = asArray(r.irf.i);
            irf["z"] = asArray(r.irf.z);
            py::dict levels;
            levels["k"] = r.irf.inLevels.k;
            levels["y"] = r.irf.inLevels.y;
            levels["c"] = r.irf.inLevels.c;
            levels["i"] = r.irf.inLevels.i;
            levels["z"] = r.irf.inLevels.z;
            irf["in_levels"] = levels;
            irf["shifted_mass"] = r.irf.shiftedMass;
            out["irf"] = irf;
            // The "simulation" key is absent, not None, when nothing was simulated, so Python code
            // must test for it.
            if (r.simulated) {
                py::dict path;
                path["seed"] = r.path.seed;
                path["start_state"] = r.path.startState;
                // Taken before kIndex is moved from, and used as the length of both arrays, so
                // zIndex must hold as many entries as kIndex.
                const auto periodsRun = static_cast<py::ssize_t>(r.path.kIndex.size());
                path["k_index"] = ownedArray(std::move(r.path.kIndex), {periodsRun});
                path["z_index"] = ownedArray(std::move(r.path.zIndex), {periodsRun});
                path["sample_moments"] = momentsDict(r.sample);
                out["simulation"] = path;
            }
            return out;
        },
        py::arg("solved"), py::arg("periods") = 200, py::arg("shock") = "up", py::arg("simulate") = 0,
        py::arg("seed") = 1, "vfi-analyse's analysis of a solve, as a dict.");

    // The shared_ptr holder matches what markov_chain returns. No constructor is bound here, so
    // Python code gets a chain from that function.
    py::class_<MarkovChain, std::shared_ptr<MarkovChain>>(m, "MarkovChain")
        .def_property_readonly("nk", [](const MarkovChain& c) { return c.chain.nk; })
        .def_property_readonly("nz", [](const MarkovChain& c) { return c.chain.nz; })
        .def_property_readonly("n_states", [](const MarkovChain& c) { return c.chain.states(); })
        .def_property_readonly("P",
                               [](py::object self) {
                                   // The getter takes the Python object rather than a C++
                                   // reference, because viewOf is given the owner along with the
                                   // data. The numbers belong to the chain, so an array over them
                                   // is valid only while the chain lives.
                                   const MarkovChain& c = self.cast<const MarkovChain&>();
                                   return viewOf(c.chain.P, {c.chain.nz, c.chain.nz}, self);
                               })
        .def_property_readonly("policy",
                               [](py::object self) {
                                   const MarkovChain& c = self.cast<const MarkovChain&>();
                                   return viewOf(c.chain.policy, {c.chain.nk, c.chain.nz}, self);
                               })
        .def_property_readonly("treatment", [](const MarkovChain& c) { return treatmentDict(c.chain.treatment); })
        .def_property_readonly("policy_monotone", [](const MarkovChain& c) { return c.chain.policyMonotone; })
        .def(
            "push_forward",
            [](const MarkovChain& c, const py::array_t<double, py::array::c_style>& mass) {
                // Fixes the size too: in holds exactly nk*nz values from here on, and next is
                // sized to match before pushForward fills it.
                const std::vector<double> in = stateVector(c, mass, "the distribution");
                std::vector<double> next(in.size());
                {
                    py::gil_scoped_release released;
                    pushForward(c.chain, in, next);
                }
                // The result is always nk by nz, even when the caller passed a flat array.
                return ownedArray(std::move(next), {c.chain.nk, c.chain.nz});
            },
            py::arg("mass"), "The distribution one period on: mass T.")
        .def(
            "expect_next",
            [](const MarkovChain& c, const py::array_t<double, py::array::c_style>& f) {
                // The counterpart of push_forward on the same T: summing push_forward(m) * f over
                // the states gives the same number as summing m * expect_next(f), up to rounding.
                // That makes a handy check after a change to either.
                const std::vector<double> in = stateVector(c, f, "f");
                std::vector<double> next(in.size());
                {
                    py::gil_scoped_release released;
                    expectNext(c.chain, in, next);
                }
                return ownedArray(std::move(next), {c.chain.nk, c.chain.nz});
            },
            py::arg("f"), "Each state's expected value of f next period: T f.")
        .def(
            "simulate",
            [](const MarkovChain& c, long periods, long start, std::uint64_t seed) {
                if (periods < 1 || periods > maxSimulatedPeriods)
                    throw py::value_error("periods=" + std::to_string(periods) +
                                          " is refused: it must lie between 1 and " +
                                          std::to_string(maxSimulatedPeriods));
                // With nk=3 and nz=2 the states run from 0 to 5, and start=5 means i=2, j=1.
                if (start < 0 || start >= c.chain.states())
                    throw py::value_error("start=" + std::to_string(start) + " is refused: it must be a state 0 .. " +
                                          std::to_string(c.chain.states() - 1));
                SimulatedPath path;
                {
                    py::gil_scoped_release released;
                    path = simulate(c.chain, start, periods, seed);
                }
                py::dict out;
                // One length serves both arrays and is read before the first move empties kIndex.
                const auto n = static_cast<py::ssize_t>(path.kIndex.size());
                out["k_index"] = ownedArray(std::move(path.kIndex), {n});
                out["z_index"] = ownedArray(std::move(path.zIndex), {n});
                return out;
            },
            py::arg("periods"), py::arg("start"), py::arg("seed") = 1,
            "A path of states from start (i*nz + j), as vfi-analyse --simulate draws it.");

    m.def(
        "markov_chain",
        [](const Solved& s) {
            auto mc = std::make_shared<MarkovChain>();
            mc->pair = pairOf(s);
            std::string error;
            // Built from the member, so the pair lives as long as its chain. On failure the
            // shared_ptr frees the half-made object and Python sees only the ValueError.
            if (!makeChain(mc->pair, mc->chain, error))
                throw py::value_error(error);
            return mc;
        },
        py::arg("solved"), "The chain on states i*nz + j the analysis uses: P's rounding negatives clamped.");
}
