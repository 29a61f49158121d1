// Redirection trust: a process that enforces it is never led through a
// junction that a non-administrator made (Windows 11 22H2 and later). Our
// elevated programs turn it on first thing, so that a link planted on any
// path they use leads nowhere. Windows only.
#pragma once

enum class RedirectionTrust {
  kEnforced,    // on for this process
  kNotOffered,  // the system has no such policy (or would not turn it on)
};

// Turns redirection trust on for this process where the system offers it,
// and reads back whether it is on.
RedirectionTrust enforceRedirectionTrust();
