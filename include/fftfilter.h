/*
 * fftfilter.h - the contract between a document-conversion host and the
 * Final-Form Text filter module (libfftfilter.so).
 *
 * The host loads the module with dlopen, looks up VwGetRtns by name, lets it
 * fill a table of entry points and drives one document at a time per
 * instance:
 *
 *   VwGetRtns, VwGetInfo          discovery, at any time
 *   VwAllocProc                   one zero-filled instance per document
 *   VwLocalUp                     a buffered stream over the host's file;
 *                                 resets every output-routine slot
 *   VwSetSoRtn, VwSetUser         the host's output routines and user words
 *   VwStreamOpen, VwStreamSection open values, then the section start
 *   VwStreamRead ...              until it returns -1; between reads a host
 *                                 may record (VwStreamTell + VwGetData) and
 *                                 return to (VwStreamSeek + VwSetData) a
 *                                 position
 *   VwLocalDown, VwFreeProc       tear-down
 *
 * Every entry point has C linkage and the platform's C calling convention.
 * No entry point checks its pointers. Each instance is driven by one thread
 * at a time; instances share nothing, so several threads may each drive
 * their own instance concurrently. The module allocates memory only in
 * VwAllocProc and VwLocalUp and never while reading.
 *
 * Every code the module passes to an output routine, and every code and
 * option it reads, has a name below, documented where it is declared.
 *
 * Usable from C (C89 on) and C++ (C++11 on).
 */
#ifndef FFTFILTER_H
#define FFTFILTER_H

#include <stdint.h>

/* ---- Version ------------------------------------------------------------- */

/* The release of this header and of the module built with it (the module
 * itself reports no release through VwGetInfo). The project's version is
 * written here alone: the build takes it from FFTFILTER_VERSION_STRING and
 * checks that the three numbers agree with it. */
#define FFTFILTER_VERSION_MAJOR 0
#define FFTFILTER_VERSION_MINOR 1
#define FFTFILTER_VERSION_PATCH 0
#define FFTFILTER_VERSION_STRING "0.1.0"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Opaque records ------------------------------------------------------ */

/* One instance per document. Owned by the host between VwAllocProc and
 * VwFreeProc; its first FFT_SAVE_DATA_SIZE bytes are the save data. */
typedef struct FilterProc FilterProc;

/* The buffered reader over a HostFile. Created by VwLocalUp, destroyed by
 * VwLocalDown. */
typedef struct LocalStream LocalStream;

/* ---- The host's file object ---------------------------------------------- */

/* A host may embed HostFile as the first member of its own record and
 * recover that record from the HostFile pointer each routine receives.
 * Every routine returns a 32-bit status in which 0, and only 0, means
 * success. The module never closes the file. */
typedef struct HostFile HostFile;
struct HostFile {
    void* reserved0; /* not used by the module */

    /* Reads up to size bytes at the file's current position into buffer and
     * stores the number read (at most size) in *filled; a larger count is
     * taken as size. A non-zero status is taken as "nothing read": the
     * module sees the end of the file. */
    int32_t (*read)(HostFile* file, void* buffer, uint32_t size, uint32_t* filled);

    void* reserved2; /* not used by the module */

    /* Positions the file at the absolute offset. origin is always 0. */
    int32_t (*seek)(HostFile* file, uint32_t origin, uint32_t offset);

    /* Stores the file's current absolute position. The module presets
     * *offset to 0 and does not examine the status. */
    int32_t (*tell)(HostFile* file, uint32_t* offset);

    /* Called as getInfo(file, 0x18, NULL) before every refill; a status of
     * 0 lets the module use seek64/tell64 when both are present. */
    int32_t (*getInfo)(HostFile* file, uint32_t code, void* info);

    void* reserved6; /* not used by the module */

    /* As seek, for a 64-bit offset given as two halves, low half first.
     * May be NULL. */
    int32_t (*seek64)(HostFile* file, uint32_t origin, uint32_t low, uint32_t high);

    /* As tell, for a 64-bit position; *offset is preset to 0. May be NULL. */
    int32_t (*tell64)(HostFile* file, uint64_t* offset);
};

