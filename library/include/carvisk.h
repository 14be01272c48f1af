/*
 * Carvisk SMART library: flat C interface.
 *
 * Linux: libcarvisk.so. Windows: Carvisk.dll, every function exported by its plain name; functions
 * with parameters use __stdcall on 32-bit Windows, functions without parameters are plain calls.
 *
 * One library-wide state, no handle: a host sets the card (SetDiskName or SetDeviceName and
 * SetReaderType), calls GetSmartInfo, then reads the values. One caller thread at a time.
 *
 * Text crosses the interface as NUL-terminated narrow text: the ANSI code page on Windows, UTF-8 on
 * Linux. A returned text or byte pointer belongs to the library; it stays valid until the same
 * function is called again, the next GetSmartInfo rewrites the value, or the library is unloaded.
 * Copy it at once and never free it. A null name pointer from a host counts as an empty name; a null
 * output pointer means nothing is written.
 *
 * Error codes reported by GetErrorCode (low 32 bits: code, high 32 bits: sub-code):
 *   0x0000 (sub-code 0)  success of the last GetSmartInfo
 *   -1 (sub-code -1)     the state at load (all 64 bits set), or an error that carries only a message
 *   0x3002               "Unsupported SMART Version": SmartVersion below 2
 *   0x3003               "Unsupported Reader Type": ReaderType other than 0, 1 or 2
 *   0x4000               "config file not exist." (configuration load at load time or SetConfigPath)
 *   0x5000 - 0x5003      configuration syntax or "Vendor ID" missing / not an integer
 *   0xFFFE (sub-code 0)  "Unknown Error": a failure that is not one of the library's own errors
 *
 *   Acquisition errors:
 *   0x100A               "Drive not found, please detect again! " + path: the drive cannot be opened;
 *                        "permission denied opening " + path + ": " + what to do, when it exists but
 *                        the user may not open it
 *   0x100B               "Drive holds the running system, refused! " + path: command sectors are never
 *                        written to the disk the running system lives on
 *   0x100C               "The card's disk is in use, refused! " + path + " (" + what uses it + ")": the
 *                        disk could not be claimed for this reading alone (a mount in any namespace,
 *                        swap, RAID, device-mapper, btrfs, an external journal, a stacked loop device,
 *                        another reading); nothing was sent to the card
 *   0x100D               "No medium in the drive, insert a card and try again! " + path: the system
 *                        reports the drive empty (no card, or no sectors at all); nothing was sent to it
 *   0x1002, 0x1200       sector transfer or capacity request failed; a transfer the device answers
 *                        with a non-zero SCSI status, or that moves fewer bytes than asked (a residual
 *                        count from SG_IO, the pass-through's returned length or a short block
 *                        transfer), fails like one that was not delivered
 *   0x1001               "[Reader Lost]...": the vendor reader cannot be opened or stopped answering
 *   0x6000 - 0x6008      the vendor reader's detail errors (no response, busy, CRC, time-outs, ECC)
 *   0x7000 - 0x7006      card operations through the vendor reader (init, identify, write, read,
 *                        registers) failed
 *   0x8000 - 0x8005      reader states (short circuit, vendor mode login, clock, over-current)
 *   0x2002               "Get Disk Free Space Fail" / "Get Disk Free Space Ex Fail" (file exchange)
 *   0x2003               the card's volume could not be locked, or another program took it while the
 *                        file exchange had it free: nothing is written to the card without the lock
 *                        (where the system takes lock requests at all)
 *   0x2004               "[Error] : The exchange file is not on the card's file system.": the exchange
 *                        file's folder is not the card's mount; nothing is written to it
 *   0x2005               the card holds a SmartFile4730.txt that no interrupted exchange left (the
 *                        user's own file): it is kept, and the sector exchange reads the card instead
 *   0x3000               "Incorrect S.M.A.R.T contents.": no header signature (all-zero or all-0xFF
 *                        answers included)
 *   0x3001               "Type to indicated detail data is mismatched." (sector exchange; the file
 *                        exchange's text has no final period)
 *   0x3004               "Delete Smart File Fail."
 *   0x3005               the card answered "busy" for every poll of a header or first detail sector
 *                        (500 polls, 10 ms apart: about five seconds)
 *   0x3006               the detail tables the header announces (2 bytes per entry) do not fit the
 *                        sectors it says it sends, or claim more than 16M entries; nothing is read
 *   0x3007               a file-exchange answer runs past the end of the read window
 *   0x9000               "User terminated"
 *   0xA000               "Card Write Protected": SMART version 3 on a read-only volume
 *   0xA001               "The card changed during the reading: ...": when a failed reading was to put
 *                        sector 0 back, LBA 0 held neither this reading's command sector nor the saved
 *                        sector (another card is in the reader), or the card no longer answered as the
 *                        journal recorded it: nothing was written, the journal (where one is kept) stays
 *   0x4001, 0x4002       a file too large for one download to the vendor reader, a resource the
 *                        library does not carry
 *   0xB000, 0xB001       buffer size checks, page allocation failures
 *   0xB002 - 0xB006      requests the library's own code never makes: a vendor reader command larger
 *                        than its fields, a vendor reader link for an ordinary reader or used twice,
 *                        no whole sector 0 copy to restore, an INI file saved without a file service
 *   -1 (sub-code -1)     "Header is busy." (file exchange), "Smart Version N is not correct",
 *                        "Can't find config file" (flash type name), file errors "[Error] : ..."
 *   After any failed GetSmartInfo but 0xA001 the card's sector 0 holds what it held before, and the
 *   card has been sent the command that returns it to normal mode.
 *   When CARVISK_SIM names a simulated world that could not be loaded, every failure's message is the
 *   text above followed by " (" + which world, where and what was expected + ")".
 */
