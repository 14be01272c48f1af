/* A host program as an integrator writes it, built against the installed library only. */
#include <stdio.h>

#include <carvisk.h>
#include <carvisk_health.h>

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: host DRIVE\n");
        return 64;
    }
    /* The health record interface comes with the same library, at the version its header names. */
    if (CarviskHealthApiVersion() != CARVISK_HEALTH_API_VERSION) {
        fprintf(stderr, "health record interface %d, header %d\n", CarviskHealthApiVersion(), CARVISK_HEALTH_API_VERSION);
        return 2;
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