/* Information code that getInfo must answer with 0 to allow 64-bit I/O. */
#define FFT_HOSTFILE_INFO_64BIT 0x18u

/* ---- Records the module fills -------------------------------------------- */

/* One tab stop, handed to SOAddTabStop by address. The record belongs to the
 * module and is valid only during that call; copy what you need. */
typedef struct {
    int32_t kind;       /* FFT_TAB_LEFT to FFT_TAB_DECIMAL, from the entry's type byte */
    int32_t alignChar;  /* ASCII 0x2E, 0x2C or 0x3A with FFT_TAB_DECIMAL, else 0 */
    int32_t leaderChar; /* always FFT_TAB_LEADER_SPACE */
    int32_t position;   /* twips; the document's own unit when its units byte is 1 */
} TabStopRecord;

/* Tab-stop kinds in TabStopRecord.kind. The document's type byte of each
 * entry gives the kind: 1, 2 and 5 a decimal stop (on '.', ',' and ':'),
 * 3 a centred stop, 4 a right stop, any other a left stop. */
#define FFT_TAB_LEFT 1    /* text starts at the stop */
#define FFT_TAB_RIGHT 2   /* text ends at the stop */
#define FFT_TAB_CENTRE 3  /* text is centred on the stop */
#define FFT_TAB_DECIMAL 4 /* alignChar (ASCII) stands at the stop */

/* TabStopRecord.leaderChar: ASCII space, the only leader the module gives. */
#define FFT_TAB_LEADER_SPACE 0x20

/* Filled by VwStreamOpen. The host supplies at least 40 bytes; the module
 * writes offsets 0-7 and 16-39 and leaves reserved[] untouched. */
typedef struct {
    uint32_t typeId;     /* FFT_FILE_TYPE_ID */
    uint32_t charSet;    /* FFT_DOCUMENT_CHARSET */
    uint8_t reserved[8]; /* not written */
    char typeName[24];   /* FFT_TYPE_NAME, zero-terminated */
} FileTypeInfo;

#define FFT_FILE_TYPE_ID 120u
#define FFT_TYPE_NAME "IBM DCA/Final Form Text"

/* Size in bytes of the save data that VwGetData and VwSetData move. */
#define FFT_SAVE_DATA_SIZE 216

/* ---- Output routines ------------------------------------------------------ */

/* Generic slot type: register a routine by casting it to SORoutine. The
 * module casts it back to the real type of the routine ID before calling,
 * so a routine must have exactly the type listed for its ID below. */
typedef void (*SORoutine)(void);

/* Every routine receives its own arguments first and the two user words of
 * VwSetUser last. Every argument is one 32-bit word; signed values (the
 * indents of property 13, the line height) travel as their two's-complement
 * word. Only the result of SOEmitBreak is read, and only for kind 1. A
 * 64-bit host that wants a pointer back splits it over the two user words,
 * low half in user1. */
typedef int32_t (*SOEmitCharFunc)(uint32_t ch, uint32_t user1, uint32_t user2);
typedef int32_t (*SOEmitSpecialFunc)(uint32_t code, uint32_t user1, uint32_t user2);
typedef int32_t (*SOSetFontHeightFunc)(uint32_t height, uint32_t user1, uint32_t user2);
typedef int32_t (*SOAddTabStopFunc)(const TabStopRecord* stop, uint32_t user1, uint32_t user2);
/* Return a value whose low 16 bits are 1 to stop the read at a kind-1 break. */
typedef int32_t (*SOEmitBreakFunc)(uint32_t kind, uint32_t zero, uint32_t user1, uint32_t user2);
typedef int32_t (*SOStartSectionFunc)(uint32_t a, uint32_t b, uint32_t c, uint32_t user1,
                                      uint32_t user2);
typedef int32_t (*SOReportFailureFunc)(uint32_t code, uint32_t user1, uint32_t user2);
typedef int32_t (*SOSetFontIdFunc)(uint32_t id, uint32_t user1, uint32_t user2);
typedef int32_t (*SOSetLineHeightFunc)(uint32_t three, int32_t height, uint32_t zero1,
                                       uint32_t zero2, uint32_t user1, uint32_t user2);
