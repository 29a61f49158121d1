// The decoder's one definition. Built without our warnings: it is not our
// code to change.
#define STB_IMAGE_IMPLEMENTATION
#include "toolkit/resources/stb_image_config.h"
