#pragma once
// The industrial camera library as the simple camera worker sees it: the few calls that take one
// picture (open, stored parameter set, colour mode, image memory, mirror effects, one frame, free,
// close), each returning 0 on success like the vendor's C interface.
//
// The vendor's library is not part of the distribution. Without it (the default build) the
// process-wide instance fails to open any camera; tests install a simulated camera with
// setInstance.

#include "gadrel_export.h"

class GADREL_EXPORT UEyeApi
{
public:
    enum { Success = 0, NoSuccess = -1 };
    // Raster effects of the mirror modes.
    enum { MirrorUpDown = 8, MirrorLeftRight = 64 };

    virtual ~UEyeApi();

    // handle: in, the camera id to open; out, the opened camera.
    virtual int initCamera(int *handle, void *window) = 0;
    virtual int loadParameterSetFromEeprom(int handle) = 0;
    virtual int setColorMode(int handle, int mode) = 0;
    virtual int allocImageMemory(int handle, int width, int height, int bitsPerPixel, char **memory, int *memoryId) = 0;
    virtual int setImageMemory(int handle, char *memory, int memoryId) = 0;
    virtual int setRasterEffect(int handle, int effect, int on, int reserved) = 0;
    virtual int freezeVideo(int handle, int wait) = 0;
    virtual int freeImageMemory(int handle, char *memory, int memoryId) = 0;
    virtual int exitCamera(int handle) = 0;

    // The library of the process; never null.
    static UEyeApi *instance();
    // Replaces the library of the process (not owned; null restores the built-in one).
    static void setInstance(UEyeApi *api);
};
