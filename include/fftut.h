/*
 * fftut.h - the host utility library (libfftut.so): process-wide global
 * options that a host sets and the filter module reads.
 *
 * The store is safe to use from several threads at once.
 */
#ifndef FFTUT_H
#define FFTUT_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Option 112: the filter's input buffer size in kilobytes, a uint32_t in
 * native byte order. Unset, or 0, gives 2 KB; values above 65536 are taken
 * as 65536 (64 MiB). */
#define FFT_OPTION_BUFFER_KB 112u

/* Option 113: report line ends. Read by every VwLocalUp, right after option
 * 112 and in the same way; the instance keeps the answer until its
 * VwLocalDown, and VwGetData/VwSetData neither carry nor change it. It is on
 * when the option is set and the first 32-bit word of its value, in native
 * byte order, is not 0 (a value shorter than 4 bytes counts its missing
 * bytes as 0, so a single byte 1 turns it on). Unset, or a first word of 0,
 * leaves it off: the module then makes exactly the calls it makes without
 * this option. When on, every line end of the document is reported as
 * special character FFT_SPECIAL_LINE_END (fftfilter.h says where). */
#define FFT_OPTION_LINE_ENDS 113u

/* Largest value an option may hold, in bytes. */
#define FFT_OPTION_MAX_SIZE 16u

/* Returns 0 when option id is set: copies min(*size, stored size) bytes to
 * value and sets *size to that count. Returns non-zero when it is not set,
 * writing nothing. value and size are the caller's. */
int32_t UTGetGlobalOption(uint32_t id, void* value, uint32_t* size);

/* Stores a copy of size bytes at value (at most FFT_OPTION_MAX_SIZE; more
 * are cut off) as option id. value NULL or size 0 unsets it. Returns 0. */
int32_t UTSetGlobalOption(uint32_t id, const void* value, uint32_t size);

#ifdef __cplusplus
}
#endif

#endif /* FFTUT_H */
