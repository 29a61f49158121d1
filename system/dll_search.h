// Where the program takes DLLs from. The installer runs elevated, often from
// a Downloads folder where anyone can leave a DLL beside it, and Windows
// looks there first for every DLL that is not a KnownDLL.
//
// The programs link their other system DLLs delay-loaded
// (korvane_restrict_dll_imports in cmake/DelayLoad.cmake): none is loaded
// before restrictDllSearchToSystem32() has run. Linked in, it runs by itself
// ahead of the program's static initialisers; the program's first statement
// calls it too, where a reader looks for it. A DLL is loaded from System32
// before its first call, either at start or, for the install job's, by
// bindDeferredDlls() where the job starts.
#pragma once

enum class DllSearch {
  kSystem32Only,          // SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32)
  kCurrentFolderDropped,  // too old for that: only the current folder left out
  kUnchanged,             // neither call succeeded
};

// Which of the program's delay-loaded DLLs are loaded from System32 at once.
enum class DllBinding {
  kAll,
  // All but those only the install job calls: SSPI and TLS, DNS, the proxy
  // lookup, the signature check. The wizard's first paint needs none of
  // them, and loading them is most of what its start costs beyond a bare
  // window's; the job binds them (bindDeferredDlls) on its worker before
  // its first transfer. (KnownDLLs, Winsock among them, are never bound:
  // Windows takes them from System32 whatever the search.)
  kAllButTheJobs,
};

// Limits the default DLL search of this process to System32, then loads
// the DLLs `binding` names that the program delay-loads from there: from
// then on whatever asks for one of them by name, a system DLL included,
// gets that copy. Calling it again does no harm. Before the program's static
// initialisers it has run already, with AllButTheJobs.
DllSearch restrictDllSearchToSystem32(DllBinding binding = DllBinding::kAll);

// Loads every delay-loaded DLL not loaded yet from System32, the job's
// among them. Cheap once they are.
void bindDeferredDlls();
