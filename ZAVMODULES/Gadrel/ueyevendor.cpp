// The industrial camera interface over the vendor's uEye C functions; built only with
// ZAV_WITH_UEYE, where the vendor's kit is installed.

#include "ueyeapi.h"

#include <ueye.h>

namespace {

// Passes each call to one vendor function and returns its result code unchanged. The class keeps
// no state; the camera is identified by the handle alone, which is cast to the vendor's HIDS type
// each time.
class VendorUEye final : public UEyeApi
{
public:
    int initCamera(int *handle, void *window) override
    {
        // The vendor function reads the camera id from this variable and writes the opened handle
        // into it, so the value has to be copied in and back out around the call.
        HIDS camera = HIDS(*handle);
        const int result = is_InitCamera(&camera, window);
        *handle = int(camera);
        return result;
    }
    int loadParameterSetFromEeprom(int handle) override
    {
        return is_ParameterSet(HIDS(handle), IS_PARAMETERSET_CMD_LOAD_EEPROM, nullptr, 0);
    }
    int setColorMode(int handle, int mode) override { return is_SetColorMode(HIDS(handle), mode); }
    int allocImageMemory(int handle, int width, int height, int bitsPerPixel, char **memory, int *memoryId) override
    {
        return is_AllocImageMem(HIDS(handle), width, height, bitsPerPixel, memory, memoryId);
    }
    int setImageMemory(int handle, char *memory, int memoryId) override
    {
        return is_SetImageMem(HIDS(handle), memory, memoryId);
    }
    int setRasterEffect(int handle, int effect, int on, int reserved) override
    {
        return is_SetRopEffect(HIDS(handle), effect, on, reserved);
    }
    int freezeVideo(int handle, int wait) override { return is_FreezeVideo(HIDS(handle), wait); }
    int freeImageMemory(int handle, char *memory, int memoryId) override
    {
        return is_FreeImageMem(HIDS(handle), memory, memoryId);
    }
    int exitCamera(int handle) override { return is_ExitCamera(HIDS(handle)); }
};

} // namespace

UEyeApi *createVendorUEye()
{
    // One object, created on the first call, serves the whole process; callers must not delete it.
    static VendorUEye vendor;
    return &vendor;
}
