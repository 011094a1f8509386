/* The I/O ports through which the test PC's ROM code hands a service to the
   host. Included by rom.S and by the C++ side, hence plain #defines. */
#pragma once

#define KEYBOARD_DATA_PORT 0x60 /* IN: the scan code of the keyboard interrupt */

#define PORT_UNEXPECTED 0xE0    /* an interrupt that nothing serves */
#define PORT_VIDEO 0xE1         /* INT 10h */
#define PORT_SYSTEM 0xE2        /* INT 15h, the BIOS's own handler */
#define PORT_KEYBOARD 0xE3      /* INT 16h */
#define PORT_KEYSTROKE 0xE4     /* INT 09h: the scan code in AL goes into the BIOS data area */
#define PORT_KEY_DUE 0xE5       /* IN: 1 when a keyboard interrupt is due inside INT 16h */
#define PORT_PROGRAM_END 0xE6   /* INT 20h */
#define PORT_DOS 0xE7           /* INT 21h */
#define PORT_FOREIGN 0xE8       /* an INT 15h handler of another program, played by the host */
