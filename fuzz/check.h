// Stops the fuzzer with a message when a property does not hold.
#ifndef RYX_FUZZ_CHECK_H
#define RYX_FUZZ_CHECK_H

#include <stdio.h>
#include <stdlib.h>

// Prints the file, line and text of the failed condition, then aborts, so the fuzzer keeps the
// input as a crash; the condition is evaluated exactly once, and the do/while(0) wrapper lets the
// macro stand as one statement under an unbraced if or before an else.
#define CHECK(condition)                                                                     \
    do {                                                                                     \
        if (!(condition)) {                                                                  \
            fprintf(stderr, "%s:%d: property failed: %s\n", __FILE__, __LINE__, #condition); \
            abort();                                                                         \
        }                                                                                    \
    } while (0)

#endif
