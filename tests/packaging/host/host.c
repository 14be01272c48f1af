/* A host program as an integrator writes it, built against the installed library only. */
#include <stdio.h>

#include <carvisk.h>

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: host DRIVE\n");
        return 64;
    }
    SetDiskName(argv[1]);
    SetReaderType(0);
    SetFuncSel(7);
    if (GetSmartInfo() != 0) {
        fprintf(stderr, "reading failed: 0x%llX %s\n", GetErrorCode(), GetErrorMessage());
        return 1;
    }
    printf("hardware %s, firmware %s, total erase count %u, library %s\n", GetHWVersion(), GetFWVersion(),
           GetTotalEraseCount(), GetLibraryVersion());
    return 0;
}
