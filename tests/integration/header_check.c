/* Compiled as C89, C99 and C11, and (header_check.cpp) as C++11 and C++17,
 * each with -Wpedantic -Werror: the public headers stay usable from every
 * host language, and every name they give is used here once. A check that
 * fails is an array of negative size, which every one of these accepts
 * otherwise. */
#include "fftfilter.h"
#include "fftut.h"

#define FFT_HEADER_CHECK(name, condition) typedef char fft_header_check_##name[(condition) ? 1 : -1]

FFT_HEADER_CHECK(tab_stop_record_size, sizeof(TabStopRecord) == 16);
FFT_HEADER_CHECK(file_type_info_size, sizeof(FileTypeInfo) == 40);
FFT_HEADER_CHECK(host_file_size, sizeof(HostFile) == 9 * sizeof(void*));

/* The release, against the project's version handed over by the build. */
#if FFTFILTER_VERSION_MAJOR != FFT_PROJECT_VERSION_MAJOR ||     \
    FFTFILTER_VERSION_MINOR != FFT_PROJECT_VERSION_MINOR ||     \
    FFTFILTER_VERSION_PATCH != FFT_PROJECT_VERSION_PATCH
#error "FFTFILTER_VERSION_* in fftfilter.h differ from project(VERSION) in CMakeLists.txt"
#endif
FFT_HEADER_CHECK(version_string_size,
                 sizeof FFTFILTER_VERSION_STRING == sizeof FFT_PROJECT_VERSION);

/* Every code, in one table. */
static const unsigned long fft_header_codes[] = {
    FFT_HOSTFILE_INFO_64BIT, FFT_FILE_TYPE_ID, FFT_SAVE_DATA_SIZE, FFT_ENTRY_TABLE_MIN,
    FFT_DOCUMENT_CHARSET, FFT_SPECIAL_CHARSET,
    FFT_TAB_LEFT, FFT_TAB_RIGHT, FFT_TAB_CENTRE, FFT_TAB_DECIMAL, FFT_TAB_LEADER_SPACE,
    FFT_SO_EMIT_CHAR, FFT_SO_EMIT_SPECIAL, FFT_SO_SET_FONT_HEIGHT, FFT_SO_ADD_TAB_STOP,
    FFT_SO_EMIT_BREAK, FFT_SO_START_SECTION, FFT_SO_REPORT_FAILURE, FFT_SO_SET_FONT_ID,
    FFT_SO_SET_LINE_HEIGHT, FFT_SO_SET_CHAR_SET, FFT_SO_SET_PROPERTY,
    FFT_SPECIAL_TAB, FFT_SPECIAL_LINE_END, FFT_SPECIAL_SYLLABLE_HYPHEN, FFT_SPECIAL_PAGE_END,
    FFT_SPECIAL_REQUIRED_SPACE, FFT_SPECIAL_REQUIRED_HYPHEN, FFT_SPECIAL_SYMBOL_D447,
    FFT_SPECIAL_SYMBOL_D988, FFT_SPECIAL_SYMBOL_D989,
    FFT_BREAK_PARAGRAPH, FFT_BREAK_DOCUMENT,
    FFT_PROP_ATTRIBUTE, FFT_PROP_ALIGNMENT, FFT_PROP_INDENTS, FFT_PROP_TABS_BEGIN,
    FFT_PROP_TABS_END,
    FFT_ATTR_BOLD, FFT_ATTR_UNDERLINE, FFT_ATTR_SUBSCRIPT, FFT_ATTR_SUPERSCRIPT, FFT_ATTR_STRIKE,
    FFT_ATTR_OFF, FFT_ATTR_ON, FFT_ALIGN_LEFT, FFT_ALIGN_JUSTIFIED,
    FFT_FAILURE_TAB_RESTORE,
    FFT_ENTRY_STREAM_OPEN, FFT_ENTRY_STREAM_SECTION, FFT_ENTRY_STREAM_READ, FFT_ENTRY_STREAM_TELL,
    FFT_ENTRY_STREAM_SEEK, FFT_ENTRY_GET_INFO, FFT_ENTRY_GET_DATA, FFT_ENTRY_SET_DATA,
    FFT_ENTRY_LOCAL_UP, FFT_ENTRY_LOCAL_DOWN, FFT_ENTRY_ALLOC_PROC, FFT_ENTRY_FREE_PROC,
    FFT_ENTRY_SET_USER, FFT_ENTRY_SET_SO_RTN, FFT_ENTRY_DUMMY_A, FFT_ENTRY_DUMMY_B,
    FFT_ENTRY_DO_SPECIAL,
    FFT_INFO_SAVE_DATA_SIZE, FFT_INFO_FIXED_2, FFT_INFO_FIXED_3, FFT_INFO_FIXED_4,
    FFT_INFO_FIXED_5, FFT_INFO_FIXED_6, FFT_INFO_FIXED_7, FFT_INFO_BUILD_DATE,
    FFT_INFO_BUILD_TIME, FFT_INFO_FIXED_10, FFT_INFO_FIXED_11, FFT_INFO_BYTE_ORDER,
    FFT_INFO_FIXED_13, FFT_INFO_BUILD_DATE_SIZE, FFT_INFO_BUILD_TIME_SIZE,
    FFT_INFO_BYTE_ORDER_MARK,
    FFT_OPTION_BUFFER_KB, FFT_OPTION_LINE_ENDS, FFT_OPTION_MAX_SIZE};

