// The floor probe: a module with the real module's entry-point table that
// does nothing but what the contract cannot avoid. It reads the document
// through a buffer of the same size, taken byte by byte with the stream's
// count and position kept exact in its record, and reports every byte with
// one call of the host's SOEmitChar; at the end it reports the
// end-of-document break. Read by the same driver as the real module, its
// throughput is the most a module can reach on this machine.
#include <cstdlib>
#include <cstring>

#include "fftfilter.h"
#include "fftut.h"

struct LocalStream {
    int32_t count;  // buffered bytes not yet taken
    uint8_t* next;  // the next byte to take
    HostFile* file;
    uint8_t* buffer;
    uint32_t bufferSize;
};

struct FilterProc {
    SOEmitCharFunc emitChar;
    SOEmitBreakFunc emitBreak;
    uint32_t user1;
    uint32_t user2;
};

namespace {

int32_t NoChar(uint32_t, uint32_t, uint32_t) { return 0; }
int32_t NoBreak(uint32_t, uint32_t, uint32_t, uint32_t) { return 0; }
int32_t Nothing() { return 0; }

// The buffer size in kilobytes from host option 112, as the module reads it.
uint32_t BufferSize() {
    uint8_t value[FFT_OPTION_MAX_SIZE] = {};
    uint32_t size = sizeof value;
    uint32_t kb = 0;
    if (UTGetGlobalOption(FFT_OPTION_BUFFER_KB, value, &size) == 0) std::memcpy(&kb, value, 4);
    if (kb == 0) kb = 2;
    if (kb > 65536) kb = 65536;
    return kb << 10;
}

// Refills the buffer and takes its first byte; false at the end of the file.
bool Refill(LocalStream* s) {
    s->file->getInfo(s->file, FFT_HOSTFILE_INFO_64BIT, nullptr);  // asked before every refill
    uint32_t filled = 0;
    if (s->file->read(s->file, s->buffer, s->bufferSize, &filled) != 0) filled = 0;
    if (filled == 0) {
        s->count = 0;
        return false;
    }
    s->next = s->buffer;
    s->count = static_cast<int32_t>(filled) - 1;
    return true;
}

}  // namespace

// The entry points keep the module's names, without being exported: only
// VwGetRtns is, and the table it fills reaches the others.
FilterProc* VwAllocProc() {
    auto* proc = static_cast<FilterProc*>(std::calloc(1, sizeof(FilterProc)));
    if (proc != nullptr) {
        proc->emitChar = &NoChar;
        proc->emitBreak = &NoBreak;
    }
    return proc;
}

void VwFreeProc(FilterProc* proc) { std::free(proc); }

void VwSetUser(uint32_t user1, uint32_t user2, FilterProc* proc) {
    proc->user1 = user1;
    proc->user2 = user2;
}

void VwSetSoRtn(int16_t id, SORoutine routine, FilterProc* proc) {
    if (id == FFT_SO_EMIT_CHAR) {
        proc->emitChar = routine != nullptr ? reinterpret_cast<SOEmitCharFunc>(routine) : &NoChar;
    } else if (id == FFT_SO_EMIT_BREAK) {
        proc->emitBreak =
            routine != nullptr ? reinterpret_cast<SOEmitBreakFunc>(routine) : &NoBreak;
    }
}

void VwLocalUp(HostFile* file, LocalStream** stream, FilterProc* proc) {
    auto* s = static_cast<LocalStream*>(std::malloc(sizeof(LocalStream)));
    if (s != nullptr) {
        s->bufferSize = BufferSize();
        s->buffer = static_cast<uint8_t*>(std::malloc(s->bufferSize));
        if (s->buffer == nullptr) {
            std::free(s);
            s = nullptr;
        } else {
            s->count = 0;
            s->next = s->buffer;
            s->file = file;
        }
    }
    *stream = s;
    proc->emitChar = &NoChar;
    proc->emitBreak = &NoBreak;
}

void VwLocalDown(LocalStream* stream, HostFile** file) {
    *file = stream->file;
    std::free(stream->buffer);
    std::free(stream);
}

int32_t VwStreamOpen(LocalStream*, uint32_t, uint32_t, FileTypeInfo* info, FilterProc*) {
    info->typeId = FFT_FILE_TYPE_ID;
    info->charSet = FFT_DOCUMENT_CHARSET;
    std::memcpy(info->typeName, FFT_TYPE_NAME, sizeof FFT_TYPE_NAME);
    return 0;
}

int32_t VwStreamSection(LocalStream*, FilterProc*) { return 0; }

int32_t VwStreamRead(LocalStream* stream, FilterProc* proc) {
    for (;;) {
        if (--stream->count < 0) {
            if (!Refill(stream)) break;
        }
        const uint32_t ch = *stream->next++;
        proc->emitChar(ch, proc->user1, proc->user2);
    }
    proc->emitBreak(FFT_BREAK_DOCUMENT, 0, proc->user1, proc->user2);
    return -1;
}

extern "C" __attribute__((visibility("default"))) void VwGetRtns(void** table, uint16_t) {
    std::memset(table, 0, FFT_ENTRY_TABLE_MIN * sizeof(void*));
    table[FFT_ENTRY_STREAM_OPEN] = reinterpret_cast<void*>(&VwStreamOpen);
    table[FFT_ENTRY_STREAM_SECTION] = reinterpret_cast<void*>(&VwStreamSection);
    table[FFT_ENTRY_STREAM_READ] = reinterpret_cast<void*>(&VwStreamRead);
    table[FFT_ENTRY_LOCAL_UP] = reinterpret_cast<void*>(&VwLocalUp);
    table[FFT_ENTRY_LOCAL_DOWN] = reinterpret_cast<void*>(&VwLocalDown);
    table[FFT_ENTRY_ALLOC_PROC] = reinterpret_cast<void*>(&VwAllocProc);
    table[FFT_ENTRY_FREE_PROC] = reinterpret_cast<void*>(&VwFreeProc);
    table[FFT_ENTRY_SET_USER] = reinterpret_cast<void*>(&VwSetUser);
    table[FFT_ENTRY_SET_SO_RTN] = reinterpret_cast<void*>(&VwSetSoRtn);
    table[FFT_ENTRY_DUMMY_A] = reinterpret_cast<void*>(&Nothing);
    table[FFT_ENTRY_DUMMY_B] = reinterpret_cast<void*>(&Nothing);
}
