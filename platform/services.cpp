/*
 * Sends text to standard output through a stack buffer, expanding line feeds.
 */
#include "services.h"

void writeConsole(const char* text)
{
    char buffer[128];
    u16 length = 0;
    for (;; ++text) {
        // An LF needs two bytes: at length 126 it still fits, filling all 128.
        if (!*text || length >= sizeof buffer - 1) {
            if (length)
                writeHandle(standardOutput, buffer, length);
            if (!*text)
                return;
            length = 0;
        }
        if (*text == '\n')
            buffer[length++] = '\r';
        buffer[length++] = *text;
    }
}
