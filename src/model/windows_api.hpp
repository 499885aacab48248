#pragma once
// The Windows API as the program uses it: without the min and max macros, which would break
// std::min and std::max, and without the rarely used parts. Included on Windows only.
#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#endif
