/*
 * Turns an element name of a host screen into a widget object and looks at the layout attributes
 * of container elements. createObject compares the name with a short row of widget classes, builds
 * the match through makeWidget and finishes it in withSessionAndFont. A name without a row that
 * stands in mObjectNames, which the constructor fills from kElementNames, is logged and gives a
 * null pointer. createStructureObject builds nothing and returns an empty list, but it may leave a
 * property on the parent widget. Both report through notAvailable.
 */
#include "guiobjectcreator.h"

#include "zavcolorcombobox.h"
#include "zavcombobox.h"
#include "zavgroupbox.h"
#include "zavlabel.h"
#include "zavline.h"
#include "zavsubdisplay.h"

#include "logmodule.h"
#include "objectsettings.h"
#include "zavxml.h"

#include <QFont>
#include <QSet>
#include <QWidget>
#include <QXmlAttributes>

// The XML attribute class used below is deprecated in Qt, so the warning is silenced down to the
// matching QT_WARNING_POP at the end.
QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED

namespace {

const QString kModule = QStringLiteral("ZAVWIDGETPARSER");

// The element names, in the order of the creator's table ("CheckBox" is listed twice there).
const char *const kElementNames[] = {
    "SubDisplay", "LineEdit", "ButtonArea", "Calendar", "ComboBox", "ColorComboBox", "CheckBox", "CheckBox",
    "GroupBox", "Label", "Signature", "Line", "Pixmap", "ServiceObject", "LoadUnitView", "TimeTable",
    "ViewportMap", "Sound", "Popup", "Button", "AlphaButton", "ClientAction", "Table4", "Table", "TreeView",
    "ContextMenu", "TabWidget", "TabPage", "ScrollArea", "Panel", "FileUpload", "PixmapExt", "DynamicPanel",
    "SvgWidget", "Menu", "Chart", "ButtonTree", "WebView", "Gauge", "Speedometer", "KeyboardButton",
    "FunctionKeyboardButton", "SignalMapper", "TextBox", "StatusBar", "SpinBox", "Slider", "ProgressBar",
    "RadioGroup", "Tile", "TableDragHandler", "TableDropHandler"};

// Logged once per process and name: the screen still parses, without that element.
void notAvailable(const QString &what)
{
    // The key is the whole text passed in: "Button" twice logs one line, while "Button" and a
    // layout text log one line each.
    static QSet<QString> reported;
    if (reported.contains(what))
        return;
    reported.insert(what);
    ZAVLOG(WARNING, kModule) << "Screen element " << what
                             << " not available in this build; it is left out with its children";
}

// A widget under the parent object. A parent that is no widget cannot own a widget: the widget
// is built without parent widget and deleted together with that parent object.
template<typename W>
W *makeWidget(QObject *parent)
{
    // The cast gives null both for a null parent and for a parent that is no widget, so the test
    // below has to look at parent as well. With a null parent nothing owns the widget and the
    // caller must delete it.
    auto *parentWidget = qobject_cast<QWidget *>(parent);
    auto *widget = new W(parentWidget);
    // The widget is the context object of this connection. If it is deleted first, Qt drops the
    // connection, so the lambda cannot delete it a second time.
    if (parent && !parentWidget)
        QObject::connect(parent, &QObject::destroyed, widget, [widget]() { delete widget; });
    return widget;
}

// Step 4 of every ordinary row: the session id, then the base font.
template<typename W>
ZAVCommonObject *withSessionAndFont(W *widget, const QString &sessionId, const QFont &font)
{
    widget->setSessionID(sessionId);
    // The qualified call goes straight to QWidget's setFont, past a function of the same name in W
    // or in its other base.
    widget->QWidget::setFont(font);
    return widget;
}

} // namespace

GuiObjectCreator::GuiObjectCreator()
{
    registerNodeNames();
}

GuiObjectCreator::~GuiObjectCreator() = default;

void GuiObjectCreator::registerNodeNames()
{
    // The set swallows the repeated "CheckBox"; it is used for membership tests, so the order of
    // the table is lost here without harm.
    for (const char *name : kElementNames)
        mObjectNames.insert(QLatin1String(name));
}

