#include "zavpluginservice.h"

#include <sys/stat.h>

int main(int argc, char **argv)
{
    // What this program makes (logs, print results, job files, profiles, caches) is the user's
    // own: folders 0700, files 0600. Files meant for others are given their permissions where
    // they are made.
    ::umask(S_IRWXG | S_IRWXO);
    ZAVPluginService service(argc, argv);
    return service.exec();
}
