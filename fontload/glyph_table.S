# The 4096-byte screen font, compiled from mazovia.font when building.
        .section .rodata
        .globl  glyphTable
        .type   glyphTable, @object
glyphTable:
        .incbin "glyph_table.bin"
        .size   glyphTable, . - glyphTable
        .if     . - glyphTable != 4096
        .error  "the glyph table must be 256 glyphs of 16 bytes"
        .endif