ZAVCommonObject *GuiObjectCreator::createObject(const QString &name, const QXmlAttributes &attributes,
                                                ObjectSettings *settings, const QString &sessionId,
                                                QObject *parent) const
{
    Q_UNUSED(attributes)
    QFont baseFont;
    QFont tableFont;
    QString language = QStringLiteral("ENU");
    // Without settings the widget gets a default-constructed QFont.
    if (settings) {
        baseFont = settings->getBaseFont();
        tableFont = settings->getTableFont();
        language = settings->getLanguage();
    }
    Q_UNUSED(tableFont)
    Q_UNUSED(language)

    // The rows of the table in their order; the first that matches decides.
    if (name == QLatin1String("SubDisplay"))
        return withSessionAndFont(makeWidget<ZAVSubDisplay>(parent), sessionId, baseFont);
    if (name == QLatin1String("ComboBox"))
        return withSessionAndFont(makeWidget<ZAVComboBox>(parent), sessionId, baseFont);
    if (name == QLatin1String("ColorComboBox"))
        return withSessionAndFont(makeWidget<ZAVColorComboBox>(parent), sessionId, baseFont);
    if (name == QLatin1String("GroupBox"))
        return withSessionAndFont(makeWidget<ZAVGroupBox>(parent), sessionId, baseFont);
    if (name == QLatin1String("Label"))
        return withSessionAndFont(makeWidget<ZAVLabel>(parent), sessionId, baseFont);
    if (name == QLatin1String("Line"))
        return withSessionAndFont(makeWidget<ZAVLine>(parent), sessionId, baseFont);

    // Reached when no row matched. "Slider" is in the set and is logged before null is returned; a
    // name outside the set returns null in silence. Callers have to expect null in both cases.
    if (mObjectNames.contains(name))
        notAvailable(name);
    return nullptr;
}

QList<ZAVStructureObject *> GuiObjectCreator::createStructureObject(const QString &name,
                                                                    const QXmlAttributes &attributes,
                                                                    ObjectSettings *settings,
                                                                    const QString &sessionId, QObject *parent)
{
    Q_UNUSED(name)
    Q_UNUSED(settings)
    Q_UNUSED(sessionId)
    auto *widget = qobject_cast<QWidget *>(parent);

    QString layout;
    // A layout attribute takes precedence: both ways out of this branch return, so the table frame
    // and the rows/col tests below are not reached.
    if (ZAVXml::getAttribute(QStringLiteral("layout"), attributes, layout)) {
        if (!widget)
            return {};
        static const QSet<QString> known = {
            QStringLiteral("v"),    QStringLiteral("vertical"),      QStringLiteral("h"),
            QStringLiteral("horizontal"), QStringLiteral("vs"),      QStringLiteral("vSplitter"),
            QStringLiteral("hs"),   QStringLiteral("hSplitter"),     QStringLiteral("grid"),
            QStringLiteral("uniformGrid"), QStringLiteral("hflow"),  QStringLiteral("horizontalFlow")};
        // The set decides about the log entry alone. layout="grid" is logged and sets the
        // property; a value outside the set, such as "xyz", sets the property without a log entry.
        if (known.contains(layout))
            notAvailable(QStringLiteral("layout \"%1\"").arg(layout));
        widget->setProperty("pGridTypes", 2);
        return {};
    }

    // The class is tested by its meta-object name, which also matches derived classes and needs no
    // include of the frame's header.
    if (widget && widget->inherits("ZAVTableFrame")) {
        notAvailable(QStringLiteral("table frame layout"));
        return {};
    }

    // The two numbers are read just to learn that both attributes are there; their values go no
    // further.
    int rows = 0;
    int columns = 0;
    if (ZAVXml::getAttribute(QStringLiteral("rows"), attributes, rows)
        && ZAVXml::getAttribute(QStringLiteral("col"), attributes, columns) && widget)
        notAvailable(QStringLiteral("character-raster layout"));
    return {};
}

QT_WARNING_POP
