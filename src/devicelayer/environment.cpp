// The environment variables of the device layer, each read in one place and
// refused as a whole when one of them is malformed, zero, negative or out of
// range, so that no operation runs with a setting the user did not mean.
#include "environment.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "devicelayer.h"

namespace devicelayer {
namespace {

// The value of a decimal number from 1 to most with nothing around it (no
// sign, space or unit), or 0.
unsigned long long wholeNumber(const char* text, unsigned long long most)
{
    if (*text < '0' || *text > '9')
        return 0;
    char* end = nullptr;
    errno = 0;
    const unsigned long long value = std::strtoull(text, &end, 10);
    if (errno == ERANGE || *end != '\0' || value > most)
        return 0;
    return value;
}

// The variable's text, or null when it is unset or empty.
const char* textOf(const char* variable)
{
    const char* text = std::getenv(variable);
    return text != nullptr && *text != '\0' ? text : nullptr;
}

void refuse(Environment& env, const char* variable, const char* text, const std::string& rule)
{
    if (env.problem.empty())
        env.problem = std::string(variable) + "='" + text + "' is not usable: " + rule;
}

Environment read()
{
    Environment env;
    env.memoryCapacity = std::numeric_limits<std::size_t>::max();

    if (const char* text = textOf("VFI_DEVICE_WORKERS")) {
        env.workers = static_cast<int>(wholeNumber(text, maxWorkers));
        if (env.workers == 0)
            refuse(env, "VFI_DEVICE_WORKERS", text,
                   "give the number of device workers, a whole number from 1 to " + std::to_string(maxWorkers));
    }

    if (const char* text = textOf("VFI_DEVICE_MEMORY")) {
        const std::size_t most = std::numeric_limits<std::size_t>::max();
        env.memoryCapacity = wholeNumber(text, most);
        if (env.memoryCapacity == 0) {
            env.memoryCapacity = most;
            refuse(env, "VFI_DEVICE_MEMORY", text,
                   "give the device memory in bytes, a whole number from 1 to " + std::to_string(most));
        }
    }

    if (const char* text = textOf("VFI_DEVICE_FAULT")) {
        const char* colon = std::strchr(text, ':');
        const std::size_t nameLength = colon != nullptr ? static_cast<std::size_t>(colon - text) : 0;
        for (const char* name : faultOperations)
            if (colon != nullptr && std::strlen(name) == nameLength && std::strncmp(name, text, nameLength) == 0)
                env.faultOperation = name;
        const long most = std::numeric_limits<long>::max();
        env.faultCall = colon != nullptr ? static_cast<long>(wholeNumber(colon + 1, most)) : 0;
        if (env.faultOperation == nullptr || env.faultCall == 0) {
            env.faultOperation = nullptr;
            std::string names;
            for (const char* name : faultOperations)
                names += names.empty() ? name : std::string(", ") + name;
            refuse(env, "VFI_DEVICE_FAULT", text,
                   "give <operation>:<n>, the operation one of " + names +
                       " and n the call that fails, a whole number from 1 to " + std::to_string(most));
        }
    }
    return env;
}

}  // namespace

const Environment& environment()
{
    static const Environment instance = read();
    return instance;
}

const char* environmentProblem()
{
    const std::string& problem = environment().problem;
    return problem.empty() ? nullptr : problem.c_str();
}

}  // namespace devicelayer
