#include "candidateValue.h"
#include "host.h"

// Bisection over a single-peaked bracket imin .. imin+nc-1. Each probe compares
// a neighbouring pair and keeps both points, so the loop ends on three
// candidates, settled with one more evaluation. On a bracket that is not
// single-peaked the result may be a local maximum.
void binary_max(const int& imin, const int& nc, int& ilo, int& ihi, int& imid, int& imid1,
                double& vlo, double& vhi, double& vtop, const double& w, const double* K,
                const double* EV, double* vslot, double* gslot) {
    const int first = imin;
    const double resources = w;
    const auto F = [&](int m) { return candidateValue(resources, K, first + m, EV[m]); };

    if (nc <= 2) {
        vlo = F(0);
        vhi = F(nc - 1);
        if (vhi > vlo) {
            *vslot = vhi;
            *gslot = static_cast<double>(imin + nc - 1);
        } else {
            *vslot = vlo;
            *gslot = static_cast<double>(imin);
        }
        return;
    }
    if (nc == 3) {
        vlo = F(0);
        vhi = F(1);
        vtop = F(2);
        *vslot = vlo;
        *gslot = static_cast<double>(imin);
        if (vhi > *vslot) {
            *vslot = vhi;
            *gslot = static_cast<double>(imin + 1);
        }
        if (vtop > *vslot) {
            *vslot = vtop;
            *gslot = static_cast<double>(imin + 2);
        }
        return;
    }

    // The bisection runs on local copies, which stay in registers across the
    // calls of pow; the caller's scratch variables receive their last values.
    int lo = 0;
    int hi = nc - 1;
    int mid = 0;
    int mid1 = 0;
    double flo = 0.0;
    double fhi = 0.0;
    while (hi - lo > 2) {
        mid = (lo + hi) / 2;
        mid1 = mid + 1;
        flo = F(mid);
        fhi = F(mid1);
        if (fhi > flo) {
            lo = mid;
        } else {
            hi = mid1;
        }
    }
    // Three candidates lo, lo+1, hi remain; the last pair compared holds two of them.
    int best;
    double vbest;
    if (fhi > flo) {
        flo = F(hi);
        if (fhi > flo) {
            best = lo + 1;
            vbest = fhi;
        } else {
            best = hi;
            vbest = flo;
        }
    } else {
        fhi = F(lo);
        if (fhi > flo) {
            best = lo;
            vbest = fhi;
        } else {
            best = lo + 1;
            vbest = flo;
        }
    }
    ilo = lo;
    ihi = hi;
    imid = mid;
    imid1 = mid1;
    vlo = flo;
    vhi = fhi;
    *vslot = vbest;
    *gslot = static_cast<double>(imin + best);
}