const unsigned long* fft_header_check_codes(void) { return fft_header_codes; }

static const char fft_header_strings[] = FFT_TYPE_NAME FFTFILTER_VERSION_STRING;

const char* fft_header_check_strings(void) { return fft_header_strings; }

/* Each entry point through a pointer of its table type: a type that differs
 * from the prototype does not convert. */
struct fft_header_entries {
    VwGetRtnsFunc getRtns;
    VwStreamOpenFunc streamOpen;
    VwStreamSectionFunc streamSection;
    VwStreamReadFunc streamRead;
    VwStreamTellFunc streamTell;
    VwStreamSeekFunc streamSeek;
    VwGetInfoFunc getInfo;
    VwGetDataFunc getData;
    VwSetDataFunc setData;
    VwLocalUpFunc localUp;
    VwLocalDownFunc localDown;
    VwAllocProcFunc allocProc;
    VwFreeProcFunc freeProc;
    VwSetUserFunc setUser;
    VwSetSoRtnFunc setSoRtn;
    SODummyFunc dummy;
    VwDoSpecialFunc doSpecial;
    SODummyFunc noOps[4];
    int32_t (*getOption)(uint32_t id, void* value, uint32_t* size);
    int32_t (*setOption)(uint32_t id, const void* value, uint32_t size);
};

static const struct fft_header_entries fft_header_entry_types = {
    &VwGetRtns,       &VwStreamOpen, &VwStreamSection, &VwStreamRead, &VwStreamTell,
    &VwStreamSeek,    &VwGetInfo,    &VwGetData,       &VwSetData,    &VwLocalUp,
    &VwLocalDown,     &VwAllocProc,  &VwFreeProc,      &VwSetUser,    &VwSetSoRtn,
    &SODummy,         &VwDoSpecial,
    {&VwStreamClose, &VwStreamReadRecord, &VwGetSectionDataFunc, &VwSetSectionDataFunc},
    &UTGetGlobalOption, &UTSetGlobalOption};

const struct fft_header_entries* fft_header_check_entries(void) { return &fft_header_entry_types; }

/* And each output routine through its slot type. */
static int32_t fft_header_char(uint32_t ch, uint32_t user1, uint32_t user2) {
    return (int32_t)(ch + user1 + user2);
}

SOEmitCharFunc fft_header_check_routine(void) { return &fft_header_char; }
