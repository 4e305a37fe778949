#pragma once
// Fixtures of the widget tests: the process's GUI object creator, one screen parsed from XML
// through the object parser with its settings, and lookups of the created widgets.

#include "screentestsupport.h"

#include "guiobjectcreator.h"
#include "objectparser.h"
#include "objectsettings.h"
#include "zavobject.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>

namespace WidgetTest {

// The creator every screen of the test process uses, registered once like the GUI session does;
// the registry keeps a plain pointer, so it lives as long as the process.
inline GuiObjectCreator *creator()
{
    static GuiObjectCreator *instance = [] {
        auto *c = new GuiObjectCreator;
        ObjectParser::addObjectCreateInterface(c, QString());
        return c;
    }();
    return instance;
}

// One display built from XML. The root widget belongs to the screen and goes with it.
class Screen
{
public:
    Screen()
    {
        creator();
        settings.setLanguage(QStringLiteral("ENU"));
        parser.setSessionID(QStringLiteral("TESTSESSION"));
    }
    ~Screen() { delete root.data(); }
    Screen(const Screen &) = delete;
    Screen &operator=(const Screen &) = delete;

    bool parse(const QString &xml)
    {
        const bool ok = ScreenTest::parse(parser, xml);
        root = parser.getRootObject();
        return ok;
    }

    template<typename T>
    T *find(const QString &name) const
    {
        return ScreenTest::object<T>(root.data(), name);
    }

    QWidget *rootWidget() const { return qobject_cast<QWidget *>(root.data()); }

    ObjectSettings settings;
    ObjectParser parser{&settings};
    QPointer<QObject> root;
};

} // namespace WidgetTest
