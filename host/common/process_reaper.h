#pragma once

#include <sys/types.h>

namespace bw {

// Collects the exit status of an ended child (a terminal's shell, a program the host gave up on), so
// that it does not stay behind as a zombie, without blocking the caller: a child that has not exited
// yet is waited for by the one background thread of the process. Only the given pid is ever waited
// for, never "any child", because other parts of the host wait for their own children.
//
// Call it only after the last signal has been sent to `pid`: once collected, the number may be
// reused by an unrelated process.
void reap_in_background(pid_t pid);

}
