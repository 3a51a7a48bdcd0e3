// The atomic write: the target holds either its old contents or the complete
// new ones, and a failed write leaves no temporary behind.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "solution.h"
#include "testSupport.h"

namespace {

using Entries = std::vector<std::string>;

bool writeText(const std::string& path, const std::string& text, std::string& error) {
    return writeFileAtomically(
        path, [&](std::FILE* out) { return std::fputs(text.c_str(), out) >= 0; }, error);
}

TEST(WriteFileAtomically, CreatesTheFileWithThePlainCreateMode) {
    ScratchDir dir;
    const mode_t old = umask(022);
    std::string error;
    const bool ok = writeText(dir.file("a.csv"), "x,y\n1,2\n", error);
    umask(old);
    ASSERT_TRUE(ok) << error;
    EXPECT_EQ(readFile(dir.file("a.csv")), "x,y\n1,2\n");
    EXPECT_EQ(dir.entries(), Entries{"a.csv"});
    struct stat st;
    ASSERT_EQ(stat(dir.file("a.csv").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST(WriteFileAtomically, ReplacesAnExistingFileWhole) {
    ScratchDir dir;
    std::ofstream(dir.file("a.csv")) << std::string(10000, 'o');
    std::string error;
    ASSERT_TRUE(writeText(dir.file("a.csv"), "short\n", error)) << error;
    EXPECT_EQ(readFile(dir.file("a.csv")), "short\n");
    EXPECT_EQ(dir.entries(), Entries{"a.csv"});
}

// The writer fails half-way, as on a full disk: the old file stays as it was.
TEST(WriteFileAtomically, FailedWriterKeepsTheOldFileAndLeavesNoTemporary) {
    ScratchDir dir;
    std::ofstream(dir.file("a.csv")) << "old\n";
    std::string error;
    const bool ok = writeFileAtomically(
        dir.file("a.csv"),
        [](std::FILE* out) {
            std::fputs("half a line", out);
            errno = ENOSPC;
            return false;
        },
        error);
    EXPECT_FALSE(ok);
    EXPECT_NE(error.find("cannot write " + dir.file("a.csv")), std::string::npos) << error;
    EXPECT_NE(error.find("No space left on device"), std::string::npos) << error;
    EXPECT_EQ(readFile(dir.file("a.csv")), "old\n");
    EXPECT_EQ(dir.entries(), Entries{"a.csv"});
}

// Here the temporary is written in full and only the rename fails.
TEST(WriteFileAtomically, TargetThatIsADirectoryFailsAndLeavesNoTemporary) {
    ScratchDir dir;
    std::filesystem::create_directory(dir.file("a.csv"));
    std::string error;
    EXPECT_FALSE(writeText(dir.file("a.csv"), "data\n", error));
    EXPECT_NE(error.find("cannot replace " + dir.file("a.csv")), std::string::npos) << error;
    EXPECT_EQ(dir.entries(), Entries{"a.csv"});
    EXPECT_TRUE(std::filesystem::is_empty(dir.file("a.csv")));
}

// Directories no file can be created in, even by root.
TEST(WriteFileAtomically, UnwritableDirectoryIsAClearError) {
    ScratchDir dir;
    std::ofstream(dir.file("plain")) << "a file, not a directory\n";
    for (const std::string& path :
         {dir.file("missing/a.csv"), dir.file("plain/a.csv"), std::string("/proc/a.csv")}) {
        std::string error;
        EXPECT_FALSE(writeText(path, "data\n", error)) << path;
        EXPECT_EQ(error.rfind("cannot create a file in ", 0), 0u) << error;
        EXPECT_FALSE(std::filesystem::exists(path)) << path;
    }
    EXPECT_EQ(dir.entries(), Entries{"plain"});
}

TEST(CheckWritable, AcceptsAWritablePathAndLeavesNothing) {
    ScratchDir dir;
    std::string error;
    EXPECT_TRUE(checkWritable(dir.file("a.csv"), error)) << error;
    EXPECT_TRUE(dir.entries().empty());
}

TEST(CheckWritable, RejectsWhatTheWriteWouldFailOn) {
    ScratchDir dir;
    std::filesystem::create_directory(dir.file("sub"));
    for (const std::string& path :
         {dir.file("sub"), dir.file("missing/a.csv"), std::string("/proc/a.csv")}) {
        std::string error;
        EXPECT_FALSE(checkWritable(path, error)) << path;
        EXPECT_NE(error.find("cannot "), std::string::npos) << error;
    }
    EXPECT_EQ(dir.entries(), Entries{"sub"});
}

TEST(MetadataPath, SitsBesideTheCsv) {
    EXPECT_EQ(metadataPath("solution.csv"), "solution.json");
    EXPECT_EQ(metadataPath("out/run.1.csv"), "out/run.1.json");
    EXPECT_EQ(metadataPath("table"), "table.json");
    EXPECT_EQ(metadataPath("a.csv/b"), "a.csv/b.json");
    EXPECT_EQ(metadataPath("dir/.csv"), "dir/.csv.json");
}

}  // namespace
