#pragma once

#include "FileCopy.h"

#include <sys/stat.h>

// How the data of one file went across.
struct PumpResult
{
    int error = 0;          // 0, or the errno (ECANCELED when the progress said stop)
    bool cancelled = false; // the progress said stop
};

// Copies the data of the open file `in` (st: its stat) into the empty file `out` at the same offsets,
// piece by piece, telling the progress after each piece. Shares the blocks where the file system
// can, keeps holes as holes, lets the kernel copy where it can and reads and writes where it cannot.
PumpResult pumpData(int in, int out, const struct stat& st, const CopyProgress& progress);
