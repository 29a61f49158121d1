// The extraction benchmark's peer, Info-ZIP's unzip, where there is one.
#pragma once

#include <filesystem>

// True when this platform has unzip to measure against (natively: on PATH).
bool peerUnzipAvailable();

// Runs `unzip -q -o PACKAGE -d DEST`; `seconds` its wall time. False when it
// could not start or failed.
bool runPeerUnzip(const std::filesystem::path& package, const std::filesystem::path& dest, double& seconds);
