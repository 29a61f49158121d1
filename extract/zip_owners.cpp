/*
 * Hands handles back to libzip; zip_fclose's error code is dropped, as close returns nothing.
 */
#include "extract/zip_owners.h"

#include <zip.h>

void ZipTraits::close(Handle handle) noexcept { zip_discard(handle); }
void ZipSourceTraits::close(Handle handle) noexcept { zip_source_free(handle); }
void ZipFileTraits::close(Handle handle) noexcept { (void)zip_fclose(handle); }
