/* KEYDRV.COM keeps 200h paragraphs from its PSP on when it goes resident:
   8192 bytes of which the PSP takes the first 256. Everything the resident
   copy uses (all code and initialised data, then ResidentState at the
   start of the zero-filled data) must end below that. The installer and
   the tests take the size from this symbol. */
INCLUDE com.ld

__resident_paragraphs = 0x200;
__size_budget = 2048;
ASSERT(__resident_end <= __resident_paragraphs * 16, "KEYDRV.COM: the resident part does not fit in 200h paragraphs")
ASSERT(__image_end - 0x100 <= __size_budget, "KEYDRV.COM is larger than its budget of 2048 bytes")
