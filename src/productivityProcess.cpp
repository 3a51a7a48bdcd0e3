/*
 * Hands Z and P to the discretisation method the settings choose; the shorter overload does so
 * with buildSettings.
 */
#include "globalvars.h"
#include "host.h"

void productivityProcess(const Settings& settings, double* Z, double* P)
{
    if (settings.shock_discretisation == ShockDiscretisation::rouwenhorst)
        rouwenhorst(settings, Z, P);
    else
        ar1(settings, settings.tauchen_width, Z, P);
}

void productivityProcess(double* Z, double* P) { productivityProcess(buildSettings, Z, P); }
