// <windows.h> for the Windows backend, minus the macros that would rename members of the seam
// (GetVolumeInformation -> GetVolumeInformationW, the old GetFreeSpace(w) macro). Call the W forms
// of those functions by their full names.
#pragma once

#include <windows.h>

#undef GetFreeSpace
#undef GetVolumeInformation
