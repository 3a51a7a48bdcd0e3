/*
 * Builds the --help text as one string: the program name goes into the usage line and the rest is
 * fixed, so a change to the options in parseOptions has to be repeated here by hand.
 */
#include "solution.h"

std::string usageText(const char* program) {
    // The std::string comes first because two bare char pointers cannot be added. The adjacent
    // literals after the last + are joined at compile time, so they are appended in one go, and
    // each needs its own \n. program must not be null.
    return std::string("Usage: ") + program + " [--solver host|device] [-o FILE.csv]\n" +
           "\n"
           "Solves the stochastic growth model once with the settings this program was\n"
           "built with, prints a short summary with the Euler-equation errors of the\n"
           "policy, and optionally writes the solution to disk.\n"
           "\n"
           "Options:\n"
           "  -s, --solver NAME   host (default): the single-threaded host solver;\n"
           "                      device: the data-parallel device solver\n"
           "  -o, --output FILE   write the solution as CSV to FILE and its metadata as\n"
           "                      JSON beside it (FILE with .csv replaced by .json)\n"
           "  -h, --help          print this help and exit\n"
           "\n"
           "CSV columns, one row per state, capital index outer:\n"
           "  k_index,k,z_index,z,value,policy_index,k_next,consumption\n"
           "\n"
           "Progress (steps and the current change) is shown on standard error when it\n"
           "is a terminal. Exit status: 0 on success, 1 when a file cannot be written,\n"
           "2 for a usage error, 3 when the solve stopped without converging (the\n"
           "files are still written, with \"converged\": false in the metadata).\n";
}
