// The shares of a launch's blocks in proportion to the workers' speeds.
#include "balance.h"

namespace devicelayer::detail {

void balancedEdges(std::uint32_t blocks, int workers, const double* speeds, std::uint32_t* edges)
{
    const std::uint32_t least = blocks / (static_cast<std::uint32_t>(leastShareDivisor) * workers);
    const double spare = static_cast<double>(blocks - least * static_cast<std::uint32_t>(workers));
    double total = 0.0;
    for (int w = 0; w < workers; ++w)
        total += speeds[w];
    double before = 0.0;  // the speeds of the workers before w
    edges[0] = 0;
    for (int w = 1; w < workers; ++w) {
        before += speeds[w - 1];
        // Rounded, and never past what the shares after w need at least;
        // before / total <= 1 up to rounding, so the edges never fall.
        const auto share = static_cast<std::uint32_t>(spare * (before / total) + 0.5);
        const std::uint32_t edge = least * static_cast<std::uint32_t>(w) + share;
        const std::uint32_t highest = blocks - least * static_cast<std::uint32_t>(workers - w);
        edges[w] = edge < edges[w - 1] + least ? edges[w - 1] + least : edge > highest ? highest : edge;
    }
    edges[workers] = blocks;
}

}  // namespace devicelayer::detail
