#include "system/signature_internal.h"

#include <softpub.h>
#include <wincrypt.h>
#include <wintrust.h>

#include <optional>
#include <string_view>

#include "base/settings.h"
#include "base/wide_text.h"
#include "base/win_handles.h"
#include "crypto/sha256.h"
#include "system/utilities.h"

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
  Verification(HANDLE file, const std::wstring& path, bool askRevocation) {
    fileInfo_.cbStruct = sizeof fileInfo_;
    fileInfo_.pcwszFilePath = path.c_str();
    fileInfo_.hFile = file;
    data_.cbStruct = sizeof data_;
    data_.dwUIChoice = WTD_UI_NONE;
    data_.fdwRevocationChecks = askRevocation ? WTD_REVOKE_WHOLECHAIN : WTD_REVOKE_NONE;
    data_.dwUnionChoice = WTD_CHOICE_FILE;
    data_.pFile = &fileInfo_;
    data_.dwStateAction = WTD_STATEACTION_VERIFY;
    data_.dwProvFlags = askRevocation ? WTD_REVOCATION_CHECK_CHAIN_EXCLUDE_ROOT : WTD_CACHE_ONLY_URL_RETRIEVAL;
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

  // The certificates the signature carries, or null.
  HCERTSTORE signatureStore() const {
    CRYPT_PROVIDER_DATA* provider = WTHelperProvDataFromStateData(data_.hWVTStateData);
    return provider != nullptr && provider->chStores > 0 ? provider->pahStores[0] : nullptr;
  }

  // The certificate that signed, or null.
  PCCERT_CONTEXT signerCertificate() const {
    CRYPT_PROVIDER_DATA* provider = WTHelperProvDataFromStateData(data_.hWVTStateData);
    CRYPT_PROVIDER_SGNR* signer = provider != nullptr ? WTHelperGetProvSignerFromChain(provider, 0, FALSE, 0) : nullptr;
    CRYPT_PROVIDER_CERT* certificate = signer != nullptr ? WTHelperGetProvCertFromChain(signer, 0) : nullptr;
    return certificate != nullptr ? certificate->pCert : nullptr;
  }

 private:
  GUID action_ = WINTRUST_ACTION_GENERIC_VERIFY_V2;
  WINTRUST_FILE_INFO fileInfo_ = {};
  WINTRUST_DATA data_ = {};
  LONG status_ = TRUST_E_NOSIGNATURE;
};

// One attribute of the certificate's subject (or, `issuer`, its issuer's
// name), empty when missing.
std::string nameAttribute(PCCERT_CONTEXT certificate, const char* attribute, bool issuer = false) {
  wchar_t name[256] = {};
  std::string oid = attribute;
  const DWORD length = CertGetNameStringW(certificate, CERT_NAME_ATTR_TYPE, issuer ? CERT_NAME_ISSUER_FLAG : 0,
                                          oid.data(), name, 256);
  return length > 1 ? toUtf8(std::wstring(name, length - 1)) : std::string();
}

// Answers that say the revocation could not be asked, not that the
// certificate was revoked.
bool revocationUnknown(LONG status) {
  return status == static_cast<LONG>(CERT_E_REVOCATION_FAILURE) ||
         status == static_cast<LONG>(CRYPT_E_REVOCATION_OFFLINE) ||
         status == static_cast<LONG>(CRYPT_E_NO_REVOCATION_CHECK);
}

// No certificate's PEM comes near this.
constexpr uint64_t kMaxCertificateFile = 64 * 1024;

using ScopedChainEngine = Scoped<NullableTraits<HCERTCHAINENGINE, &CertFreeCertificateChainEngine>>;
using ScopedChain = Scoped<NullableTraits<PCCERT_CHAIN_CONTEXT, &CertFreeCertificateChain>>;


// SHA-256 of the certificate's SubjectPublicKeyInfo, in hex; empty when it
// cannot be had.
std::string keyDigest(PCCERT_CONTEXT certificate) {
  DWORD size = 0;
  CERT_PUBLIC_KEY_INFO* key = &certificate->pCertInfo->SubjectPublicKeyInfo;
  if (!CryptEncodeObject(X509_ASN_ENCODING, X509_PUBLIC_KEY_INFO, key, nullptr, &size)) return std::string();
  std::string der(size, '\0');
  Sha256Digest digest{};
  if (!CryptEncodeObject(X509_ASN_ENCODING, X509_PUBLIC_KEY_INFO, key, reinterpret_cast<BYTE*>(der.data()), &size) ||
      !sha256Of(std::string_view(der.data(), size), digest)) {
    return std::string();
  }
  return hexOf(digest);
}

// The signer's chain built again with the machine's roots as the only
// roots, into `result`: whether it ends in one, and the two keys. Times are
// WinVerifyTrust's to judge (a timestamped signature outlives its
// certificate), and so is revocation.
void checkMachineChain(PCCERT_CONTEXT certificate, HCERTSTORE signatureStore, const Signer& signer,
                       SignatureCheck& result) {
  if (!signer.roots || signer.roots->store() == nullptr) return;
  CERT_CHAIN_ENGINE_CONFIG config{};
  config.cbSize = sizeof config;
  config.hExclusiveRoot = signer.roots->store();
  HCERTCHAINENGINE engine = nullptr;
  if (!CertCreateCertificateChainEngine(&config, &engine)) return;
  const ScopedChainEngine ownedEngine(engine);
  CERT_CHAIN_PARA parameters{};
  parameters.cbSize = sizeof parameters;
  PCCERT_CHAIN_CONTEXT chain = nullptr;
  if (!CertGetCertificateChain(engine, certificate, nullptr, signatureStore, &parameters,
                               CERT_CHAIN_CACHE_END_CERT, nullptr, &chain)) {
    return;
  }
  const ScopedChain ownedChain(chain);
  if (chain->cChain < 1 || chain->rgpChain[0]->cElement < 2) return;
  const CERT_SIMPLE_CHAIN* simple = chain->rgpChain[0];
  constexpr DWORD kTimesAndRevocation = CERT_TRUST_IS_NOT_TIME_VALID | CERT_TRUST_IS_NOT_TIME_NESTED |
                                        CERT_TRUST_REVOCATION_STATUS_UNKNOWN | CERT_TRUST_IS_OFFLINE_REVOCATION;
  result.machineRoot = (chain->TrustStatus.dwErrorStatus & ~kTimesAndRevocation) == 0;
  result.signerKey = keyDigest(simple->rgpElement[0]->pCertContext);
  result.issuerKey = keyDigest(simple->rgpElement[1]->pCertContext);
}

}  // namespace

