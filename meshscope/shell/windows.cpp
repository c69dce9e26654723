/*
 * Gives out one shared ViewerWindows, whose pointers start null.
 */
#include "meshscope/shell/windows.h"

ViewerWindows& Windows()
{
    static ViewerWindows windows;
    return windows;
}
