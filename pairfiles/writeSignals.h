#pragma once
// Signals while files are written, for any number of writer threads at once.
// Internal to the file writer (files.cpp): what a signal handler needs of the
// writers lives in fixed process-wide tables, changed only inside the
// writers' busy sections.
//
// While at least one writer lives, every signal whose default action ends
// the process is handled, on whichever thread it arrives; SIGXFSZ is ignored,
// so that a file larger than the process may write fails as a write error:
// - SIGINT, SIGTERM and SIGHUP are held until every writer that lives has
//   finished (its files complete or gone), then raised again; writers that
//   start meanwhile wait for it. After abandonWritesOnInterrupt they act as
//   the signals below instead, printing each living writer's line.
// - Every other one (and a held one, once it acts) waits while any writer is
//   busy, then removes the temporaries of every writer and ends the process
//   as it would have. A busy section is creating a temporary, or a writer's
//   renames: so no pair is left half renamed, and no temporary is created
//   that the handler does not see. Faults never wait: a handler that returned
//   from a real one would fault again.
// A signal the program ignores stays ignored.

#include <cstddef>
#include <string>

// One writer's registration: its temporaries' names where a handler finds
// them. Construction waits while a held interrupt is pending or the tables
// are full; the first writer takes the signals and the last gives them back
// (raising a held one again).
class WriterSignals {
public:
    // temporaries: how many files the writer creates; message: the line an
    // abandoning interrupt prints for this writer (none when empty).
    WriterSignals(std::size_t temporaries, const std::string& message);
    ~WriterSignals();
    WriterSignals(const WriterSignals&) = delete;
    WriterSignals& operator=(const WriterSignals&) = delete;

    // Creates a temporary from the mkstemp template `name` (replaced by the
    // file's name) as file `index` of this writer, registered before any
    // signal can end the process. Returns its descriptor, or -1 with errno.
    int createTemporary(std::size_t index, std::string& name);
    // The temporary of file index no longer needs removing (renamed, or removed).
    void forget(std::size_t index);
    // Every file is in place: an abandoning interrupt prints no line for this writer.
    void renamed();

private:
    std::size_t firstSlot_ = 0, count_ = 0, writerSlot_ = 0;
};

// While one lives, this thread is in a busy section (see above); a signal
// held meanwhile acts when it ends. Declared before what it must outlast.
class BusySection {
public:
    BusySection() = default;
    ~BusySection();
    BusySection(const BusySection&) = delete;
    BusySection& operator=(const BusySection&) = delete;
    void enter();  // waits while a handler is removing the temporaries
    void leave();

private:
    bool in_ = false;
};

// From now on an interrupt abandons the writes (see pairfiles.h).
void setAbandonOnInterrupt(const std::string& who);
// The line a writer of these paths prints when an interrupt abandons it; empty unless set.
std::string abandonLine(const std::string& paths);