bool addPemCertificate(HCERTSTORE store, const std::string& path, PCCERT_CONTEXT* added) {
  const std::string text = readWholeFile(path, kMaxCertificateFile).value_or(std::string());
  DWORD size = 0;
  if (text.empty() || !CryptStringToBinaryA(text.data(), static_cast<DWORD>(text.size()), CRYPT_STRING_BASE64HEADER,
                                            nullptr, &size, nullptr, nullptr)) {
    return false;
  }
  std::string der(size, '\0');
  return CryptStringToBinaryA(text.data(), static_cast<DWORD>(text.size()), CRYPT_STRING_BASE64HEADER,
                              reinterpret_cast<BYTE*>(der.data()), &size, nullptr, nullptr) &&
         CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der.data()), size,
                                          CERT_STORE_ADD_REPLACE_EXISTING, added);
}

MachineRoots::MachineRoots(const std::string& extraRoot)
    : store_(CertOpenStore(CERT_STORE_PROV_COLLECTION, 0, 0, 0, nullptr)) {
  if (!store_) return;
  const struct {
    DWORD location;
    const wchar_t* name;
  } stores[] = {
      {CERT_SYSTEM_STORE_LOCAL_MACHINE, L"Root"},
      {CERT_SYSTEM_STORE_LOCAL_MACHINE, L"AuthRoot"},
      {CERT_SYSTEM_STORE_LOCAL_MACHINE_GROUP_POLICY, L"Root"},
      {CERT_SYSTEM_STORE_LOCAL_MACHINE_ENTERPRISE, L"Root"},
  };
  for (const auto& store : stores) {
    const ScopedStore opened(CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0,
                                           store.location | CERT_STORE_READONLY_FLAG | CERT_STORE_OPEN_EXISTING_FLAG,
                                           store.name));
    if (opened) CertAddStoreToCollection(store_.get(), opened.get(), 0, 0);
  }
  if (!extraRoot.empty()) {
    const ScopedStore extra(CertOpenStore(CERT_STORE_PROV_MEMORY, 0, 0, 0, nullptr));
    if (extra && addPemCertificate(extra.get(), extraRoot)) CertAddStoreToCollection(store_.get(), extra.get(), 0, 0);
  }
}

Signer makerSigner() {
  Signer signer{settings::makerSigner, settings::makerOrganisation, settings::makerCountry, {}, {}, {}};
  for (const char* issuer : settings::makerIssuers) signer.issuers.emplace_back(issuer);
  signer.pins = {pinsFromText(settings::makerSignerKeys), pinsFromText(settings::makerIssuerKeys)};
  signer.roots = std::make_shared<const MachineRoots>(settings::testSigningRoot);
  return signer;
}

bool namesSigner(const std::string& commonName, const std::string& organisation, const std::string& country,
                 const std::string& issuer, const Signer& signer) {
  if (signer.commonName.empty() || commonName != signer.commonName) return false;
  if (signer.organisation.empty() || organisation != signer.organisation) return false;
  if (!signer.country.empty() && country != signer.country) return false;
  for (const std::string& known : signer.issuers) {
    if (!known.empty() && issuer == known) return true;
  }
  return false;
}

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
  const Verification verification(file.get(), path, false);
}

SignatureCheck checkSignature(HANDLE file, const std::string& path, const Signer& signer) {
  SignatureCheck result;
  const std::wstring widePath = toWide(CP_UTF8, path);
  const TrustHelpers helpers;
  std::optional<Verification> verification;
  verification.emplace(file, widePath, true);
  // Revoked fails; no answer about it is no reason to refuse the program,
  // which is then checked as it would be offline.
  if (revocationUnknown(verification->status())) {
    verification.reset();
    verification.emplace(file, widePath, false);
  }
  result.status = verification->status();
  if (result.status != ERROR_SUCCESS) return result;
  const PCCERT_CONTEXT certificate = verification->signerCertificate();
  if (certificate == nullptr) return result;
  const std::string commonName = nameAttribute(certificate, szOID_COMMON_NAME);
  const std::string organisation = nameAttribute(certificate, szOID_ORGANIZATION_NAME);
  const std::string country = nameAttribute(certificate, szOID_COUNTRY_NAME);
  result.issuer = nameAttribute(certificate, szOID_COMMON_NAME, true);
  result.subject = "CN=" + commonName + ", O=" + organisation + (country.empty() ? "" : ", C=" + country);
  if (!namesSigner(commonName, organisation, country, result.issuer, signer)) return result;
  checkMachineChain(certificate, verification->signatureStore(), signer, result);
  result.trusted = result.machineRoot && keysPinned(result.signerKey, result.issuerKey, signer.pins);
  return result;
}
