// SHA-256's compression of whole 64-byte blocks into the state (eight
// words, in order), both ways: for sha256.cpp and the tests that hold them
// to each other.
#pragma once

#include <cstddef>
#include <cstdint>

void sha256BlocksPortable(uint32_t* state, const uint8_t* data, size_t blocks);

// The processor's SHA extensions (x86 SHA-NI, with SSSE3 and SSE4.1): only
// where shaInstructionsAvailable(); elsewhere the portable rounds.
bool shaInstructionsAvailable();
void sha256BlocksWithShaInstructions(uint32_t* state, const uint8_t* data, size_t blocks);
