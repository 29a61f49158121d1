// The encoder's one definition, built without our warnings.
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include "toolkit/testing/stb_image_write_config.h"
