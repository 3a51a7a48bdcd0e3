#pragma once
// Candidate values F(0), F(1), ... and the offset each maximiser must choose,
// shared by the tests of the host and the device forms.
#include <cmath>
#include <vector>

struct MaximiserCase {
    std::vector<double> F;
    int grid;    // grid_max: the first of equal maxima
    int binary;  // binary_max: its own tie rules, and local maxima off single peaks
};

inline const std::vector<MaximiserCase>& maximiserCases()
{
    static const std::vector<MaximiserCase> cases = {
        {{5}, 0, 0},
        {{5, 5}, 0, 0},
        {{5, 5, 5}, 0, 0},
        {{1, 3, 2, 0}, 1, 1},
        {{3, 3, 2, 1, 0}, 0, 1},
        {{1, 2, 3, 3, 2}, 2, 3},
        {{5, 5, 5, 5, 5, 5, 5}, 0, 1},
        {{0, 1, 2, 3, 4, 5, 6, 7}, 7, 7},
        {{7, 6, 5, 4, 3, 2, 1, 0}, 0, 0},
        {{5, 0, 1, 2, 3, 4, 0}, 0, 5},  // the bisection stops on a local maximum
        {{1, 2, 5}, 2, 2},
        {{1, 5, 2}, 1, 1},
        {{2, 1}, 0, 0},
        {{1, 2}, 1, 1},
    };
    return cases;
}

// Candidates that are NaN, and what each maximiser makes of them as it is: a
// NaN loses every comparison it takes part in, so it is passed over where it
// is compared with a candidate already held, and kept where it is the
// candidate held first (grid_max starts from the first) or where the bisection
// lands on it. Neither maximiser guards against NaN: a solve whose values turn
// non-finite is caught where the solvers report their change and the program
// checks the value function.
inline const std::vector<MaximiserCase>& nanCandidateCases()
{
    static const std::vector<MaximiserCase> cases = {
        {{1, NAN, 3, 2}, 2, 1},                                   // the bisection's first midpoint is the NaN
        {{NAN, 1, 2}, 0, 0},                                      // held first, never displaced
        {{1, 2, NAN}, 1, 1},                                      // passed over
        {{NAN}, 0, 0},          {{0, 1, 2, NAN, 2, 1, 0}, 2, 3},  // the bisection settles on the NaN peak
    };
    return cases;
}

// Equal choice values, with NaN equal to NaN.
inline bool sameValue(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }
