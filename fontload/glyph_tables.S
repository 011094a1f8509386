# The screen font in its three sizes, compiled from font/mazovia-8x16.font,
# mazovia-8x14.font and mazovia-8x8.font when building: 256 glyphs each, in
# code order, one byte a row.
        .section .rodata

        .macro  glyphs name, file, height
        .globl  \name
        .type   \name, @object
\name:
        .incbin "\file"
        .size   \name, . - \name
        .if     . - \name != 256 * \height
        .error  "a glyph table must be 256 glyphs of its height"
        .endif
        .endm

        glyphs  glyphs8x16, "MAZOVIA.F16", 16
        glyphs  glyphs8x14, "MAZOVIA.F14", 14
        glyphs  glyphs8x8, "MAZOVIA.F08", 8
