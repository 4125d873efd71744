// VwStreamOpen and VwStreamSection: the file-type record, the open values of
// the save data and the start of the document's only section.
#include <cstring>

#include "frame/export.h"
#include "frame/routines.h"

namespace {

// Tab positions cleared at open: the first 28 of the 40.
inline constexpr int kTabPositionsClearedAtOpen = 28;

}  // namespace

FFT_EXPORT int32_t VwStreamOpen(LocalStream* stream, uint32_t, uint32_t, FileTypeInfo* info,
                                FilterProc* proc) {
    // Written byte by byte at the record's fixed offsets: bytes 8 to 15 and
    // everything from 40 on are the host's.
    auto* bytes = reinterpret_cast<unsigned char*>(info);
    const uint32_t typeId = FFT_FILE_TYPE_ID;
    const uint32_t charSet = FFT_DOCUMENT_CHARSET;
    std::memcpy(bytes + 0, &typeId, sizeof typeId);
    std::memcpy(bytes + 4, &charSet, sizeof charSet);
    static constexpr char kTypeName[] = FFT_TYPE_NAME;
    static_assert(sizeof kTypeName == 24);
    std::memcpy(bytes + 16, kTypeName, sizeof kTypeName);

    proc->stream = stream;
    SaveData& save = proc->save;
    save.tabCount = 0;
    for (int i = 0; i < kTabPositionsClearedAtOpen; ++i) save.tabPos[i] = 0;
    save.tabDefOffset = 0;
    save.tabsDefined = 0;
    save.lineSpacing = 240;
    save.spacingFactor = 2;
    save.indentLevel = 0;
    save.attr2On = 0;
    save.attr4On = 0;
    save.attr12On = 0;
    save.fontId = 0;
    save.fontHeight = 24;
    save.alignment = 1;
    return 0;
}

FFT_EXPORT int32_t VwStreamSection(LocalStream* stream, FilterProc* proc) {
    proc->stream = stream;
    StartSection(proc);
    SetCharSet(proc, FFT_DOCUMENT_CHARSET);
    return 0;
}
