#pragma once
// A valid Qt plug-in whose root object implements another interface than the session plug-in
// contract: the loader must refuse it.

#include <QObject>
#include <QtPlugin>

class TstWrongIdPlugin : public QObject
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "com.zavhaus.plugins.ZAVSomethingElse/1.0")
};
