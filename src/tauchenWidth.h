#pragma once
// Tauchen's width (`lambda` of ar1): the productivity grid spans this many
// unconditional standard deviations of log productivity on each side of its mean.
inline constexpr double tauchenWidth = 3.0;
