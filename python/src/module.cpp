// vfi._core: the compiled part of the Python package vfi.
#include "bindings.h"

PYBIND11_MODULE(_core, m)
{
    m.doc() = "The solvers, the sweep engine and the analysis of vfi, for the package's Python face.";
    bindSettings(m);
    bindSolve(m);
    bindAnalyse(m);
}
