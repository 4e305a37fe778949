#pragma once
// Fixtures of the window-module tests: a plug-in and a GUI instance that record what the window
// template asks of them, window descriptions with a labelled content widget, and a translator
// that makes every text id visible as "T:<id>".

#include "guiinstanceinterface.h"
#include "zavplugininterface.h"

#include <QHash>
#include <QLabel>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QTranslator>

class WidgetStorage;
class ZAVConfig;

namespace WndModTest {

class FakeInstance : public GUIInstanceInterface
{
    Q_OBJECT

public:
    State getState() override { return Instantiated; }
    bool closeWidgetStorage(WidgetStorage *widgetStorage, GUIInstanceInterface::CloseFlags closeFlag) override;

    // The answer for every storage not listed in answers.
    bool answer = true;
    QHash<WidgetStorage *, bool> answers;
    // Every question, with the flags as a number.
    QList<QPair<WidgetStorage *, int>> asked;
};

class FakePlugin : public ZAVPluginInterface
{
    Q_OBJECT

public:
    QString getPluginName() override { return QStringLiteral("Fake Plugin"); }
    QString getPluginInternalName() override { return QStringLiteral("fakeplugin"); }
    QString getPluginVersion() override { return QStringLiteral("Version 9.8.7 (fake)"); }
    QString getPluginVersionNumber() override { return QStringLiteral("9.8.7"); }
    QString getPluginInternalVersion() override { return QStringLiteral("09.08.07.00"); }
    QString getPluginInfo() override { return QString(); }
    QPixmap getPluginIcon() override;
    QPixmap getPluginLogo() override;
    PluginTypes getPluginType() override { return GUIPlugin; }
    bool setPluginPath(QString) override { return true; }
    QString getPluginPath() override { return QString(); }
    bool setLanguage(QString) override { return true; }
    ZAVInstanceInterface *createInstance(QHash<QString, QVariant>) override { return nullptr; }
    QString getInstanceLabel(QHash<QString, QVariant>) override { return QString(); }
    bool configureInstance(QString, QString) override { return true; }
    bool init(QHash<QString, QVariant>) override { return true; }
    QHash<QString, QVariant> getPluginProperties() override { return {{QStringLiteral("Fake"), 1}}; }
    int getRequestedInstanceNumber() override { return 1; }
    int getMaxInstanceNumber() override { return 1; }
    ZAVConfig *getPluginConfig() override { return config; }
    int deInit() override { return 0; }

public slots:
    void sysTrayEntryClicked(QString) override {}

public:
    ZAVConfig *config = nullptr;
};

// Every text id comes back as "T:<id>"; other texts stay as they are.
class MarkingTranslator : public QTranslator
{
public:
    bool isEmpty() const override { return false; }
    QString translate(const char *context, const char *sourceText, const char *disambiguation = nullptr,
                      int n = -1) const override;
};

// Drops the offscreen platform's notes on window hints it does not support, which every main
// window would otherwise write; everything else goes to the test's own handler.
void silenceOffscreenNotes();

// A description whose content is a label with the given window title.
WidgetStorage *makeStorage(const QString &title, QWidget **content = nullptr);

} // namespace WndModTest
