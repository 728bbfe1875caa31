// The library's version resource: file version 2.1.1.0.
#include "Version.h"

const VS_FIXEDFILEINFO& SigmoraFileVersion() {
  static const VS_FIXEDFILEINFO info = {
      0xFEEF04BDu,  // signature
      0x00010000u,  // structure version
      0x00020001u,  // file version 2.1 (most significant half)
      0x00010000u,  // 1.0 (least significant half)
      0x00020001u,  // product version
      0x00010000u,
  };
  return info;
}
