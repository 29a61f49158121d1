// The toolkit's message loop for the user-interface thread.
#pragma once

#include <windows.h>

// The pre-translation of one message: a message for one of our skinned
// windows (or a window inside one) first goes to that window's message
// filter (IMessageFilterUI). True when the filter consumed it.
bool preTranslateMessage(const MSG& message);

// GetMessageA for every window of the thread; each message the
// pre-translation does not consume goes through TranslateMessage and
// DispatchMessageA. Ends at WM_QUIT and returns its exit code.
int runMessageLoop();
