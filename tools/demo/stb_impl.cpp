// The one translation unit that holds stb's image decoder and writer. The
// decoder comes through the library's own stb unit, with its mend to
// stb's 4:2:2 JPEG chroma; PNM photographs are read too.
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define DZ_STB_KEEP_PNM
#include "../../common/include/dz/stb_image_unit.h"
#include <stb/stb_image_write.h>
