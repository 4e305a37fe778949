#pragma once
// Where Duravo::beep sends its sounds. The default sink rings the application's bell for
// every sound type (the desktop offers no named system sounds); tests install a sink of their
// own to see which sounds were asked for.

#include "duravo_export.h"

class DURAVO_EXPORT BeepSink
{
public:
    virtual ~BeepSink();

    // type is one of Duravo::BeepSoundType; only valid types arrive here.
    virtual void play(int type) = 0;

    // The sink in use; never null.
    static BeepSink *current();
    // Installs a sink (not taken over); null restores the default sink.
    static void setCurrent(BeepSink *sink);
};