typedef int32_t (*SOSetCharSetFunc)(uint32_t charSet, uint32_t user1, uint32_t user2);
typedef int32_t (*SOSetPropertyFunc)(uint32_t code, uint32_t x, uint32_t y, uint32_t z,
                                     uint32_t user1, uint32_t user2);

/* Routine IDs for VwSetSoRtn. Accepted IDs are 1 to 145 except 119 and 120;
 * the module calls only the eleven below. */
enum {
    FFT_SO_EMIT_CHAR = 1,
    FFT_SO_EMIT_SPECIAL = 2,
    FFT_SO_SET_FONT_HEIGHT = 3,
    FFT_SO_ADD_TAB_STOP = 4,
    FFT_SO_EMIT_BREAK = 5,
    FFT_SO_START_SECTION = 18,
    FFT_SO_REPORT_FAILURE = 20,
    FFT_SO_SET_FONT_ID = 31,
    FFT_SO_SET_LINE_HEIGHT = 33,
    FFT_SO_SET_CHAR_SET = 90,
    FFT_SO_SET_PROPERTY = 141
};

/* Character sets passed to SOSetCharSet. */
#define FFT_DOCUMENT_CHARSET 0x40250100u /* the document's EBCDIC text */
#define FFT_SPECIAL_CHARSET 0x00030100u  /* only around special chars 3, 6, 7 */

/* Special characters passed to SOEmitSpecial. 2: a line end (byte 0x15 or
 * 0x0C), reported only by an instance whose VwLocalUp found host option
 * FFT_OPTION_LINE_ENDS (113, see fftut.h) on. At each line end the host then
 * receives, in this order: the blanks held back before it (SOEmitChar 0x40
 * for a space, FFT_SPECIAL_TAB for a tab), FFT_SPECIAL_LINE_END, not
 * bracketed by SOSetCharSet calls, and then the end of a superscript or
 * subscript still open on the line (FFT_PROP_ATTRIBUTE). The next line
 * continues the same paragraph: no break is reported. A line end separates
 * the words on either side of it, which the document often marks by nothing
 * else; a host that keeps word boundaries treats it as a space (or a new
 * line). Without the option no call marks a line end at all. */
#define FFT_SPECIAL_LINE_END 2u

/* The other special characters. Those from single
 * bytes are bracketed: SOSetCharSet(FFT_SPECIAL_CHARSET) comes right before
 * them and SOSetCharSet(FFT_DOCUMENT_CHARSET) right after; the others are
 * not. The module passes no code 5 and none above 10. */
/* A tab: a pending tab blank (byte 0x05) when the blanks held back are
 * reported, or an indent tab (byte 0x39) on a line that already has text
 * (at the start of a line an indent tab moves the indents instead). */
#define FFT_SPECIAL_TAB 1u
/* A syllable hyphen (byte 0xCA, bracketed): where a word may be split at a
 * line end; shown only when the word is split there. */
#define FFT_SPECIAL_SYLLABLE_HYPHEN 3u
/* A page end (byte 0x3A): the text after it is on the next page. */
#define FFT_SPECIAL_PAGE_END 4u
/* A required space (byte 0x41, bracketed): a space no line may break at. */
#define FFT_SPECIAL_REQUIRED_SPACE 6u
/* A required hyphen (byte 0x60, bracketed): a hyphen always shown. */
#define FFT_SPECIAL_REQUIRED_HYPHEN 7u
/* Symbols the document names by a control sequence and does not spell:
 * 2B D4 LL 47, 2B D9 LL 88 and 2B D9 LL 89 (LL the sequence's length). Each
 * takes one column of the line. */
#define FFT_SPECIAL_SYMBOL_D447 8u
#define FFT_SPECIAL_SYMBOL_D988 9u
#define FFT_SPECIAL_SYMBOL_D989 10u

/* Break kinds passed to SOEmitBreak. */
#define FFT_BREAK_PARAGRAPH 1u
#define FFT_BREAK_DOCUMENT 2u