#ifndef CARVISK_H
#define CARVISK_H

#if defined(_WIN32) && !defined(_WIN64)
#define CARVISK_CALL __stdcall
#else
#define CARVISK_CALL
#endif

#if defined(CARVISK_BUILDING_LIBRARY) && !defined(_WIN32)
#define CARVISK_API __attribute__((visibility("default")))
#else
#define CARVISK_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The published names below keep their form. NOLINTBEGIN(readability-identifier-naming) */

/* One histogram bin, 12 bytes: the count of physical blocks whose counter lies in
 * [lowerBound, upperBound]. */
typedef struct _STATISTICS_ITEM {
    unsigned int upperBound;
    unsigned int lowerBound;
    unsigned int count;
} _STATISTICS_ITEM;

/* A histogram as GetQtEraseCnt / GetQtReadCnt hand it out. Every pointer points into the library's
 * memory and lives exactly as long as the histogram: until the next GetSmartInfo starts reading a
 * card, or the library is unloaded. Copy what you need at once.
 * A histogram whose counters held no valid value has no bins (items null, itemCount 0). */
typedef struct CarviskQuantitative {
    const _STATISTICS_ITEM* items; /* itemCount bins in ascending value order */
    unsigned int itemCount;
    const unsigned int* values;  /* the counters, one per virtual block, entryCount of them */
    const unsigned short* kinds; /* one kind per counter; 0 leaves the counter out */
    unsigned int entryCount;
    unsigned char unit;       /* physical blocks per virtual block, added per counter */
    unsigned int ignoreValue; /* counters at or above this value are invalid markers */
} CarviskQuantitative;

/* ---- Setters (stored only; read when GetSmartInfo runs) ---- */
CARVISK_API int CARVISK_CALL SetDiskName(const char* name);    /* e.g. "E:"; returns 0 */
CARVISK_API void CARVISK_CALL SetDeviceName(const char* path); /* vendor reader device path */
/* 0: ordinary card reader (drive), 1: vendor reader via its driver, 2: vendor reader via SCSI
 * pass-through. Stores the low 16 bits and returns them. Other values make GetSmartInfo fail
 * with 0x3003 "Unsupported Reader Type". */
CARVISK_API int CARVISK_CALL SetReaderType(int type);
/* Bit 0 erase counts, bit 1 read counts, bit 2 run-time bad blocks. Stores the low 16 bits. */
CARVISK_API int CARVISK_CALL SetFuncSel(int sel);
CARVISK_API unsigned char CARVISK_CALL SetSmartVersion(int version); /* stores the low 8 bits */
/* Stores the path (null or empty: the file "config" beside the host program) and loads the
 * configuration again. Returns 0, or 1 with the error in GetErrorCode; a failed load changes no
 * setting other than the stored path. */
CARVISK_API unsigned char CARVISK_CALL SetConfigPath(const char* path);

/* ---- Acquisition and errors ---- */
CARVISK_API unsigned char GetSmartInfo(void); /* 0 success, 1 failure */
CARVISK_API unsigned long long GetErrorCode(void);
CARVISK_API const char* GetErrorMessage(void);

