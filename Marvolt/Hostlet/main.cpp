// Hostlet: the plug-in loader that the start centre starts once per running session plug-in.

#include "zavpluginloader.h"

#include <QApplication>
#include <QDir>

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    auto *loader = new ZAVPluginLoader(argc, argv);
    int exitCode = loader->getExitCode();
    if (!loader->hasEnded()) {
        // After the start sequence: the plug-in was found in its own folder already, and the
        // plug-ins' relative paths of images and resources count from the installation.
        QDir::setCurrent(QCoreApplication::applicationDirPath());
        exitCode = loader->run();
    }
    delete loader;
    return exitCode;
}
