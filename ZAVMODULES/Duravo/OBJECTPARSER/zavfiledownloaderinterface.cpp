/*
 * Holds the registered downloader in one function-local static pointer, which the static getter
 * reads and the setter replaces.
 */
#include "zavfiledownloaderinterface.h"

#include <QPointer>

namespace ZAVFileDownloaderInterfaceInternal {

// GUI thread only, like every screen object that reads it.
QPointer<ZAVFileDownloaderInterface> &processDownloader()
{
    static QPointer<ZAVFileDownloaderInterface> downloader;
    return downloader;
}

} // namespace ZAVFileDownloaderInterfaceInternal

ZAVFileDownloaderInterface::ZAVFileDownloaderInterface(QObject *parent) : QObject(parent)
{
    qRegisterMetaType<QUuid>("QUuid");
}

ZAVFileDownloaderInterface::~ZAVFileDownloaderInterface() = default;

ZAVFileDownloaderInterface *ZAVFileDownloaderInterface::getProcessDownloader()
{
    return ZAVFileDownloaderInterfaceInternal::processDownloader().data();
}

void ZAVFileDownloaderInterface::setProcessDownloader(ZAVFileDownloaderInterface *downloader)
{
    // A later registration takes the place of the earlier one without deleting it; null
    // unregisters.
    ZAVFileDownloaderInterfaceInternal::processDownloader() = downloader;
}
