#pragma once
// The process-wide holder of the communication objects that every component of a process
// shares: the default screen request queue, the web access, the cached file downloader and the
// login-token handler. The plug-in that owns the host connection makes them once at start (the
// GUI session: web access, then the queue with three conversations, then the downloader); every
// other component reaches them through GetDefaultComInstance() and the getters. It holds them
// by guarded pointers: a getter reads null once its object is gone. It owns only the web access
// it makes, which it deletes when the application object ends.
//
// Made, initialised and read in the GUI thread; nothing is locked.

#include "comuixmlparam.h"
#include "duravo_export.h"

#include <QString>

#include <memory>

class CachedFileDownloader;
class MultiCOMUIXML;
class ObjectSettings;
class QObject;
class WebAccess;
class ZAVConfig;
class ZAVTokenHandler;
class ZAVTokenHandlerParam;
class ZAVObjectCreateInterface;
class DefaultComInstancePrivate;

class DURAVO_EXPORT DefaultComInstance
{
public:
    // The one instance of the process, made on the first call, destroyed at process exit.
    static DefaultComInstance *getInstance();
    ~DefaultComInstance();
    DefaultComInstance(const DefaultComInstance &) = delete;
    DefaultComInstance &operator=(const DefaultComInstance &) = delete;

    // The queue held, or else a new one (no parent) made with these arguments. A new queue
    // becomes the source of the translator's host phrases and the token handler's request sink.
    MultiCOMUIXML *initMultiCOMUIXML(COMUIXMLParam &param, ObjectSettings *settings,
                                     ZAVObjectCreateInterface *creator, int count);
    MultiCOMUIXML *getMultiCOMUIXML() const;
    // The creator given with the queue held.
    ZAVObjectCreateInterface *getDefaultCreateObjectInterface() const;
    bool getIsInitialized() const;
    // Starts the shutdown of the queue held and forgets it; the queue finishes on its own and
    // emits shutdownFinished, and its owner deletes it. Without a queue nothing happens.
    void shutdownMultiCOMUIXML();

    // The web access held, or else a new one (no parent) with the settings "UseSSL",
    // "WebProxy/Url", "WebProxy/Type", "WebProxy/Exceptions", "MLTSRVHOST1" and "MLTSRVPORT1"
    // of config (may be null: every value missing) and the disk cache below cachePath. A new one
    // is deleted when the application object is destroyed, requests still running ended.
    WebAccess *initWebAccess(const QString &cachePath, ZAVConfig *config);
    WebAccess *getWebAccess() const;

    // The process has one downloader: the one held, or else a new one (no parent) with these
    // settings.
    CachedFileDownloader *initCachedFileDownloader(ObjectSettings *settings);
    CachedFileDownloader *getCachedFileDownloader() const;

    // The handler held, or else a new one (no parent) with these parameters; it talks to the
    // default queue, so the queue is made first.
    ZAVTokenHandler *initTokenHandler(ZAVTokenHandlerParam &param);
    ZAVTokenHandler *getTokenHandler() const;

private:
    DefaultComInstance();
    friend struct DefaultComInstanceHolder;

    const std::unique_ptr<DefaultComInstancePrivate> d;
};

DURAVO_EXPORT DefaultComInstance *GetDefaultComInstance();
