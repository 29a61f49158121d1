#include "system/signature.h"

#include <softpub.h>
#include <wincrypt.h>
#include <wintrust.h>

#include "base/wide_text.h"
#include "base/win_handles.h"

namespace {

// What WinVerifyTrust loads by name (the signature's reader, the network
// retrieval), taken from System32 before it, so that no copy beside the
// program answers to those names: Wine's wintrust looks for them past the
// process's restriction. Held while the check runs.
struct TrustHelpers {
  ScopedModule imageHelp{LoadLibraryExA("imagehlp.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32)};
  ScopedModule debugHelp{LoadLibraryExA("dbghelp.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32)};
  ScopedModule retrieval{LoadLibraryExA("cryptnet.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32)};
};

// The verification's state, released however the check ends.
class Verification {
 public:
  Verification(HANDLE file, const std::wstring& path) {
    fileInfo_.cbStruct = sizeof fileInfo_;
    fileInfo_.pcwszFilePath = path.c_str();
    fileInfo_.hFile = file;
    data_.cbStruct = sizeof data_;
    data_.dwUIChoice = WTD_UI_NONE;
    data_.fdwRevocationChecks = WTD_REVOKE_NONE;
    data_.dwUnionChoice = WTD_CHOICE_FILE;
    data_.pFile = &fileInfo_;
    data_.dwStateAction = WTD_STATEACTION_VERIFY;
    data_.dwProvFlags = WTD_CACHE_ONLY_URL_RETRIEVAL;
    // INVALID_HANDLE_VALUE: no window, never any user interface.
    status_ = WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action_, &data_);
  }
  ~Verification() {
    data_.dwStateAction = WTD_STATEACTION_CLOSE;
    WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action_, &data_);
  }
  Verification(const Verification&) = delete;
  Verification& operator=(const Verification&) = delete;

  LONG status() const { return status_; }

  // The common name of the certificate that signed, or empty.
  std::string signerName() const {
    CRYPT_PROVIDER_DATA* provider = WTHelperProvDataFromStateData(data_.hWVTStateData);
    CRYPT_PROVIDER_SGNR* signer = provider != nullptr ? WTHelperGetProvSignerFromChain(provider, 0, FALSE, 0) : nullptr;
    CRYPT_PROVIDER_CERT* certificate = signer != nullptr ? WTHelperGetProvCertFromChain(signer, 0) : nullptr;
    if (certificate == nullptr || certificate->pCert == nullptr) return std::string();
    wchar_t name[256] = {};
    char oid[] = szOID_COMMON_NAME;
    const DWORD length = CertGetNameStringW(certificate->pCert, CERT_NAME_ATTR_TYPE, 0, oid, name, 256);
    return length > 1 ? toUtf8(std::wstring(name, length - 1)) : std::string();
  }

 private:
  GUID action_ = WINTRUST_ACTION_GENERIC_VERIFY_V2;
  WINTRUST_FILE_INFO fileInfo_ = {};
  WINTRUST_DATA data_ = {};
  LONG status_ = TRUST_E_NOSIGNATURE;
};

}  // namespace

void prepareSignatureChecks() {
  // Loaded for the rest of the process: a check finds them loaded.
  for (const char* helper : {"imagehlp.dll", "dbghelp.dll", "cryptnet.dll"}) {
    LoadLibraryExA(helper, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  }
  if (const HCERTSTORE root = CertOpenSystemStoreW(0, L"ROOT")) CertCloseStore(root, 0);
  // One verification of this program's own file, signed or not, loads and
  // sets up the providers.
  wchar_t self[MAX_PATH] = {};
  const DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return;
  const std::wstring path(self, length);
  const ScopedHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
  if (!file) return;
  const Verification verification(file.get(), path);
}

SignatureCheck checkSignature(HANDLE file, const std::string& path, const std::string& signer) {
  SignatureCheck result;
  const std::wstring widePath = toWide(CP_UTF8, path);
  const TrustHelpers helpers;
  const Verification verification(file, widePath);
  result.status = verification.status();
  if (result.status != ERROR_SUCCESS) return result;
  result.subject = verification.signerName();
  result.trusted = !signer.empty() && result.subject == signer;
  return result;
}
