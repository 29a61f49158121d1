/*
 * Builds the process-wide skin on the first call to process().
 */
#include "toolkit/resources/skin.h"

Skin& Skin::process() {
  static Skin skin;
  return skin;
}