/* Property codes passed to SOSetProperty(code, x, y, z). Arguments the
 * lines below do not name are 0. */
/* x an FFT_ATTR_ value, y FFT_ATTR_ON or FFT_ATTR_OFF */
#define FFT_PROP_ATTRIBUTE 8u
#define FFT_PROP_ALIGNMENT 12u  /* x FFT_ALIGN_LEFT or FFT_ALIGN_JUSTIFIED */
#define FFT_PROP_INDENTS 13u    /* x left indent, z first-line indent, twips */
#define FFT_PROP_TABS_BEGIN 21u /* a list of SOAddTabStop calls follows */
#define FFT_PROP_TABS_END 23u   /* the list is complete */

/* Character attributes, x of FFT_PROP_ATTRIBUTE, named for what fftconv's
 * writers make of them. Bold, underline and strike are switched by control
 * sequences and announced again (on) at the start of every read while they
 * are on; superscript and subscript by the bytes 0x09 and 0x38, and ended at
 * the end of their line. */
#define FFT_ATTR_BOLD 2u         /* on 2B D1 LL 8A, off 2B D1 LL 8E */
#define FFT_ATTR_UNDERLINE 4u    /* on 2B D4 LL 0A, off 2B D4 LL 0E */
#define FFT_ATTR_SUBSCRIPT 10u   /* byte 0x38, or 0x09 to end it */
#define FFT_ATTR_SUPERSCRIPT 11u /* byte 0x09, or 0x38 to end it */
#define FFT_ATTR_STRIKE 12u      /* on 2B D4 LL 72, off 2B D4 LL 76 */

/* y of FFT_PROP_ATTRIBUTE. */
#define FFT_ATTR_OFF 0u
#define FFT_ATTR_ON 1u

/* Paragraph alignments, x of FFT_PROP_ALIGNMENT. Reported when the document
 * changes it, and FFT_ALIGN_LEFT at the start of every read. */
#define FFT_ALIGN_LEFT 1u
#define FFT_ALIGN_JUSTIFIED 4u

/* Failure code passed to SOReportFailure: a tab-stop restoration met the end
 * of the file, or could not be made because, past 4 GiB, the definition or
 * the position to return to lies outside the buffer and the host file offers
 * no 64-bit seek64/tell64. In the second case the stream has not moved: the
 * read goes on where it stood, with the stops last parsed still in force, and
 * no tab list is reported at its start. */
#define FFT_FAILURE_TAB_RESTORE 9u

/* ---- Entry points ---------------------------------------------------------- */

/* Fills table[] with the module's entry points. table must have room for at
 * least FFT_ENTRY_TABLE_MIN entries whatever n is. Entries 34 and 35 are
 * always set to NULL; with n = 0 nothing else is written. Otherwise entries
 * 0-17 are written, entry 18 when n >= 19, entries 19-22 (NULL) when n >= 23
 * and entries 23-33 (NULL) when n >= 30. Other entries keep their values. */
void VwGetRtns(void** table, uint16_t n);

#define FFT_ENTRY_TABLE_MIN 36

/* Indices into the entry table. Entries 14 and 17 hold SODummy. */
enum {
    FFT_ENTRY_STREAM_OPEN = 0,
    FFT_ENTRY_STREAM_SECTION = 1,
    FFT_ENTRY_STREAM_READ = 2,
    FFT_ENTRY_STREAM_TELL = 3,
    FFT_ENTRY_STREAM_SEEK = 4,
    FFT_ENTRY_GET_INFO = 5,
    FFT_ENTRY_GET_DATA = 6,
    FFT_ENTRY_SET_DATA = 7,
    FFT_ENTRY_LOCAL_UP = 8,
    FFT_ENTRY_LOCAL_DOWN = 9,
    FFT_ENTRY_ALLOC_PROC = 10,
    FFT_ENTRY_FREE_PROC = 11,
    FFT_ENTRY_SET_USER = 12,
    FFT_ENTRY_SET_SO_RTN = 13,
    FFT_ENTRY_DUMMY_A = 14,
    FFT_ENTRY_DUMMY_B = 17,
    FFT_ENTRY_DO_SPECIAL = 18
};

