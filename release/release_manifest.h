// The release manifest: what the maker signs a package with, and what it
// says must hold before anything of the package is used. Portable.
//
// The manifest is the package's last entry, "release.manifest", stored (not
// deflated), so that a reader of the archive's end finds it. Its text, UTF-8
// with "\n" after every line and nothing after the last:
//
//   korvane release 1
//   product Korvane
//   version 9.2.190
//   date 2027-01-02
//   entry <size> <SHA-256, 64 hex digits> <name as the archive has it>
//   ...                                    (one line per other entry)
//   key <the id of the key that signed it>
//   signature <r then s, 128 hex digits>
//
// The signature is ECDSA P-256 over the SHA-256 of every byte before the
// signature line (the key line included). Every other entry of the archive
// is named exactly once, with its unpacked size and the digest of its bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "crypto/p256.h"
#include "crypto/sha256.h"

inline constexpr char kReleaseManifestName[] = "release.manifest";
// Larger, and it is no manifest of ours.
inline constexpr uint64_t kMaxReleaseManifestBytes = 4u << 20;

struct ReleaseEntry {
  std::string name;  // as the archive names it: UTF-8, "/" between folders
  uint64_t size = 0;
  Sha256Digest digest{};
};

struct ReleaseManifest {
  std::string product;
  std::string version;
  std::string date;
  std::vector<ReleaseEntry> entries;  // in the manifest's order
  std::string keyId;
  P256Signature signature{};
  std::string_view signedPart;  // of the text it was read from
};

// A key the installer knows: its id and the public point.
struct ReleaseKey {
  std::string id;
  P256PublicKey key{};
};

// Reads a manifest; nothing, with `why` ("line 4: ..."), for anything that
// is not one exactly as above. The manifest keeps pointing into `text`.
std::optional<ReleaseManifest> readReleaseManifest(std::string_view text, std::string& why);

// "9.2.190": one to four numbers of at most nine digits, dots between them.
bool isReleaseVersion(std::string_view version);
// Below zero, zero or above as `a` is older than, the same as or newer than
// `b`, number by number (a missing number counts as 0: 9.2 is 9.2.0). Both
// must be versions.
int compareReleaseVersions(std::string_view a, std::string_view b);

// An entry of the archive as its directory lists it.
struct ArchiveEntry {
  std::string name;
  uint64_t size = 0;
};

// What the installer knows when it judges a package.
struct ReleaseExpectations {
  std::vector<ReleaseKey> keys;
  std::string product;           // the manifest must name it
  std::string announcedVersion;  // the release service's; empty: none announced
  std::string installedVersion;  // the product key's Version; empty: none installed
  std::string builtInVersion;    // the installer's own
};

// Whether a key of `keys` with the manifest's key id made its signature.
// False with why in `why`.
bool signedByKnownKey(const ReleaseManifest& manifest, const std::vector<ReleaseKey>& keys, std::string& why);

// The rest of what must hold for a signed manifest: it names the product,
// its version is the announced one (when one was) and not below the
// installed or the built-in one (equal is a repair), and the archive's other
// entries (`entries`, the manifest's own left out) are exactly the
// manifest's: each listed once with its size, none missing. False with the
// rule it broke in `why`. When they hold, `listed` (when given) gets the
// manifest's entry for each of `entries`, in their order.
bool releaseRulesHold(const ReleaseManifest& manifest, const std::vector<ArchiveEntry>& entries,
                      const ReleaseExpectations& expected, std::string& why,
                      std::vector<const ReleaseEntry*>* listed = nullptr);

// Both: signed by a known key, and the rules hold.
bool releaseMayBeInstalled(const ReleaseManifest& manifest, const std::vector<ArchiveEntry>& entries,
                           const ReleaseExpectations& expected, std::string& why,
                           std::vector<const ReleaseEntry*>* listed = nullptr);

// The keys of the build (settings::releaseKeys: "id=X and Y in hex", ";"
// between keys). A key that does not read is left out.
std::vector<ReleaseKey> readReleaseKeys(std::string_view list);
