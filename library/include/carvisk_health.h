/*
 * Carvisk health records: flat C interface, version 1.
 *
 * The common record of any card family that keeps a health record behind SD command 56 (GEN_CMD),
 * and of an eMMC's life estimates: read from a card in a built-in slot (Linux), or decoded from a raw
 * record saved by `carvisk read DEVICE --save-raw FILE` (docs/HEALTH_RECORDS.md), on any system.
 * Linux: libcarvisk.so; Windows: Carvisk.dll (no built-in slot road there: reading reports
 * CARVISK_HEALTH_NOT_A_SLOT_CARD, decoding works).
 *
 * Unlike carvisk.h this interface keeps no state: every call fills the caller's record and nothing
 * else, so several threads may call it at once. The caller sets `structSize` to sizeof its
 * CarviskHealthRecord: a later version only appends members, and fills no more than the caller's
 * size holds.
 *
 * A value the card does not report has its CARVISK_HEALTH_HAS_ bit clear in `present`, and is 0:
 * read `present` first, never the 0. A record nothing decodes plausibly (all 0xFF, all zero, an
 * unknown signature, a value out of range) is CARVISK_HEALTH_NOT_UNDERSTOOD and carries no value.
 *
 * Text is NUL-terminated UTF-8, cut at the array's size. As in carvisk.h, functions with parameters
 * use __stdcall on 32-bit Windows, the function without parameters is a plain call.
 */
#ifndef CARVISK_HEALTH_H
#define CARVISK_HEALTH_H

#include <stddef.h>
#include <stdint.h>

#include "carvisk.h"

#define CARVISK_HEALTH_API_VERSION 1

/* CarviskHealthRecord.status */
#define CARVISK_HEALTH_UNDERSTOOD 0     /* the values below hold the decoded record */
#define CARVISK_HEALTH_NOT_UNDERSTOOD 1 /* the card answered, but nothing decodes plausibly: `reason` */
#define CARVISK_HEALTH_NO_RECORD 2      /* the card keeps no health record carvisk can read */

/* CarviskHealthRecord.present: one bit per value the card reported */
#define CARVISK_HEALTH_HAS_LIFE_USED 0x0001u
#define CARVISK_HEALTH_HAS_LIFE_REMAINING 0x0002u
#define CARVISK_HEALTH_HAS_SPARE_BLOCKS 0x0004u
#define CARVISK_HEALTH_HAS_INITIAL_BAD_BLOCKS 0x0008u
#define CARVISK_HEALTH_HAS_LATER_BAD_BLOCKS 0x0010u
#define CARVISK_HEALTH_HAS_ERASE_COUNT_MIN 0x0020u
#define CARVISK_HEALTH_HAS_ERASE_COUNT_AVERAGE 0x0040u
#define CARVISK_HEALTH_HAS_ERASE_COUNT_MAX 0x0080u
#define CARVISK_HEALTH_HAS_ERASE_COUNT_TOTAL 0x0100u
#define CARVISK_HEALTH_HAS_POWER_CYCLES 0x0200u
#define CARVISK_HEALTH_HAS_ABNORMAL_POWER_LOSSES 0x0400u
#define CARVISK_HEALTH_HAS_FIRMWARE 0x0800u
#define CARVISK_HEALTH_HAS_PRODUCT 0x1000u

/* Results of the functions */
#define CARVISK_HEALTH_OK 0                 /* `record` is filled: see its status */
#define CARVISK_HEALTH_BAD_ARGUMENT (-1)    /* a null pointer, or `structSize` below version 1's */
#define CARVISK_HEALTH_NOT_A_SLOT_CARD (-2) /* not a whole card in a built-in slot (or no such road here) */
#define CARVISK_HEALTH_ACCESS_DENIED (-3)   /* the system refused the commands (CAP_SYS_RAWIO needed) */
#define CARVISK_HEALTH_DEVICE_FAILED (-4)   /* the device could not be opened or used */
#define CARVISK_HEALTH_BAD_RECORD (-5)      /* the raw record file is not one: `reason` says why */
#define CARVISK_HEALTH_INTERNAL (-6)        /* anything else; the record is not filled */

typedef struct CarviskHealthRecord {
    uint32_t structSize; /* set by the caller: sizeof(CarviskHealthRecord) */
    int32_t status;
    uint32_t present; /* CARVISK_HEALTH_HAS_ bits */
    uint32_t reserved;
    double lifeUsedPercent;
    double lifeRemainingPercent;
    uint64_t spareBlocks;
    uint64_t initialBadBlocks;
    uint64_t laterBadBlocks;
    uint64_t eraseCountMin;
    uint64_t eraseCountAverage;
    uint64_t eraseCountMax;
    uint64_t eraseCountTotal;
    uint64_t powerCycles;
    uint64_t abnormalPowerLosses;
    char family[32]; /* "Transcend", "eMMC", ...; empty when not understood */
    char firmware[64];
    char product[64];
    char reason[256]; /* why not understood, no record, or why the call failed */
} CarviskHealthRecord;

#ifdef __cplusplus
extern "C" {
#endif

/* CARVISK_HEALTH_API_VERSION of the library loaded. */
CARVISK_API int CarviskHealthApiVersion(void);

/* Reads the health record of the card at `device` (the whole /dev/mmcblkN) through its built-in slot:
 * only SD command 56 (or, for an eMMC, SEND_EXT_CSD); no user data is read or written. */
CARVISK_API int CARVISK_CALL CarviskReadHealthRecord(const char* device, CarviskHealthRecord* record);

/* Decodes a raw record file's text (`size` bytes, at most 64 KiB) without a card. */
CARVISK_API int CARVISK_CALL CarviskDecodeHealthRecord(const char* text, size_t size, CarviskHealthRecord* record);

#ifdef __cplusplus
}
#endif

#endif /* CARVISK_HEALTH_H */
