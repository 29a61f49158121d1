// Which keys may sign the maker's programs: the SHA-256 of the signing
// certificate's public key (its SubjectPublicKeyInfo) and of the issuing
// CA's, as the built-in settings list them. A name on a certificate is
// whatever its CA agreed to write; a key is the maker's alone. Portable.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct KeyPins {
  std::vector<std::string> signerKeys;  // hex; a renewal with a new key adds one
  std::vector<std::string> issuerKeys;  // hex; a renewal from another CA adds one
};

// Whether a signature's keys (their digests, lower-case hex) are pinned: the
// signer's among signerKeys and the issuer's among issuerKeys, hex compared
// without regard to case. An empty list pins nothing (the names alone
// decide): a build that was given no keys.
bool keysPinned(std::string_view signerKey, std::string_view issuerKey, const KeyPins& pins);

// The pins of a settings text: hex digests, ";" between them; anything that
// is not 64 hex digits is dropped.
std::vector<std::string> pinsFromText(std::string_view text);
