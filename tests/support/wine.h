// Whether a Windows test program runs under Wine, for the few checks of
// what Wine cannot do; never natively.
#pragma once

#ifdef _WIN32
bool runningUnderWine();
#else
inline bool runningUnderWine() { return false; }
#endif