/* ---- Values of the last successful acquisition's header (zeros before the first) ---- */
CARVISK_API const char* GetHWVersion(void);
CARVISK_API const char* GetFWVersion(void);
CARVISK_API unsigned int GetPECycleCount(void);
CARVISK_API unsigned short GetInitialBadBlockCount(void);
CARVISK_API unsigned int GetLaterBadBlockCount(void);
CARVISK_API unsigned int GetMinSpareBlockCount(void);
CARVISK_API unsigned char GetECCCapacity(void);
CARVISK_API unsigned int GetTotalEraseCount(void);
/* Ceiling of TotalEraseCount / TotalVBCountOfFlash; 0 when TotalVBCountOfFlash is 0. */
CARVISK_API int GetAverageEraseCount(void);
CARVISK_API unsigned int GetAbnormalShutdownCount(void);
CARVISK_API unsigned int GetPowerCycleCount(void);
CARVISK_API unsigned int GetTotalCECount(void);
CARVISK_API unsigned int GetTotalVBCountOfFlash(void);
CARVISK_API unsigned int GetTotalPhysicalBlockCountOfFlash(void);
/* Used life in percent: TotalEraseCount x 100 / (TotalVBCountOfFlash x FlashPECycle, 32-bit
 * product). 0 when that product is 0, so GetRemainingLife then gives 100. */
CARVISK_API double GetLifeMonitor(void);
CARVISK_API double GetRemainingLife(void); /* 100 - GetLifeMonitor(); negative past the rating */
CARVISK_API unsigned int GetMinEraseCountFromHeader(void);
CARVISK_API unsigned int GetMaxEraseCountFromHeader(void);
CARVISK_API unsigned short GetEraseCountOffset(void);
CARVISK_API unsigned char GetHeaderVersion(void);
CARVISK_API unsigned char GetWPStatus(void);
/* The header's client mark: 356 bytes, valid until the next successful GetSmartInfo. */
CARVISK_API const unsigned char* GetClientMark(void);

/* ---- Values computed by the acquisition ---- */
CARVISK_API unsigned short GetECCUncorrectableCount(void);
CARVISK_API unsigned int GetMinEraseCount(void);
CARVISK_API unsigned int GetMaxEraseCount(void);
CARVISK_API const char* GetFlashType(void);
CARVISK_API const char* GetFlashID(void); /* "45 DE 94 93 76 51 " (trailing space) */
CARVISK_API const char* GetMPVersion(void);
CARVISK_API const char* GetLibraryVersion(void);

/* ---- Histograms: null and size 0 before an acquisition that read the counters ---- */
CARVISK_API const CarviskQuantitative* GetQtEraseCnt(void);
CARVISK_API const CarviskQuantitative* GetQtReadCnt(void);
CARVISK_API unsigned int GetQtEraseCntDataSize(void);
/* Copies GetQtEraseCntDataSize() bins of 12 bytes to out; the caller provides the room. */
CARVISK_API void CARVISK_CALL GetQtEraseCntData(void* out);

/* ---- Card registers: -1 when the header carries none (HeaderVersion 0); 0 when out is null or
 * size is too small (16 for CID and CSD, 8 for SCR), with nothing written; else the byte count
 * copied (exactly 16 or 8). ---- */
CARVISK_API int CARVISK_CALL GetSD_CID(unsigned char* out, unsigned int size);
CARVISK_API int CARVISK_CALL GetSD_CSD(unsigned char* out, unsigned int size);
CARVISK_API int CARVISK_CALL GetSD_SCR(unsigned char* out, unsigned int size);

/* ---- CID values ---- */
CARVISK_API const char* GetCustomizedID_CID(void);
CARVISK_API const char* GetManufactureName_CID(void);
CARVISK_API unsigned short GetProductRevision_CID(void);
CARVISK_API unsigned int GetSerialNumber_CID(void);
CARVISK_API const char* GetManufacturingDate_CID(void); /* "March 2015", or "month = 0 2000" */

/* ---- Transport: closes the open drive or reader device; nothing open, nothing done ---- */
CARVISK_API void CloseDeviceHandle(void);
CARVISK_API void FreeDeviceHandle(void);

/* NOLINTEND(readability-identifier-naming) */

#ifdef __cplusplus
}
#endif

#endif /* CARVISK_H */
