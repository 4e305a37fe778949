#include "zavpluginservice.h"

int main(int argc, char **argv)
{
    ZAVPluginService service(argc, argv);
    return service.exec();
}
