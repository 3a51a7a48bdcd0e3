/*
 * Words the message that a full-search step still moves a warm search's result, from figures in
 * info; it tests nothing itself.
 */
#include <cstdio>

#include "host.h"

std::string fullSearchDisagreement(const SolveResult& info, double tol)
{
    // snprintf cuts longer text to 319 characters plus the terminator.
    char text[320];
    std::snprintf(text, sizeof text,
                  "its warm search met tol (%g) after %d steps, but one step with the full search from its values "
                  "changes them by %g: the walks stopped on other peaks than bisection finds (VFI_DEVICE_SEARCH=full "
                  "searches every bracket in full)",
                  tol, info.steps, info.fullSearchChange);
    return text;
}
