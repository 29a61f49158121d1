// Ending running copies of the product before its files are replaced.
#pragma once

#include <string>

// Ends, with exit code 0xFFFFFFFF and without asking, every running process
// whose program file name contains the last component of `name` (the text
// after its last backslash), ASCII letters compared without case: with
// "Korvane.exe", KORVANE.EXE and oldkorvane.exe end, korvane.com does not. The
// calling process is never ended. A process that cannot be opened is tried
// again with the debug privilege, enabled in the calling thread's token (the
// process's when the thread has none) and put back to its previous state
// before the next process. A name whose last component is empty ends nothing.
// Then waits, five seconds at most in all, until the ended processes are
// gone: until then their files cannot be replaced. Returns true, always.
bool terminateProcessesByName(const std::string& name);
