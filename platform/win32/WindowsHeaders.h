#pragma once
// The Windows headers as the Win32 file layer and the Windows tests include
// them: lean, without the min and max macros, and without the RGB and
// ReplaceFile macros, as the run time has an RGB function (platform/Text.h)
// and a ReplaceFile (platform/Files.h) of its own; ReplaceFileW is called by
// its name. Error codes of later Windows versions that mingw-w64's headers
// lack are defined here.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#undef RGB
#undef ReplaceFile

#ifndef ERROR_ELEVATION_REQUIRED
#define ERROR_ELEVATION_REQUIRED 740L
#endif
#ifndef ERROR_DISK_QUOTA_EXCEEDED
#define ERROR_DISK_QUOTA_EXCEEDED 1295L
#endif
