/*
 * Forwards each stream call unchanged to the loader the reader was built on, which must outlive
 * it.
 */
#include "audio/StreamedOggVorbis.h"

#include "audio/AudioOGGLoader.h"

int StreamedOggVorbis::read(int count, void* destination) { return m_loader.read(count, destination); }
int StreamedOggVorbis::getChunkSize() const { return m_loader.getChunkSize(); }
void StreamedOggVorbis::rewind() { m_loader.rewind(); }