/* Codes for VwGetInfo, 1 to 13; each answer is fixed. The module only
 * answers the codes whose meaning lies with the host; their names give the
 * answer's form. */
enum {
    FFT_INFO_SAVE_DATA_SIZE = 1, /* uint16_t: FFT_SAVE_DATA_SIZE */
    FFT_INFO_FIXED_2 = 2,        /* uint16_t: 744 */
    FFT_INFO_FIXED_3 = 3,        /* uint16_t: 576 */
    FFT_INFO_FIXED_4 = 4,        /* uint16_t: 400 */
    FFT_INFO_FIXED_5 = 5,        /* uint16_t: 440 */
    FFT_INFO_FIXED_6 = 6,        /* uint16_t: 1 */
    FFT_INFO_FIXED_7 = 7,        /* uint16_t: 0x040A */
    FFT_INFO_BUILD_DATE = 8,     /* FFT_INFO_BUILD_DATE_SIZE bytes: "Mmm dd yyyy", 0 */
    FFT_INFO_BUILD_TIME = 9,     /* FFT_INFO_BUILD_TIME_SIZE bytes: "hh:mm:ss", 0 */
    FFT_INFO_FIXED_10 = 10,      /* uint16_t: 0 */
    FFT_INFO_FIXED_11 = 11,      /* uint16_t: 0 */
    FFT_INFO_BYTE_ORDER = 12,    /* uint32_t: FFT_INFO_BYTE_ORDER_MARK */
    FFT_INFO_FIXED_13 = 13       /* uint32_t: 0 */
};

/* Sizes of the answers to FFT_INFO_BUILD_DATE and FFT_INFO_BUILD_TIME, the
 * terminating zero byte included. */
#define FFT_INFO_BUILD_DATE_SIZE 12
#define FFT_INFO_BUILD_TIME_SIZE 9

/* The answer to FFT_INFO_BYTE_ORDER: its four bytes in memory show the
 * module's byte order (78 56 34 12 on a little-endian machine). */
#define FFT_INFO_BYTE_ORDER_MARK 0x12345678u

/* Answers a question about the module: returns 1 after writing the answer
 * to dest, 0 (writing nothing) for an unknown code (0, and 14 and above).
 * The FFT_INFO_ codes say what each writes. */
int32_t VwGetInfo(void* dest, uint16_t code);

/* Does nothing; returns 0. */
int32_t VwDoSpecial(void);

/* The module's no-op routine, of type int32_t(void): returns 0. It is also
 * exported as VwStreamClose, VwStreamReadRecord, VwGetSectionDataFunc and
 * VwSetSectionDataFunc (the same address). A host may pass it, or NULL, to
 * VwSetSoRtn to clear a slot; the module then calls a no-op of that slot's
 * own type, never SODummy through another type. */
int32_t SODummy(void);
int32_t VwStreamClose(void);
int32_t VwStreamReadRecord(void);
int32_t VwGetSectionDataFunc(void);
int32_t VwSetSectionDataFunc(void);

/* Allocates a zero-filled instance; NULL when memory is refused. */
FilterProc* VwAllocProc(void);

/* Releases an instance from VwAllocProc. proc must not be NULL. */
void VwFreeProc(FilterProc* proc);

/* Copies the FFT_SAVE_DATA_SIZE bytes of save data to dest (host-owned). */
void VwGetData(void* dest, FilterProc* proc);

/* Copies FFT_SAVE_DATA_SIZE bytes over the save data. src must be a block
 * that VwGetData produced; its content is not validated. */
void VwSetData(const void* src, FilterProc* proc);

/* Stores the two words passed last to every output routine. */
void VwSetUser(uint32_t user1, uint32_t user2, FilterProc* proc);

/* Registers an output routine under id. An id outside 1-145, or 119 or 120,
 * changes nothing. NULL or SODummy empties the slot (a no-op answers). A
 * later registration replaces an earlier one. Register after VwLocalUp,
 * which empties every slot. */
