// How vfi ends when the device fails (VFI_DEVICE_FAULT makes the n-th call of
// one operation fail), when a VFI_DEVICE_* variable is not usable, or when a
// solve gives no usable solution: a message on stderr naming what failed,
// exit status 1, and no result line after the failure. vfi-solution ends the
// same way on a variable it cannot use. In a sanitizer build a leak would
// change the exit status.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "globalvars.h"
#include "programRun.h"
#include "vfiGPU.h"

namespace {

// Runs command (a program and its arguments) with the environment
// assignments of settings before it, as a shell reads them.
ProgramRun runWith(const std::string& settings, const std::string& command)
{
    return runProgram("/bin/sh", {"-c", settings + " " + command});
}

ProgramRun run(const std::string& program, const std::string& fault)
{
    return runWith("VFI_DEVICE_FAULT='" + fault + "'", program);
}

const char* const labels[] = {"GPU Memory Allocation: ", "GPU Solve Time: ", "GPU Total Time: "};

void expectFailure(const ProgramRun& r, const std::string& message, std::size_t linesBefore, const std::string& context)
{
    EXPECT_EQ(r.exitCode, 1) << context << "\n" << r.err;
    EXPECT_NE(r.err.find(message), std::string::npos) << context << ": " << r.err;
    const std::vector<std::string> lines = linesOf(r.out);
    ASSERT_EQ(lines.size(), linesBefore) << context;
    for (std::size_t k = 0; k < linesBefore; ++k)
        EXPECT_EQ(lines[k].rfind(labels[k], 0), 0u) << context << ": " << lines[k];
}

// Steps of a device solve with these settings: the copies back are one per
// step, then V and G.
int deviceSteps()
{
    std::vector<double> V(nk * nz), G(nk * nz);
    SolveResult result;
    testing::internal::CaptureStdout();
    EXPECT_EQ(vfiGPU(V.data(), G.data(), nullptr, &result), 0);
    testing::internal::GetCapturedStdout();
    return result.steps;
}

TEST(VfiFailure, EveryDeviceOperationThatFailsEndsTheProgram)
{
    const int steps = deviceSteps();
    const std::string copyOfV = "copy:" + std::to_string(steps + 1);
    const std::string copyOfG = "copy:" + std::to_string(steps + 2);
    struct Case {
        std::string fault, message;
        std::size_t linesBefore;
    };
    const Case cases[] = {
        {"malloc:1", "vfi: deviceMalloc failed for K: injected fault", 0},
        {"malloc:6", "vfi: deviceMalloc failed for G: injected fault", 0},
        {"launch:1", "vfi: kernel launch failed for ar1: injected fault", 1},
        {"launch:3", "vfi: kernel launch failed for vfInit: injected fault", 1},
        {"launch:4", "vfi: kernel launch failed for vfStep: injected fault", 1},
        {"launch:40", "vfi: kernel launch failed for vfStep: injected fault", 1},
        {"daxpy:1", "vfi: daxpy failed for the change of the value function: injected fault", 1},
        {"idamax:5", "vfi: idamax failed for the change of the value function: injected fault", 1},
        {"copy:1", "vfi: deviceMemcpyToHost failed for the change of the value function: injected fault", 1},
        {copyOfV, "vfi: deviceMemcpyToHost failed for V: injected fault", 2},
        {copyOfG, "vfi: deviceMemcpyToHost failed for G: injected fault", 2},
    };
    for (const Case& c : cases)
        expectFailure(run(VFI_SMALL, c.fault), c.message, c.linesBefore, c.fault);
}

TEST(VfiFailure, DeviceVariablesThatAreNotUsableEndTheProgramsBeforeAnyResult)
{
    struct Case {
        const char* variable;
        const char* value;
    };
    const Case cases[] = {
        {"VFI_DEVICE_WORKERS", "abc"},
        {"VFI_DEVICE_WORKERS", "0"},
        {"VFI_DEVICE_WORKERS", "-3"},
        {"VFI_DEVICE_WORKERS", "2.5"},
        {"VFI_DEVICE_WORKERS", " 4"},
        {"VFI_DEVICE_WORKERS", "1025"},
        {"VFI_DEVICE_WORKERS", "99999999999"},
        {"VFI_DEVICE_MEMORY", "0"},
        {"VFI_DEVICE_MEMORY", "-1000"},
        {"VFI_DEVICE_MEMORY", "1e9"},
        {"VFI_DEVICE_MEMORY", "1000k"},
        {"VFI_DEVICE_MEMORY", "99999999999999999999999"},
        {"VFI_DEVICE_FAULT", "launch"},
        {"VFI_DEVICE_FAULT", "launch:0"},
        {"VFI_DEVICE_FAULT", "launch:-2"},
        {"VFI_DEVICE_FAULT", "launch:x"},
        {"VFI_DEVICE_FAULT", "launch:99999999999999999999"},
        {"VFI_DEVICE_FAULT", "free:1"},
        {"VFI_DEVICE_FAULT", ":3"},
    };
    for (const Case& c : cases) {
        const std::string setting = std::string(c.variable) + "='" + c.value + "'";
        const std::string message = "vfi: " + setting + " is not usable: ";
        expectFailure(runWith(setting, VFI_SMALL), message, 0, setting);
        const ProgramRun solution = runWith(setting, std::string(VFI_SOLUTION_SMALL) + " --solver device");
        EXPECT_EQ(solution.exitCode, 1) << setting << "\n" << solution.err;
        EXPECT_NE(solution.err.find(message), std::string::npos) << setting << ": " << solution.err;
        EXPECT_TRUE(solution.out.empty()) << setting;
    }
}

// Worker threads the system refuses (here: a limit on virtual memory that
// 1024 thread stacks do not fit in) end vfi and vfi-solution --solver device
// before any result, with a message that names the workers started and
// asked for, and status 1.
TEST(VfiFailure, WorkersTheSystemRefusesEndTheProgramsBeforeAnyResult)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer reserves more address space than the limit allows";
#endif
    const std::string setting = "ulimit -v 400000 && VFI_DEVICE_WORKERS=1024";
    const std::string message =
        "of the 1024 worker threads asked for (Resource temporarily unavailable): set "
        "VFI_DEVICE_WORKERS to ";
    expectFailure(runWith(setting, VFI_SMALL), "vfi: the device layer could start only ", 0, setting);
    expectFailure(runWith(setting, VFI_SMALL), message, 0, setting);
    const ProgramRun solution = runWith(setting, std::string(VFI_SOLUTION_SMALL) + " --solver device");
    EXPECT_EQ(solution.exitCode, 1) << solution.err;
    EXPECT_NE(solution.err.find(message), std::string::npos) << solution.err;
    EXPECT_TRUE(solution.out.empty());
}

TEST(VfiFailure, DeviceVariablesInRangeAreAccepted)
{
    // More workers than cores is allowed; an empty variable means its default.
    for (const char* setting :
         {"VFI_DEVICE_WORKERS=20", "VFI_DEVICE_WORKERS= VFI_DEVICE_MEMORY=1000000000 VFI_DEVICE_FAULT="}) {
        const ProgramRun r = runWith(setting, VFI_SMALL);
        EXPECT_EQ(r.exitCode, 0) << setting << "\n" << r.err;
        EXPECT_EQ(linesOf(r.out).size(), 6u) << setting;
    }
}

TEST(VfiFailure, AnUnusableSolutionEndsTheProgram)
{
    // maxsteps 10: the device solve stops unconverged.
    expectFailure(run(VFI_CAPPED, ""),
                  "vfi: the GPU solver did not converge: stopped at maxsteps, 10 steps, last change", 2, "capped");
    // rho 1 makes every number NaN: the first step's change is NaN.
    expectFailure(run(VFI_NAN, ""), "vfi: the GPU solver ended on a change of nan after 1 steps", 2, "nan");
}

}  // namespace
