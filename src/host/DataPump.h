#pragma once

#include "FileTypes.h"

#include <sys/stat.h>

class ContentHasher;

// How the data of one file went across.
struct PumpResult
{
    int error = 0;          // 0, or the errno (ECANCELED when the progress said stop)
    bool cancelled = false; // the progress said stop
    qint64 done = 0;        // the bytes told to the progress as this file's
};

// Copies the data of the open file `in` (st: its stat) into the empty file `out` at the same offsets,
// piece by piece, telling the progress after each piece. Shares the blocks where the file system
// can, keeps holes as holes, lets the kernel copy where it can and reads and writes where it cannot.
// With a hasher every byte passes through this process instead, and the hasher gets the content the
// copy holds, its holes as zeros.
PumpResult pumpData(int in, int out, const struct stat& st, const CopyProgress& progress,
                    ContentHasher* hasher = nullptr);

// Reads the open file `fd` (st: its stat) from its start to its end into the hasher, its holes as
// zeros, piece by piece; the progress is told `counted` plus the bytes read so far.
PumpResult hashData(int fd, const struct stat& st, ContentHasher& hasher, const CopyProgress& progress,
                    qint64 counted);
