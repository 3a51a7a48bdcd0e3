/*
 * Picks the best of nc adjacent next-capital choices for one state, storing its value in *vslot
 * and its index into K, as a double, in *gslot. Brackets of up to three points are compared
 * directly, longer ones by bisection. The two outer overloads only supply the settings and the
 * utility object, then pass everything on to the template. The int and double references are
 * working storage that calls overwrite, so their contents on entry do not matter.
 */
#include "candidateValue.h"
#include "globalvars.h"
#include "host.h"

// Bisection over a single-peaked bracket imin .. imin+nc-1. Each probe compares
// a neighbouring pair and keeps both points, so the loop ends on three
// candidates, settled with one more evaluation. On a bracket that is not
// single-peaked the result may be a local maximum.
template <class Utility>
void binary_max(const Settings& settings, const Utility& u, const int& imin, const int& nc, int& ilo, int& ihi,
                int& imid, int& imid1, double& vlo, double& vhi, double& vtop, const double& w, const double* K,
                const double* EV, double* vslot, double* gslot)
{
    const double beta = settings.beta;
    // m counts from the start of the bracket: EV is indexed by m itself, K by imin + m, so EV must
    // already point at the bracket's first entry.
    const auto F = [&](int m) { return candidateValue(w, K, imin + m, EV[m], u, beta); };

    // With nc = 1 both probes are the same point, and the strict comparison settles on imin.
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

    ilo = 0;
    ihi = nc - 1;
    // nc is at least 4 here, so the body runs at least once and sets vlo and vhi. A gap of 3 or
    // more never shrinks below 2: from 0..4 the probes are 2 and 3, leaving 2..4 or 0..3.
    while (ihi - ilo > 2) {
        imid = (ilo + ihi) / 2;
        imid1 = imid + 1;
        vlo = F(imid);
        vhi = F(imid1);
        if (vhi > vlo) {
            ilo = imid;
        } else {
            ihi = imid1;
        }
    }
    // Three candidates ilo, ilo+1, ihi remain; the last pair compared holds two of them.
    int best;
    double vbest;
    // The last probe raised ilo, so vlo is F(ilo) and vhi is F(ilo + 1); only ihi is unevaluated.
    // A tie goes to ihi.
    if (vhi > vlo) {
        vlo = F(ihi);
        if (vhi > vlo) {
            best = ilo + 1;
            vbest = vhi;
        } else {
            best = ihi;
            vbest = vlo;
        }
    } else {
        // Here vlo is F(ilo + 1), and a tie keeps ilo + 1, whereas the three-point case above
        // keeps the lowest index.
        vhi = F(ilo);
        if (vhi > vlo) {
            best = ilo;
            vbest = vhi;
        } else {
            best = ilo + 1;
            vbest = vlo;
        }
    }
    *vslot = vbest;
    *gslot = static_cast<double>(imin + best);
}

template void binary_max(const Settings&, const PowerUtility&, const int&, const int&, int&, int&, int&, int&, double&,
                         double&, double&, const double&, const double*, const double*, double*, double*);
template void binary_max(const Settings&, const LogUtility&, const int&, const int&, int&, int&, int&, int&, double&,
                         double&, double&, const double&, const double*, const double*, double*, double*);

void binary_max(const Settings& settings, const int& imin, const int& nc, int& ilo, int& ihi, int& imid, int& imid1,
                double& vlo, double& vhi, double& vtop, const double& w, const double* K, const double* EV,
                double* vslot, double* gslot)
{
    withUtility(settings.eta, [&](const auto& u) {
        binary_max(settings, u, imin, nc, ilo, ihi, imid, imid1, vlo, vhi, vtop, w, K, EV, vslot, gslot);
    });
}

void binary_max(const int& imin, const int& nc, int& ilo, int& ihi, int& imid, int& imid1, double& vlo, double& vhi,
                double& vtop, const double& w, const double* K, const double* EV, double* vslot, double* gslot)
{
    binary_max(buildSettings, imin, nc, ilo, ihi, imid, imid1, vlo, vhi, vtop, w, K, EV, vslot, gslot);
}
