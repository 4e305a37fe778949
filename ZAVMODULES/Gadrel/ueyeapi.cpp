/*
 * Chooses which camera library the process uses: one installed through setInstance takes
 * precedence over the built-in one. The built-in one depends on ZAV_WITH_UEYE and is set up on the
 * first call of instance().
 */
#include "ueyeapi.h"

namespace {

// The library of a build without the vendor's kit: no camera can be opened.
class MissingUEye final : public UEyeApi
{
public:
    int initCamera(int *, void *) override { return NoSuccess; }
    int loadParameterSetFromEeprom(int) override { return NoSuccess; }
    int setColorMode(int, int) override { return NoSuccess; }
    int allocImageMemory(int, int, int, int, char **, int *) override { return NoSuccess; }
    int setImageMemory(int, char *, int) override { return NoSuccess; }
    int setRasterEffect(int, int, int, int) override { return NoSuccess; }
    int freezeVideo(int, int) override { return NoSuccess; }
    int freeImageMemory(int, char *, int) override { return NoSuccess; }
    int exitCamera(int) override { return NoSuccess; }
};

// Returns a reference to the pointer, so that setInstance can write the same variable that
// instance reads. Null means that no replacement is installed.
UEyeApi *&current()
{
    static UEyeApi *api = nullptr;
    return api;
}

} // namespace

#ifdef ZAV_WITH_UEYE
UEyeApi *createVendorUEye();
#endif

UEyeApi::~UEyeApi() = default;

UEyeApi *UEyeApi::instance()
{
#ifdef ZAV_WITH_UEYE
    static UEyeApi *builtIn = createVendorUEye();
#else
    static MissingUEye missing;
    static UEyeApi *builtIn = &missing;
#endif
    UEyeApi *api = current();
    return api ? api : builtIn;
}

void UEyeApi::setInstance(UEyeApi *api)
{
    current() = api;
}
