/* A minimal host: loads libfftfilter.so from the folder FFTFILTER_MODULE_DIR
 * (the installed package's module folder), takes its entry table from
 * VwGetRtns, asks VwGetInfo one question and sets and reads back a global
 * option in libfftut. Prints where the module and libfftut came from, then
 * "ok"; on any failure prints why and exits 1. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "fftfilter.h"
#include "fftut.h"

#ifndef FFTFILTER_MODULE_DIR
#error "FFTFILTER_MODULE_DIR must name the folder of the module to load"
#endif
#define MODULE_PATH FFTFILTER_MODULE_DIR "/libfftfilter.so"

static int failed(const char* what) {
    fprintf(stderr, "tiny_host: %s\n", what);
    return 1;
}

/* ISO C has no conversion from an object pointer to a function pointer. */
static VwGetRtnsFunc as_get_rtns(void* symbol) {
    VwGetRtnsFunc f;
    memcpy(&f, &symbol, sizeof f);
    return f;
}

static VwGetInfoFunc as_get_info(void* entry) {
    VwGetInfoFunc f;
    memcpy(&f, &entry, sizeof f);
    return f;
}

int main(void) {
    void* module = dlopen(MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
    if (!module) return failed(dlerror());
    void* get_rtns = dlsym(module, "VwGetRtns");
    if (!get_rtns) return failed("no VwGetRtns");

    /* Entries are compared with the exported symbols of the same name. */
    void* table[FFT_ENTRY_TABLE_MIN];
    for (int i = 0; i < FFT_ENTRY_TABLE_MIN; ++i) table[i] = &table;
    as_get_rtns(get_rtns)(table, FFT_ENTRY_TABLE_MIN);
    if (table[FFT_ENTRY_GET_INFO] != dlsym(module, "VwGetInfo")) return failed("entry 5");
    if (table[FFT_ENTRY_STREAM_READ] != dlsym(module, "VwStreamRead")) return failed("entry 2");
    if (table[FFT_ENTRY_DUMMY_A] != dlsym(module, "SODummy")) return failed("entry 14");
    if (table[FFT_ENTRY_TABLE_MIN - 1] != NULL) return failed("last entry not NULL");

    uint16_t saveDataSize = 0;
    if (as_get_info(table[FFT_ENTRY_GET_INFO])(&saveDataSize, FFT_INFO_SAVE_DATA_SIZE) != 1)
        return failed("info 1");
    if (saveDataSize != FFT_SAVE_DATA_SIZE) return failed("save data size");

    const uint32_t kb = 64;
    uint32_t read = 0;
    uint32_t size = sizeof read;
    if (UTSetGlobalOption(FFT_OPTION_BUFFER_KB, &kb, sizeof kb) != 0) return failed("set option");
    if (UTGetGlobalOption(FFT_OPTION_BUFFER_KB, &read, &size) != 0) return failed("get option");
    if (size != sizeof kb || read != kb) return failed("option read back differs");

    Dl_info where;
    void* get_option = (void*)(uintptr_t)&UTGetGlobalOption;
    if (!dladdr(get_option, &where)) return failed("dladdr");
    printf("module %s\nfftut %s\nok\n", MODULE_PATH, where.dli_fname);
    dlclose(module);
    return 0;
}