void VwSetSoRtn(int16_t id, SORoutine routine, FilterProc* proc);

/* Creates a stream over file (not owned) and stores it in *stream, or NULL
 * when memory is refused. Reads host option 112 (buffer size in kilobytes,
 * see fftut.h) through UTGetGlobalOption, then option 113 (whether proc
 * reports line ends as FFT_SPECIAL_LINE_END, until VwLocalDown). Then
 * empties every output-routine slot of proc, whether or not the stream was
 * created. */
void VwLocalUp(HostFile* file, LocalStream** stream, FilterProc* proc);

/* Frees a stream from VwLocalUp and hands its HostFile back in *file. */
void VwLocalDown(LocalStream* stream, HostFile** file);

/* Stores the stream's logical position (low 32 bits); returns 0. */
int32_t VwStreamTell(LocalStream* stream, uint32_t* position);

/* Moves the logical position to *position (an unsigned 32-bit offset).
 * Inside the current buffer no host routine is called. Returns 0, or -1
 * when the host's seek failed. */
int32_t VwStreamSeek(LocalStream* stream, const uint32_t* position);

/* Fills info (at least 40 bytes) and gives the save data its open values.
 * ignored1 and ignored2 are not read. Returns 0. */
int32_t VwStreamOpen(LocalStream* stream, uint32_t ignored1, uint32_t ignored2, FileTypeInfo* info,
                     FilterProc* proc);

/* Reports SOStartSection(0, 0, 0) and SOSetCharSet(FFT_DOCUMENT_CHARSET).
 * Returns 0. */
int32_t VwStreamSection(LocalStream* stream, FilterProc* proc);

/* Reads the document from the stream's position: returns 0 when the host
 * stopped the read at a paragraph break (the stream then stands just after
 * the break), -1 at the end of the document. */
int32_t VwStreamRead(LocalStream* stream, FilterProc* proc);

/* ---- Types of the entry points --------------------------------------------- */

/* Signature of VwGetRtns, the one entry a host looks up by name. */
typedef void (*VwGetRtnsFunc)(void** table, uint16_t n);

/* The type of each entry VwGetRtns puts in the table, by index: a host
 * converts the table's void* to the type of its index before calling. */
typedef int32_t (*VwStreamOpenFunc)(LocalStream* stream, uint32_t ignored1, uint32_t ignored2,
                                    FileTypeInfo* info, FilterProc* proc);             /* 0 */
typedef int32_t (*VwStreamSectionFunc)(LocalStream* stream, FilterProc* proc);         /* 1 */
typedef int32_t (*VwStreamReadFunc)(LocalStream* stream, FilterProc* proc);            /* 2 */
typedef int32_t (*VwStreamTellFunc)(LocalStream* stream, uint32_t* position);          /* 3 */
typedef int32_t (*VwStreamSeekFunc)(LocalStream* stream, const uint32_t* position);    /* 4 */
typedef int32_t (*VwGetInfoFunc)(void* dest, uint16_t code);                           /* 5 */
typedef void (*VwGetDataFunc)(void* dest, FilterProc* proc);                           /* 6 */
typedef void (*VwSetDataFunc)(const void* src, FilterProc* proc);                      /* 7 */
typedef void (*VwLocalUpFunc)(HostFile* file, LocalStream** stream, FilterProc* proc); /* 8 */
typedef void (*VwLocalDownFunc)(LocalStream* stream, HostFile** file);                 /* 9 */
typedef FilterProc* (*VwAllocProcFunc)(void);                                          /* 10 */
typedef void (*VwFreeProcFunc)(FilterProc* proc);                                      /* 11 */
typedef void (*VwSetUserFunc)(uint32_t user1, uint32_t user2, FilterProc* proc);       /* 12 */
typedef void (*VwSetSoRtnFunc)(int16_t id, SORoutine routine, FilterProc* proc);       /* 13 */
typedef int32_t (*SODummyFunc)(void);     /* 14 and 17 */
typedef int32_t (*VwDoSpecialFunc)(void); /* 18 */

#ifdef __cplusplus
}
#endif

#endif /* FFTFILTER_H */
