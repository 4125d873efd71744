// Tab-stop definitions (control sequence class 0xD2, function 0x01) and their
// restoration at the start of every read.
#pragma once

#include <cstdint>

#include "frame/filter_proc.h"

// Parses remaining bytes of 3-byte entries that follow the units byte,
// stores the stops in tabCount and tabPos and reports them as a list
// between properties 21 and 23. Entry bytes that are not a positive multiple
// of 3 give an empty list; bytes not read as entries are skipped.
void DefineTabStops(int16_t remaining, uint8_t units, FilterProc* proc);

// The file offset of the last definition read, all 64 bits of it.
uint64_t DefinitionOffset(const SaveData& save);

// Re-parses the definition whose 0x2B byte stands at offset and returns the
// stream to the position it held, all 64 bits of it. The end of the file
// among its five header bytes is reported as failure 9, and the stream is
// then left where it stopped. Past 4 GiB, when the definition is not wholly
// in the buffer and the host file has no 64-bit routines to go there and
// back, the restoration is left out: failure 9, and the stream stays where
// it is.
void RestoreTabStops(uint64_t offset, FilterProc* proc);

// The handler of the definition sequence.
void TabStopDefinitionHandler(FilterProc* proc, uint16_t params);
