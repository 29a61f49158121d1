// What checkSignature decides from a certificate's names, for its tests.
// Windows only.
#pragma once

#include <string>

#include "system/signature.h"

// Whether the names read from a valid signature's certificate are
// `signer`'s: subject CN and O exactly, C exactly where the signer names
// one, and an issuer of the list.
bool namesSigner(const std::string& commonName, const std::string& organisation, const std::string& country,
                 const std::string& issuer, const Signer& signer);
