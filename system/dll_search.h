// Where the program takes DLLs from. The installer runs elevated, often from
// a Downloads folder where anyone can leave a DLL beside it, and Windows
// looks there first for every DLL that is not a KnownDLL.
//
// The programs link their other system DLLs delay-loaded
// (korvane_restrict_dll_imports in cmake/DelayLoad.cmake): none is loaded
// before restrictDllSearchToSystem32() has run. Linked in, it runs by itself
// ahead of the program's static initialisers; the program's first statement
// calls it too, where a reader looks for it.
#pragma once

enum class DllSearch {
  System32Only,          // SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32)
  CurrentFolderDropped,  // too old for that: only the current folder left out
  Unchanged,             // neither call succeeded
};

// Limits the default DLL search of this process to System32, then loads
// every DLL the program delay-loads from there: from then on whatever asks
// for one of them by name, a system DLL included, gets that copy. Calling it
// again does no harm.
DllSearch restrictDllSearchToSystem32();
