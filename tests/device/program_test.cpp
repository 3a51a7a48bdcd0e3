// The vfi program as built (VFI_PROGRAM): six lines in order with their
// labels, numbers that parse, a small value difference and a policy
// difference that is a whole number; and, with too little device memory, a
// message on stderr and a non-zero exit status; output that cannot be
// written is a failure too.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct ProgramRun {
    std::string output;
    int status;
};

ProgramRun runProgram(const std::string& command)
{
    ProgramRun r{"", -1};
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return r;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        r.output.append(buffer, n);
    const int status = pclose(pipe);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

TEST(VfiProgram, PrintsSixLabelledLinesInOrder)
{
    const ProgramRun r = runProgram(VFI_PROGRAM);
    ASSERT_EQ(r.status, 0) << r.output;
    const std::vector<std::string> labels = {
        "GPU Memory Allocation: ",
        "GPU Solve Time: ",
        "GPU Total Time: ",
        "CPU Solve Time: ",
        "Max Absolute Difference for CPU and GPU Value Functions : ",
        "Max Absolute Difference for CPU and GPU Policy Functions : ",
    };
    std::istringstream out(r.output);
    std::vector<double> numbers;
    std::string line;
    for (const std::string& label : labels) {
        ASSERT_TRUE(std::getline(out, line)) << "missing: " << label << "\n" << r.output;
        ASSERT_EQ(line.substr(0, label.size()), label) << r.output;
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
    const ProgramRun r = runProgram(std::string("VFI_DEVICE_MEMORY=1000 ") + VFI_PROGRAM + " 2>&1");
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.output.find("vfi: deviceMalloc failed for"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("GPU Solve Time"), std::string::npos) << r.output;
}

// Standard output on a full device and closed: the lines are lost, so the
// run fails with a message on stderr (the pipe here carries stderr only).
TEST(VfiProgram, OutputThatCannotBeWrittenEndsItWithAMessageAndAFailureStatus)
{
    for (const char* redirect : {">/dev/full", ">&-"}) {
        const ProgramRun r = runProgram(std::string(VFI_PROGRAM) + " 2>&1 " + redirect);
        EXPECT_EQ(r.status, 1) << redirect << ": " << r.output;
        EXPECT_EQ(r.output, "vfi: write error on standard output\n") << redirect;
    }
}

}  // namespace
