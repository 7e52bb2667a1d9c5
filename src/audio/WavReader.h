#pragma once

class File;
struct PcmData;

// Our reader of RIFF WAVE files with PCM data of 8 or 16 bits in one or
// two channels. Every size the file states is checked against the file's
// real size before anything is allocated.
namespace wavreader {

// False (nothing in `out`) when the file is not such a file or is
// damaged: no "fmt " or "data" chunk, a chunk reaching past the end of
// the file, another format than PCM (plain or extensible), other channel
// counts or sample sizes, a rate of 0, or a short read.
bool read(File& file, PcmData& out);

}  // namespace wavreader
