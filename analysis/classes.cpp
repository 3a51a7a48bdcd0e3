// The recurrent classes of the chain: its closed communicating classes,
// found by Tarjan's strongly connected components (iterative, so a long chain
// of states needs no deep call stack).
#include <algorithm>
#include <utility>

#include "analysis.h"

namespace {

// The l-th successor of state s, or -1 where P gives it no probability.
long successor(const Chain& chain, long s, int l)
{
    if (chain.P[(s % chain.nz) * chain.nz + l] <= 0)
        return -1;
    return static_cast<long>(chain.policy[s]) * chain.nz + l;
}

}  // namespace

RecurrentClasses recurrentClasses(const Chain& chain, long startState)
{
    const long n = chain.states();
    const int nz = chain.nz;
    std::vector<int> component(n, -1), index(n, -1), low(n, 0);
    std::vector<char> onStack(n, 0);
    std::vector<long> stack;
    std::vector<std::pair<long, int>> calls;  // state, next successor to look at
    int components = 0, counter = 0;
    for (long root = 0; root < n; ++root) {
        if (index[root] >= 0)
            continue;
        calls.emplace_back(root, 0);
        index[root] = low[root] = counter++;
        stack.push_back(root);
        onStack[root] = 1;
        while (!calls.empty()) {
            auto& [s, l] = calls.back();
            if (l < nz) {
                const long t = successor(chain, s, l++);
                if (t < 0)
                    continue;
                if (index[t] < 0) {
                    index[t] = low[t] = counter++;
                    stack.push_back(t);
                    onStack[t] = 1;
                    calls.emplace_back(t, 0);
                } else if (onStack[t]) {
                    low[s] = std::min(low[s], index[t]);
                }
                continue;
            }
            const long done = s;
            calls.pop_back();
            if (!calls.empty())
                low[calls.back().first] = std::min(low[calls.back().first], low[done]);
            if (low[done] == index[done]) {
                long t;
                do {
                    t = stack.back();
                    stack.pop_back();
                    onStack[t] = 0;
                    component[t] = components;
                } while (t != done);
                ++components;
            }
        }
    }

    // A component is closed when no successor of its states lies outside it.
    std::vector<char> closed(components, 1);
    for (long s = 0; s < n; ++s)
        for (int l = 0; l < nz; ++l) {
            const long t = successor(chain, s, l);
            if (t >= 0 && component[t] != component[s])
                closed[component[s]] = 0;
        }
    RecurrentClasses result;
    std::vector<int> numbering(components, -1);
    result.classOf.assign(n, -1);
    for (long s = 0; s < n; ++s) {
        const int c = component[s];
        if (!closed[c])
            continue;
        if (numbering[c] < 0) {
            numbering[c] = result.count++;
            result.sizes.push_back(0);
        }
        result.classOf[s] = numbering[c];
        ++result.sizes[numbering[c]];
    }

    // The classes the start reaches, by a search over its successors.
    result.startState = startState;
    std::vector<char> seen(n, 0);
    std::vector<long> frontier{startState};
    seen[startState] = 1;
    std::vector<char> reached(result.count, 0);
    while (!frontier.empty()) {
        const long s = frontier.back();
        frontier.pop_back();
        if (result.classOf[s] >= 0) {
            reached[result.classOf[s]] = 1;
            continue;  // a closed class: nothing beyond it
        }
        for (int l = 0; l < nz; ++l) {
            const long t = successor(chain, s, l);
            if (t >= 0 && !seen[t]) {
                seen[t] = 1;
                frontier.push_back(t);
            }
        }
    }
    const long reachedCount = std::count(reached.begin(), reached.end(), 1);
    result.chosen = static_cast<int>(std::find(reached.begin(), reached.end(), 1) - reached.begin());
    result.startReachesSeveral = reachedCount > 1;
    return result;
}
