// KorvaneSetup entry point. The wizard window arrives with the toolkit; until
// then the program only proves that the shipped build links.
#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) { return 0; }
