#pragma once
// Candidate values F(0), F(1), ... and the offset each maximiser must choose,
// shared by the tests of the host and the device forms.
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
