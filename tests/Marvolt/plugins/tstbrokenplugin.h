#pragma once
// A Qt plug-in that the dynamic linker cannot load: it needs data that no library defines.

#include <QObject>
#include <QtPlugin>

class TstBrokenPlugin : public QObject
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "com.zavhaus.plugins.ZAVPluginInterface/1.1")

public:
    TstBrokenPlugin();
};
