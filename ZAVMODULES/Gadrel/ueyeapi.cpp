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

UEyeApi *&current()
{
    static UEyeApi *api = nullptr;
    return api;
}

} // namespace

UEyeApi::~UEyeApi() = default;

UEyeApi *UEyeApi::instance()
{
    static MissingUEye missing;
    UEyeApi *api = current();
    return api ? api : &missing;
}

void UEyeApi::setInstance(UEyeApi *api)
{
    current() = api;
}
