#pragma once
// What a solve did, for callers that want more than the value and policy
// arrays. The solvers fill it when they are handed one.
struct SolveInfo {
    int steps = 0;         // Bellman steps run
    double change = 1.0;   // the last change of the value function (signed)
    bool stepCapReached = false;  // stopped after maxsteps steps without converging
    // Called after every step with the steps done and the change, when set.
    void (*onStep)(int steps, double change, void* context) = nullptr;
    void* context = nullptr;
    // The GPU solver prints its two timing lines unless this is false.
    bool printTimes = true;
};
