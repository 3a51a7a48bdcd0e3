// The vfi program as built (VFI_PROGRAM in the environment): six lines in order with their
// labels, numbers that parse, a small value difference and a policy
// difference that is a whole number; and, with too little device memory, a
// message on stderr and a non-zero exit status; output that cannot be
// written is a failure too.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "programRun.h"

namespace {

// Runs command in a shell, which reads its redirections; standard output captured.
ProgramRun runCommand(const std::string& command) { return runProgram("/bin/sh", {"-c", command}); }

// The program under test: its path, which holds no character the shell reads.
std::string program()
{
    const char* path = std::getenv("VFI_PROGRAM");
    if (path == nullptr || *path == '\0') {
        ADD_FAILURE() << "VFI_PROGRAM names no program";
        return "false";
    }
    return path;
}

TEST(VfiProgram, PrintsSixLabelledLinesInOrder)
{
    const ProgramRun r = runCommand(program());
    ASSERT_EQ(r.exitCode, 0) << r.out;
    const std::vector<std::string> labels = {
        "GPU Memory Allocation: ",
        "GPU Solve Time: ",
        "GPU Total Time: ",
        "CPU Solve Time: ",
        "Max Absolute Difference for CPU and GPU Value Functions : ",
        "Max Absolute Difference for CPU and GPU Policy Functions : ",
    };
    std::istringstream out(r.out);
    std::vector<double> numbers;
    std::string line;
    for (const std::string& label : labels) {
        ASSERT_TRUE(std::getline(out, line)) << "missing: " << label << "\n" << r.out;
        ASSERT_EQ(line.substr(0, label.size()), label) << r.out;
        const std::string number = line.substr(label.size());
        std::size_t used = 0;
        numbers.push_back(std::stod(number, &used));
        ASSERT_EQ(used, number.size()) << "not a number: '" << number << "'";
        ASSERT_TRUE(std::isfinite(numbers.back())) << line;
    }
    EXPECT_FALSE(std::getline(out, line)) << "a seventh line: " << line;

    for (int k = 0; k < 4; ++k)
        EXPECT_GE(numbers[k], 0.0) << labels[k];
    EXPECT_GE(numbers[2], numbers[1]) << "the total covers the solve";
    EXPECT_LT(std::fabs(numbers[4]), 1e-6) << "value difference";
    EXPECT_EQ(numbers[5], std::trunc(numbers[5])) << "policy difference";
    EXPECT_LE(std::fabs(numbers[5]), 1.0) << "policy difference";
}

TEST(VfiProgram, TooLittleDeviceMemoryEndsItWithAMessageAndAFailureStatus)
{
    const ProgramRun r = runCommand("VFI_DEVICE_MEMORY=1000 " + program() + " 2>&1");
    EXPECT_NE(r.exitCode, 0);
    EXPECT_NE(r.out.find("vfi: deviceMalloc failed for"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("GPU Solve Time"), std::string::npos) << r.out;
}

// Standard output on a full device and closed: the lines are lost, so the
// run fails with a message on stderr (the output captured here is stderr only).
TEST(VfiProgram, OutputThatCannotBeWrittenEndsItWithAMessageAndAFailureStatus)
{
    for (const char* redirect : {">/dev/full", ">&-"}) {
        const ProgramRun r = runCommand(program() + " 2>&1 " + redirect);
        EXPECT_EQ(r.exitCode, 1) << redirect << ": " << r.out;
        EXPECT_EQ(r.out, "vfi: write error on standard output\n") << redirect;
    }
}

}  // namespace
