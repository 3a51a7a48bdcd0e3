#pragma once
// The programs' command lines, read the same way: one message for a missing
// value, an unknown option or a value where none belongs.

#include <functional>
#include <string>

struct option;

// Runs getopt_long over argv from its start (so it can run more than once in
// one process), calling onOption with each option's letter while optarg holds
// its value. A missing value or an unknown option, or onOption's false (with
// error set), ends it with false and a one-line message in error, the option
// as the user wrote it; on success optind is the first operand's index.
// shortOptions begins with ':' (or "+:" to stop at the first operand).
bool readOptions(int argc, char* const* argv, const char* shortOptions, const option* longOptions,
                 const std::function<bool(int letter)>& onOption, std::string& error);
