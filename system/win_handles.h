// Moved: the owners to base/win_handles.h, openKey and registryText to
// system/registry_access.h. Kept only until its last includer switches.
#pragma once

#include "base/win_handles.h"
#include "system/registry_access.h"
