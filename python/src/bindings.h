#pragma once
// The compiled core of the Python package vfi (vfi._core). The pure-Python
// face (python/vfi/) builds the user's objects on these; each file here binds
// one concern.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <memory>
#include <string>
#include <vector>

#include "settingsText.h"
#include "solution.h"

namespace py = pybind11;

// ---- settings (settingsBinding.cpp) -----------------------------------------

// The settings of a model: the build's, changed by (name, text) assignments
// in order, then checked by the run-time rules. Throws ValueError with the
// rule's message (every refusal, one a line).
ChosenSettings chooseSettings(const std::vector<std::pair<std::string, std::string>>& assignments);

// The settings as a dict of Python values: numbers as float or int, the
// maximiser, the device search and the discretisation as their written words.
py::dict settingsDict(const Settings& settings);

void bindSettings(py::module_& m);

// ---- solves (solveBinding.cpp) ----------------------------------------------

// One solve's result, held whole: the arrays the Python side sees are views
// of these vectors that keep this object alive, and to_files writes them as
// vfi-solution writes its pair.
struct Solved {
    ChosenSettings chosen;
    RunRecord run;
    SolveResult result;  // steps, change and the grids K, Z, P the solver built
    std::vector<double> V, G, eulerLog10, kNext, consumption;
    std::vector<std::int64_t> policy;
};

// A read-only NumPy array of shape over data, which keeps owner alive
// instead of copying.
template <class T>
py::array viewOf(const std::vector<T>& data, std::vector<py::ssize_t> shape, py::handle owner)
{
    py::array array(py::dtype::of<T>(), shape, data.data(), owner);
    py::detail::array_proxy(array.ptr())->flags &= ~py::detail::npy_api::NPY_ARRAY_WRITEABLE_;
    return array;
}

void bindSolve(py::module_& m);

// ---- the analysis (analyseBinding.cpp) --------------------------------------

void bindAnalyse(py::module_& m);
