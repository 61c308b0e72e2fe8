// The lock map: every lock the engine takes between work areas and processes.
//
// Locks are open-file-description byte-range locks (F_OFD_SETLK): each work area
// opens its own descriptor, so two areas of one process exclude each other exactly
// as two processes do. All locked bytes lie far beyond any real file size, so they
// never cover data and never hinder reading.
//
//   table (.dbf), memo (.fpt) and index (.cdx) files:
//     kOpenByte      read lock while a work area holds the file open shared,
//                    write lock while it holds it exclusively. An exclusive open
//                    therefore fails while anyone holds the file, a shared open while
//                    someone holds it exclusively (sharing conflict, OS code 32).
//                    Erase/rename/overwrite through the engine takes the write lock first.
//                    Once an open holds its marker it checks that its descriptor is still
//                    the file at the path (a file renamed over it meanwhile is opened again),
//                    so a handle never starts out on a file another has replaced.
//   table only:
//     kHeaderByte    write lock while the header (record count) is read and rewritten
//                    by an append; held only for the append itself.
//     kFileByte      FLOCK: write lock. Every holder of record locks keeps a read lock
//                    here, so a file lock and record locks of others exclude each other.
//     kRecordBase+n  record n locked (RLOCK / append): write lock on that one byte.
//     kIndexCreateByte write lock, waited for, while an index file of the table that
//                    was missing is built and put in place: a second creator of the
//                    same file finds it whole once it has the lock.
//   memo only:
//     kHeaderByte    write lock while a new block is allocated (next-free pointer).
//   index only:
//     kHeaderByte    read lock while pages are read, write lock while they change;
//                    both held only for the duration of one index operation.
#pragma once

#include <cstdint>

namespace rt::dbf::lockmap {

constexpr int64_t kBase = int64_t(1) << 62;
constexpr int64_t kOpenByte = kBase + 0;
constexpr int64_t kHeaderByte = kBase + 1;
constexpr int64_t kFileByte = kBase + 2;
constexpr int64_t kIndexCreateByte = kBase + 3;
constexpr int64_t kRecordBase = kBase + 16;

}  // namespace rt::dbf::lockmap
