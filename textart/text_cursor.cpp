/*
 * Holds the process's one cursor, which starts at column 0, row 0.
 */
#include "text_cursor.h"

TextCursor Cursor;
