// Work run in a child process, for code that may crash or hang on what it is
// given (a third-party decoder on a damaged stream). The child works on a
// copy of the program's memory, so nothing it breaks reaches the program, and
// it sends what it made back through a pipe.
//
// The program has other threads when this runs, and the child has only the
// calling one: a lock another thread held at that moment (the memory
// allocator's, standard I/O's) stays taken in the child for ever. So the work
// must not allocate memory, use standard I/O, throw or take locks: it uses
// memory prepared before the call, plain computation and WriteAll.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/result.h"

struct ChildProcessEnd {
    enum class How {
        Finished,  // the work returned true and the child exited with status 0
        Failed,    // the work returned false, or the child was ended by a signal
        TimedOut,  // the child was still running at the time limit and was killed
    };
    How how = How::Failed;
    std::vector<uint8_t> output;  // every byte the work wrote, in order
};

// Runs WORK in a child process with the write end of a pipe, collecting what
// it writes there until the child ends or LIMIT has passed. The child keeps
// only standard input, output and error besides that descriptor, and takes
// the default action for interrupt, termination and hang-up signals (the
// program's own handlers clean up for the program). When no child can be
// started, the Failure carries the system's reason.
Result<ChildProcessEnd> RunInChildProcess(const std::function<bool(int fd)>& work, std::chrono::milliseconds limit);
