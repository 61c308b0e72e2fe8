// On-disk layouts of the three file kinds, with the constants the code reads and writes.
// All integers are little-endian unless marked big-endian (BE).
//
// TABLE (.dbf)
//   header, 32 bytes:
//     0     version byte (0x03 plain, 0xF5 with an FPT memo file; others are read)
//     1..3  date of last update: year-1900, month, day
//     4..7  record count
//     8..9  header length: 32 + 32 * fields + 1 (the terminator), +1 or +263 in some
//           writers' files (a filler byte; a backlink area)
//     10..11 record length: 1 (deletion flag) + the sum of the field lengths
//     12..28 reserved (left zero)
//     29    language driver (code page mark): 0x03 Windows ANSI (1252) on every table
//           this engine writes; any mark is read, texts are Windows-1252 inside
//     30..31 reserved
//   field descriptors, 32 bytes each, from offset 32:
//     0..10 name, NUL-padded;  11 type (C N F D L M);  12..15 offset in the record
//     (ignored on read);  16 length;  17 decimals (for C: high byte of a long length)
//   0x0D ends the descriptors. Records follow at the header length: a deletion flag
//   (' ' or '*') then the fields as text; memo fields hold a block number (10 digits,
//   or 4 bytes binary in some writers' files). 0x1A ends the file.
//
// MEMO (.fpt)
//   header, 512 bytes: 0..3 next free block (BE); 6..7 block size (BE); the rest zero.
//   Block n starts at n * block size; header blocks are never used for text. A memo is
//   8 bytes (type 1 = text, BE; length, BE) then the text, padded to whole blocks.
//   A write starts at the next free block, never below the end of the file.
//
// INDEX (.cdx, compound compact index), pages of 512 bytes:
//   file header = tag directory header, 1024 bytes at offset 0, laid out as a tag
//   header (below). Its key is the tag name (10 bytes, blank-padded) and its record
//   numbers are the offsets of the tags' headers: the directory is itself an index.
//     0..3  root page;  4..7 free-page list head (-1 none);  8..11 change counter
//     (bumped before the first page write of every change, so other handles drop their
//     cached pages even when the writer stops part-way)
//     12..13 key length;  14 options (1 unique, 8 FOR clause, 0x20 compact, 0x40
//     compound, 0x80 directory);  15 signature (1)
//     16..27 this engine's stamp, in bytes other tools leave unused (kStamp*):
//            magic, the table's record count the index matches, and the writer state
//            (0 clean; else a record whose keys are being changed, or kStampSession
//            while an exclusive writer runs): a kill mid-change leaves it non-zero
//     502..503 descending;  506..507 FOR text length + 1;  510..511 key text length + 1
//     512..1023 key expression text, NUL, FOR expression text
//   tag header: the same 1024 bytes for one tag, at the offset the directory gives.
//   node page: 0..1 attributes (bit 0 root, bit 1 leaf; other bits ignored);
//     2..3 entry count;  4..7 left sibling;  8..11 right sibling (-1 none)
//   interior page: from 12, entries of key (key length bytes), record (BE), child page
//     (BE); each entry's key is the highest key of its child.
//   leaf page (compressed keys):
//     12..13 free bytes; 14..17 record-number mask; 18 duplicate-count mask;
//     19 trailing-count mask; 20 record bits; 21 duplicate bits; 22 trailing bits;
//     23 bytes per entry info; from 24, one info field per entry (record number,
//     then the count of bytes shared with the previous key, then the count of trailing
//     fill bytes - blank for character keys, NUL otherwise); the stored key bytes
//     (what is left of each key) are packed from the end of the page backwards.
//   Keys ascend by key bytes, then record number; sibling links chain each level.
//   A leaf chain ends (link -1 or 0) only at the tag's first and last leaf.
//
// SCRATCH AND PLAN FILES (this engine's own, beside the table)
//   "<file>.tmp~": a table, memo or index being rebuilt (pack, zap, reindex, tag build),
//   or an index file that was missing, built whole before it is renamed into place;
//   removed at the next exclusive open of its file when no build holds it.
//   "<table>.ren~": the renames that replace a rebuilt set, one "from<TAB>to" line each
//   naming files of the plan's own folder, then a line ".". Written whole, flushed and
//   locked (byte 0, by its writer until the renames are done) as "<table>.ren~.tmp~" (made
//   new, never through a link), then renamed to its name. Left by a process stopped
//   part-way, or by a rename refused, it is finished by the next open of the table, once
//   that open can hold every file still to be renamed over (or, with none left, the table)
//   exclusively. One without its "." line whose lines are pairs was left by an earlier
//   version (which wrote it by its name) before any rename: it is removed. Anything else
//   keeps the table from opening (damaged) and is left as it is: a plan that does not fit
//   the files present, a line that is no pair, something by the name that is no regular
//   file (a link), or one larger than 64 KiB. "<table>.ren~.tmp~" left by a process stopped
//   before renaming it (or a link by that name) is removed at the next exclusive open of
//   the table.
#pragma once

#include <cstdint>

namespace rt::dbf::format {

// table
constexpr int kTableHeader = 32;
constexpr int kFieldDescriptor = 32;
constexpr uint8_t kVersionPlain = 0x03;
constexpr uint8_t kVersionMemo = 0xF5;
constexpr int kCountOffset = 4;
constexpr int kLanguageDriverOffset = 29;
constexpr uint8_t kLanguageWindowsAnsi = 0x03;  // code page 1252
constexpr uint8_t kHeaderEnd = 0x0D;
constexpr uint8_t kFileEnd = 0x1A;
constexpr int kBacklinkArea = 263;
constexpr int kMaxRecordLength = 65535;

// memo
constexpr int kMemoHeader = 512;
constexpr uint32_t kMemoBlockDefault = 64;
constexpr uint32_t kMemoTypeText = 1;
constexpr int kMemoBlockPrefix = 8;

// index
constexpr int kPage = 512;
constexpr int kTagHeader = 1024;
constexpr uint32_t kNoPage = 0xFFFFFFFF;
constexpr int kCounterOffset = 8;
constexpr int kFreeListOffset = 4;
constexpr uint8_t kOptUnique = 0x01;
constexpr uint8_t kOptFor = 0x08;
constexpr uint8_t kOptCompactCompound = 0x60;
constexpr uint8_t kOptDirectory = 0x80;
constexpr uint8_t kSignature = 1;
constexpr int kDescendingOffset = 502;
constexpr int kForLengthOffset = 506;
constexpr int kKeyLengthOffset = 510;
constexpr int kExprPool = 512;
constexpr int kDirKeyLength = 10;
constexpr uint16_t kAttrRoot = 1;
constexpr uint16_t kAttrLeaf = 2;
constexpr int kNodeHeader = 12;
constexpr int kLeafHeader = 24;
constexpr int kInteriorRoom = 500;  // bytes for interior entries
constexpr int kLeafRoom = 488;      // bytes for leaf infos and keys
constexpr int kMaxDepth = 40;
constexpr int kStampOffset = 16;
constexpr uint32_t kStampMagic = 0x31425452;  // "RTB1"
constexpr uint32_t kStampSession = 0xFFFFFFFF;
constexpr uint32_t kStampAppend = 0xFFFFFFFE;

}  // namespace rt::dbf::format
