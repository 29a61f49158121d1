#include "system/dll_search.h"

#include <windows.h>

#include <delayimp.h>

#include <cstdint>
#include <cstring>
#include <string_view>

#include "base/ascii.h"

extern "C" IMAGE_DOS_HEADER __ImageBase;

namespace {

// The calls that Windows 7 only has with KB2533623, looked up at run time.
template <typename Function>
Function kernelFunction(const char* name) {
  const HMODULE kernel = GetModuleHandleA("kernel32.dll");
  if (kernel == nullptr) return nullptr;
  return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(kernel, name)));
}

using SetDefaultDllDirectoriesCall = BOOL(WINAPI*)(DWORD);
using AddDllDirectoryCall = void*(WINAPI*)(const wchar_t*);

// A system DLL from System32 and nowhere else; its own imports are looked up
// there too.
HMODULE loadFromSystemFolder(const char* name) {
  if (kernelFunction<AddDllDirectoryCall>("AddDllDirectory") != nullptr) {
    return LoadLibraryExA(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  }
  char path[MAX_PATH];
  const UINT length = GetSystemDirectoryA(path, MAX_PATH);
  if (length == 0 || length + 1 + std::strlen(name) >= MAX_PATH) return nullptr;
  path[length] = '\\';
  std::strcpy(path + length + 1, name);
  return LoadLibraryExA(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

// dlltool's delay-load libraries put the descriptor of each DLL in section
// .text$2, and the linker lays out the .text$ sections sorted by name: the
// program's descriptors lie between these two, 32 bytes each, no gaps.
alignas(16) __attribute__((section(".text$1z"), used)) const ImgDelayDescr descriptorsBegin = {};
alignas(16) __attribute__((section(".text$2z"), used)) const ImgDelayDescr descriptorsEnd = {};

// What only the install job calls (transfers and their TLS, DNS and proxy
// lookup; signatures): left for bindDeferredDlls() under AllButTheJobs.
// Winsock is the job's too, but a KnownDLL (below).
constexpr std::string_view kJobDlls[] = {"bcrypt.dll",   "crypt32.dll", "cryptnet.dll", "dnsapi.dll",
                                         "iphlpapi.dll", "ncrypt.dll",  "secur32.dll",  "winhttp.dll",
                                         "wininet.dll",  "wintrust.dll"};

// KnownDLLs on every Windows we support: taken from System32 whatever the
// search, so nothing binds them; delay-loaded, they load at their first call.
constexpr std::string_view kKnownDlls[] = {"normaliz.dll", "shell32.dll", "ws2_32.dll"};

template <size_t N>
bool isOneOf(std::string_view name, const std::string_view (&names)[N]) {
  for (const std::string_view candidate : names) {
    if (equalsIgnoreCase(name, candidate)) return true;
  }
  return false;
}

// Loads the delay-loaded DLLs of the program that `binding` names from
// System32 now and hands them to mingw-w64's __delayLoadHelper2, which then
// never looks for them by name.
// Loaded, a DLL's name is taken: whatever else asks for it by name later
// (system DLLs that load it themselves, Windows without the restriction)
// gets this copy. The modules stay loaded for the life of the process.
void bindDelayLoadedDlls(DllBinding binding) {
  const auto base = reinterpret_cast<uintptr_t>(&__ImageBase);
  const auto end = reinterpret_cast<uintptr_t>(&descriptorsEnd);
  for (auto at = reinterpret_cast<uintptr_t>(&descriptorsBegin) + sizeof(ImgDelayDescr); at < end;
       at += sizeof(ImgDelayDescr)) {
    const auto* descriptor = reinterpret_cast<const ImgDelayDescr*>(at);
    if ((descriptor->grAttrs & dlattrRva) == 0 || descriptor->rvaDLLName == 0) break;
    auto* slot = reinterpret_cast<void**>(base + descriptor->rvaHmod);
    if (*slot != nullptr) continue;
    const auto* name = reinterpret_cast<const char*>(base + descriptor->rvaDLLName);
    if (isOneOf(name, kKnownDlls) || (binding == DllBinding::kAllButTheJobs && isOneOf(name, kJobDlls))) continue;
    const HMODULE module = loadFromSystemFolder(name);
    // Missing from System32: left to the helper, which looks for it by name
    // at the first call.
    if (module == nullptr) continue;
    if (InterlockedCompareExchangePointer(slot, module, nullptr) != nullptr) FreeLibrary(module);
  }
}

// Ahead of the program's ordinary static initialisers, which run before its
// first statement and may call into any DLL of the window.
__attribute__((constructor(101))) void restrictBeforeStaticInitialisers() {
  restrictDllSearchToSystem32(DllBinding::kAllButTheJobs);
}

}  // namespace

DllSearch restrictDllSearchToSystem32(DllBinding binding) {
  DllSearch search = DllSearch::kUnchanged;
  const auto setDefault = kernelFunction<SetDefaultDllDirectoriesCall>("SetDefaultDllDirectories");
  if (setDefault != nullptr && setDefault(LOAD_LIBRARY_SEARCH_SYSTEM32)) {
    search = DllSearch::kSystem32Only;
  } else if (SetDllDirectoryA("")) {
    // Older systems search the program's folder first regardless; at least
    // the current folder goes.
    search = DllSearch::kCurrentFolderDropped;
  }
  bindDelayLoadedDlls(binding);
  return search;
}

void bindDeferredDlls() { bindDelayLoadedDlls(DllBinding::kAll); }
