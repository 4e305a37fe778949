/*
 * Builds the service object and returns its exec() result as the exit code.
 */
#include "zavpluginservice.h"
#include "zavprogramfolder.h"

int main(int argc, char **argv)
{
    ZAVProgramFolder::keepFilesPrivate();
    ZAVPluginService service(argc, argv);
    return service.exec();
}
