#pragma once
// Whether the build's device can run a solve on this machine.

#include <string>

// Empty when the device solver can run here; otherwise why it cannot (a CUDA
// build on a machine without a usable GPU), for the reason of a skipped test.
std::string deviceUnavailableReason();
