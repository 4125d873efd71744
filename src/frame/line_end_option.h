// Whether the host asks for line ends to be reported (host option 113).
#pragma once

// Reads option 113 as option 112 is read: true when the host's option reader
// answers 0 and the first 32-bit word of the value (native byte order, bytes
// the host did not write counting as 0) is not 0.
bool LineEndsRequested();
