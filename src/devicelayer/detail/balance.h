#pragma once
// How a launch shares its blocks among the workers: in proportion to how
// fast each worker ran the blocks of its own share in the launches before,
// so that they finish together although the system runs some cores slower
// than others and some blocks take longer than others, while each worker
// keeps nearly the same blocks, and their data in its cache, from one launch
// to the next.
#include <cstdint>

namespace devicelayer::detail {

// Every share holds at least blocks / (leastShareDivisor * workers) blocks,
// so that no worker's share becomes too small to measure its speed on.
inline constexpr int leastShareDivisor = 4;

// The edges of the shares of `blocks` blocks among `workers` workers of the
// given speeds (blocks a unit of time, every one positive and finite):
// worker w's share is [edges[w], edges[w + 1]); edges[0] = 0 and
// edges[workers] = blocks.
void balancedEdges(std::uint32_t blocks, int workers, const double* speeds, std::uint32_t* edges);

}  // namespace devicelayer::detail
