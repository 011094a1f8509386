/* FONTLOAD.COM: its three glyph tables take 4096 + 3584 + 2048 bytes; the
   program around them gets 1536 bytes at most. */
INCLUDE com.ld

__size_budget = 11264;
ASSERT(__image_end - 0x100 <= __size_budget, "FONTLOAD.COM is larger than its budget of 11264 bytes")
