// What checkSignature decides from a certificate's names, for its tests.
// Windows only.
#pragma once

#include <windows.h>
#include <wincrypt.h>

#include <string>

#include "system/signature.h"

// The PEM certificate in the file `path` (UTF-8), added to `store`; `added`,
// when given, gets the store's copy (the caller frees it).
bool addPemCertificate(HCERTSTORE store, const std::string& path, PCCERT_CONTEXT* added = nullptr);

// Whether the names read from a valid signature's certificate are
// `signer`'s: subject CN and O exactly, C exactly where the signer names
// one, and an issuer of the list.
bool namesSigner(const std::string& commonName, const std::string& organisation, const std::string& country,
                 const std::string& issuer, const Signer& signer);
