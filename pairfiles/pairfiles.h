#pragma once
// Files written together: a pair (a CSV and its JSON metadata, or an
// analysis's files) replaces the old one whole or not at all, with the
// checksums that tie the files to each other. Both programs write through it.

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

// A file's size in bytes and the FNV-1a 64-bit checksum of its bytes.
struct FileDigest {
    std::uint64_t bytes = 0;
    std::uint64_t fnv1a64 = 14695981039346656037u;
};

// The directory part of path ("." when it has none).
std::string directoryOf(const std::string& path);

// The metadata path beside the CSV: "x.csv" -> "x.json", otherwise "x" + ".json".
std::string metadataPath(const std::string& csvPath);

// Fails early, before a long solve, when path exists and is not a regular file
// (a symbolic link is refused, not followed) or no file can be created beside it.
bool checkWritable(const std::string& path, std::string& error);

// FNV-1a 64-bit checksum of n bytes, continuing from hash.
std::uint64_t fnv1a64(const unsigned char* bytes, std::size_t n, std::uint64_t hash = 14695981039346656037u);

// One file to write: body writes its contents and may use the digests of the
// files before it in the same call.
struct FileToWrite {
    std::string path;
    std::function<bool(std::FILE* out, const std::vector<FileDigest>& earlier)> body;
};

// Writes the files together: each through a temporary file in its directory,
// written completely and synced, then all renamed over their targets, which
// keep their permission bits. Targets that exist and are not regular files are
// refused. On any failure no target is touched (short of a rename failing
// half-way), no temporary is left and error says why. SIGINT, SIGTERM and
// SIGHUP are held until the renames are done (see abandonWritesOnInterrupt).
// The renames run under an exclusive lock on FIRST.lock beside the first
// target (removed by its holder), so that two writers of the same targets
// leave one writer's files, not a mix. Threads may write at once: an
// interrupt is then held until every write in flight is done, and a signal
// that ends the process removes the temporaries of every write in flight,
// once no write is between its renames.
bool writeFilesTogether(const std::vector<FileToWrite>& files, std::string& error);

// From now on SIGINT, SIGTERM or SIGHUP before the renames abandons the
// writes at once: the temporaries are removed, "<who>: interrupted while
// writing ..." goes to standard error for each write in flight and the
// signal ends the process. For
// an MPI job, whose launcher follows its SIGTERM with SIGKILL a moment later.
void abandonWritesOnInterrupt(const std::string& who);
