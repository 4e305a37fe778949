/*
 * Builds the objects of a screen from element names and XML attributes. createObject walks a chain
 * of name tests, creates the matching object under the given parent and gives it its session id
 * and, for most elements, a font; a null result means that no object was made.
 * createStructureObject then chooses a layout for an existing widget: a fixed vertical box for a
 * table frame, otherwise the one named by the layout attribute, otherwise a raster from rows and
 * columns. The registered names do not steer creation; they only decide whether an unmatched name
 * is logged.
 */
#include "guiobjectcreator.h"

#include "fileupload.h"
#include "tabledraghandler.h"
#include "tabledrophandler.h"
#include "webviewelementloader.h"
#include "zavaction.h"
#include "zavboxlayout.h"
#include "zavbuttonarea.h"
#include "zavbuttontree.h"
#include "zavcalendar.h"
#include "zavchart.h"
#include "zavcheckbox.h"
#include "zavclientaction.h"
#include "zavcolorcombobox.h"
#include "zavcombobox.h"
#include "zavcontextmenu.h"
#include "zavflowlayout.h"
#include "zavfunctionkeyboardbutton.h"
#include "zavfontbasedlayout.h"
#include "zavgridlayout.h"
#include "zavgroupbox.h"
#include "zavkeyboardbutton.h"
#include "zavlabel.h"
#include "zavline.h"
#include "zavlineedit.h"
#include "zavloadunitview.h"
#include "zavmenuview.h"
#include "zavpanel.h"
#include "zavpixmap.h"
#include "zavpixmapext.h"
#include "zavpopup.h"
#include "zavprogressbar.h"
#include "zavpushbutton.h"
#include "zavradiogroup.h"
#include "zavscrollarea.h"
#include "zavserviceobject.h"
#include "zavsignalmapper.h"
#include "zavsignature.h"
#include "zavslider.h"
#include "zavsound.h"
#include "zavspeedometer.h"
#include "zavspinbox.h"
#include "zavsplitterlayout.h"
#include "zavstatusbar.h"
#include "zavsubdisplay.h"
#include "zavsvgdialgauge.h"
#include "zavsvgwidget.h"
#include "zavtabpage.h"
#include "zavdynamicpanel.h"
#include "zavtableframe.h"
#include "zavtabwidget.h"
#include "zavtextbox.h"
#include "zavtile.h"
#include "zavtimetable.h"
#include "zavtimetableviewportmap.h"
#include "zavtreeview.h"
#include "zavuniformgridlayout.h"

#include "logmodule.h"
#include "logtime.h"
#include "objectsettings.h"
#include "zavxml.h"

#include <QFont>
#include <QSet>
#include <QWidget>
#include <QXmlAttributes>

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
    // Shared by all sessions and not locked, so calls have to come from one thread, as the
    // creation of widgets does anyway. A screen that repeats an element a hundred times logs it
    // once.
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
    // The cast gives null both for a null parent and for an object that is no widget. Only the
    // second case gets the connection below; with a null parent the caller owns the widget.
    auto *parentWidget = qobject_cast<QWidget *>(parent);
    auto *widget = new W(parentWidget);
    // The widget is also the context object of the connection, so Qt drops the connection if the
    // widget is deleted first and the lambda cannot delete it a second time.
    if (parent && !parentWidget)
        QObject::connect(parent, &QObject::destroyed, widget, [widget]() { delete widget; });
    return widget;
}

// Step 4 of every ordinary row: the session id, then the base font.
template<typename W>
ZAVCommonObject *withSessionAndFont(W *widget, const QString &sessionId, const QFont &font)
{
    // The session id comes before the font, so that anything the widget does on a font change
    // already finds its session.
    widget->setSessionID(sessionId);
    // The qualified name calls the function of QWidget even where the element class declares a
    // setFont of its own.
    widget->QWidget::setFont(font);
    // The conversion to the common base happens here, where the full type is still known. With
    // several base classes it may change the address, so the result must not be cast back by
    // reinterpretation.
    return widget;
}

// Rows without further set-up: the session id alone.
template<typename W>
ZAVCommonObject *withSession(W *widget, const QString &sessionId)
{
    // The font is left alone, so the widget keeps the one it has by default or inherits from its
    // parent widget.
    widget->setSessionID(sessionId);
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
    // A name listed twice is stored once. A name added to the list alone creates nothing: without
    // a row in createObject it only leads to the warning there.
    for (const char *name : kElementNames)
        mObjectNames.insert(QLatin1String(name));
}

// Returns null for an unknown name, for a client action outside a button area, and when the web
// view cannot be made, so callers must check the result. Apart from the stopwatch and the log, the
// work is confined to the new object and its tie to the parent.
ZAVCommonObject *GuiObjectCreator::createObject(const QString &name, const QXmlAttributes &attributes,
                                                ObjectSettings *settings, const QString &sessionId,
                                                QObject *parent) const
{
    QFont baseFont;
    QFont tableFont;
    // Used when there are no settings; the fonts then stay at the application's default.
    QString language = QStringLiteral("ENU");
    if (settings) {
        baseFont = settings->getBaseFont();
        tableFont = settings->getTableFont();
        language = settings->getLanguage();
    }

    // The rows of the table in their order; the first that matches decides.
    if (name == QLatin1String("SubDisplay"))
        return withSessionAndFont(makeWidget<ZAVSubDisplay>(parent), sessionId, baseFont);
    if (name == QLatin1String("LineEdit")) {
        auto *parentWidget = qobject_cast<QWidget *>(parent);
        // The constructor takes the field type before the parent, which makeWidget cannot pass, so
        // its ownership rule is repeated here: a parent that is no widget deletes the field
        // through its destroyed signal.
        auto *field = new ZAVLineEdit(ZAVDataFormater::NoFieldType, parentWidget);
        if (parent && !parentWidget)
            QObject::connect(parent, &QObject::destroyed, field, [field]() { delete field; });
        return withSessionAndFont(field, sessionId, baseFont);
    }
    // The calendar needs the language on top of the usual set-up, so the result of the helper is
    // ignored and the calendar itself is returned.
    if (name == QLatin1String("Calendar")) {
        auto *calendar = makeWidget<ZAVCalendar>(parent);
        withSessionAndFont(calendar, sessionId, baseFont);
        calendar->setLanguage(language);
        return calendar;
    }
    if (name == QLatin1String("ButtonArea"))
        return withSessionAndFont(makeWidget<ZAVButtonArea>(parent), sessionId, baseFont);
    if (name == QLatin1String("ComboBox"))
        return withSessionAndFont(makeWidget<ZAVComboBox>(parent), sessionId, baseFont);
    if (name == QLatin1String("ColorComboBox"))
        return withSessionAndFont(makeWidget<ZAVColorComboBox>(parent), sessionId, baseFont);
    if (name == QLatin1String("CheckBox"))
        return withSessionAndFont(makeWidget<ZAVCheckBox>(parent), sessionId, baseFont);
    if (name == QLatin1String("GroupBox"))
        return withSessionAndFont(makeWidget<ZAVGroupBox>(parent), sessionId, baseFont);
    if (name == QLatin1String("Label"))
        return withSessionAndFont(makeWidget<ZAVLabel>(parent), sessionId, baseFont);
    if (name == QLatin1String("Signature"))
        return withSessionAndFont(makeWidget<ZAVSignature>(parent), sessionId, baseFont);
    if (name == QLatin1String("Line"))
        return withSessionAndFont(makeWidget<ZAVLine>(parent), sessionId, baseFont);
    if (name == QLatin1String("Pixmap"))
        return withSessionAndFont(makeWidget<ZAVPixmap>(parent), sessionId, baseFont);
    if (name == QLatin1String("LoadUnitView"))
        return withSessionAndFont(makeWidget<ZAVLoadUnitView>(parent), sessionId, baseFont);
    // The parent decides what a button is: a push button anywhere else, an action inside a button
    // area. inherits() compares class names through the meta object and also accepts classes
    // derived from ZAVButtonArea. A null parent leads to a push button.
    if ((name == QLatin1String("Button") || name == QLatin1String("AlphaButton"))
        && !(parent && parent->inherits("ZAVButtonArea"))) {
        // The font first, then the session id.
        auto *button = makeWidget<ZAVPushButton>(parent);
        button->QWidget::setFont(baseFont);
        button->setSessionID(sessionId);
        return button;
    }
    // Reached only with a button area as parent, because the row above has taken the other cases.
    // Swapping the two rows would turn every button into an action.
    if (name == QLatin1String("Button") || name == QLatin1String("AlphaButton")) {
        // Inside a button area: an action of the area (key caps are drawn in its font).
        auto *action = new ZAVAction(parent);
        action->setFont(baseFont);
        action->setSessionID(sessionId);
        return action;
    }
    // An action here is bound to its area, so a misplaced one yields null without an entry in the
    // log.
    if (name == QLatin1String("ClientAction")) {
        // Client functions exist only as actions of a button area.
        if (!(parent && parent->inherits("ZAVButtonArea")))
            return nullptr;
        auto *action = new ZAVClientAction(parent);
        action->setFont(baseFont);
        action->setSessionID(sessionId);
        return action;
    }
    if (name == QLatin1String("Popup"))
        return withSessionAndFont(makeWidget<ZAVPopUp>(parent), sessionId, baseFont);
    if (name == QLatin1String("Table4") || name == QLatin1String("Table")) {
        // There may be no stopwatch for the session, hence the two checks. The stamps enclose the
        // constructor alone; session id and font are set after the second one.
        LogTime *stopwatch = GetLogTime(sessionId);
        if (stopwatch)
            stopwatch->stamp(QStringLiteral("Before table creation"));
        auto *frame = makeWidget<ZAVTableFrame>(parent);
        if (stopwatch)
            stopwatch->stamp(QStringLiteral("Table object creation"));
        frame->setSessionID(sessionId);
        // The frame gets the table font through its own function and does not receive the base
        // font here.
        frame->setTableFont(tableFont);
        return frame;
    }
    if (name == QLatin1String("TreeView")) {
        // A menu tree takes the base font, every other tree the table font.
        auto *tree = makeWidget<ZAVTreeView>(parent);
        tree->setSessionID(sessionId);
        // Starts as false, so a tree without the attribute counts as an ordinary one and takes the
        // table font.
        bool menuTree = false;
        ZAVXml::getAttribute(QStringLiteral("isMenu"), attributes, menuTree);
        tree->QWidget::setFont(menuTree ? baseFont : tableFont);
        return tree;
    }
    if (name == QLatin1String("ContextMenu")) {
        auto *menu = makeWidget<ZAVContextMenu>(parent);
        menu->setSessionID(sessionId);
        // Called without the class qualifier, so a setFont declared by the menu class would run
        // here, unlike in withSessionAndFont.
        menu->setFont(baseFont);
        return menu;
    }
    if (name == QLatin1String("TabWidget"))
        return withSessionAndFont(makeWidget<ZAVTabWidget>(parent), sessionId, baseFont);
    if (name == QLatin1String("TabPage"))
        return withSessionAndFont(makeWidget<ZAVTabPage>(parent), sessionId, baseFont);
    if (name == QLatin1String("ScrollArea")) {
        // Session id only: the scroll area keeps its inherited font.
        auto *area = makeWidget<ZAVScrollArea>(parent);
        area->setSessionID(sessionId);
        return area;
    }
    if (name == QLatin1String("DynamicPanel"))
        return withSessionAndFont(makeWidget<ZAVDynamicPanel>(parent), sessionId, baseFont);
    if (name == QLatin1String("Panel"))
        return withSessionAndFont(makeWidget<ZAVPanel>(parent), sessionId, baseFont);
    if (name == QLatin1String("ServiceObject"))
        return withSessionAndFont(makeWidget<ZAVServiceObject>(parent), sessionId, baseFont);
    if (name == QLatin1String("Sound")) {
        // Receives the parent object as it is, with no cast to a widget, so a parent that is no
        // widget needs no extra connection here. No font is set.
        auto *sound = new ZAVSound(parent);
        sound->setSessionID(sessionId);
        return sound;
    }
    if (name == QLatin1String("FileUpload"))
        return withSessionAndFont(makeWidget<FileUpload>(parent), sessionId, baseFont);
    if (name == QLatin1String("PixmapExt"))
        return withSessionAndFont(makeWidget<ZAVPixmapExt>(parent), sessionId, baseFont);
    if (name == QLatin1String("Menu"))
        return withSession(makeWidget<ZAVMenuView>(parent), sessionId);
    if (name == QLatin1String("Chart"))
        return withSessionAndFont(makeWidget<ZAVChart>(parent), sessionId, baseFont);
    if (name == QLatin1String("ButtonTree"))
        return withSession(makeWidget<ZAVButtonTree>(parent), sessionId);
    if (name == QLatin1String("WebView")) {
        auto *parentWidget = qobject_cast<QWidget *>(parent);
        // The loader may return null. That null is passed on, and the session id is set only on a
        // view that exists.
        ZAVCommonObject *view = createWebViewElement(parentWidget);
        if (view)
            view->setSessionID(sessionId);
        return view;
    }
    if (name == QLatin1String("Gauge"))
        return withSessionAndFont(makeWidget<ZAVSvgDialGauge>(parent), sessionId, baseFont);
    if (name == QLatin1String("SvgWidget"))
        return withSessionAndFont(makeWidget<ZAVSvgWidget>(parent), sessionId, baseFont);
    if (name == QLatin1String("Speedometer"))
        return withSessionAndFont(makeWidget<ZAVSpeedometer>(parent), sessionId, baseFont);
    if (name == QLatin1String("KeyboardButton"))
        return withSessionAndFont(makeWidget<ZAVKeyboardButton>(parent), sessionId, baseFont);
    if (name == QLatin1String("FunctionKeyboardButton"))
        return withSessionAndFont(makeWidget<ZAVFunctionKeyboardButton>(parent), sessionId, baseFont);
    if (name == QLatin1String("TextBox"))
        return withSessionAndFont(makeWidget<ZAVTextBox>(parent), sessionId, baseFont);
    if (name == QLatin1String("SpinBox"))
        return withSessionAndFont(makeWidget<ZAVSpinBox>(parent), sessionId, baseFont);
    if (name == QLatin1String("Slider"))
        return withSessionAndFont(makeWidget<ZAVSlider>(parent), sessionId, baseFont);
    if (name == QLatin1String("ProgressBar"))
        return withSessionAndFont(makeWidget<ZAVProgressBar>(parent), sessionId, baseFont);
    if (name == QLatin1String("RadioGroup"))
        return withSessionAndFont(makeWidget<ZAVRadioGroup>(parent), sessionId, baseFont);
    if (name == QLatin1String("Tile"))
        return withSession(makeWidget<ZAVTile>(parent), sessionId);
    if (name == QLatin1String("StatusBar"))
        return withSessionAndFont(makeWidget<ZAVStatusBar>(parent), sessionId, baseFont);
    if (name == QLatin1String("SignalMapper")) {
        // Like the sound, built directly under the parent object and given a session id but no
        // font.
        auto *mapper = new ZAVSignalMapper(parent);
        mapper->setSessionID(sessionId);
        return mapper;
    }
    if (name == QLatin1String("TimeTable"))
        return withSessionAndFont(makeWidget<ZAVTimeTable>(parent), sessionId, baseFont);
    if (name == QLatin1String("ViewportMap"))
        return withSessionAndFont(makeWidget<ZAVTimeTableViewportMap>(parent), sessionId, baseFont);
    // The drag and drop handlers bind themselves to the table their parent (the frame) holds.
    if (name == QLatin1String("TableDragHandler"))
        return withSession(static_cast<AbstractDragDropHandler *>(new TableDragHandler(parent)), sessionId);
    // The cast fixes the template type to AbstractDragDropHandler, as in the row above, so the
    // session id is set and the result converted through that base class for both handlers.
    if (name == QLatin1String("TableDropHandler"))
        return withSession(static_cast<AbstractDragDropHandler *>(new TableDropHandler(parent)), sessionId);

    // A registered name that reaches this point is logged as not available. An unregistered one
    // returns null without a message, so the caller has to deal with names that are no elements at
    // all.
    if (mObjectNames.contains(name))
        notAvailable(name);
    return nullptr;
}

// The branches are tried in a fixed order, and the first that applies decides. The list holds at
// most one layout; it is empty when nothing applies or the parent is no widget.
QList<ZAVStructureObject *> GuiObjectCreator::createStructureObject(const QString &name,
                                                                    const QXmlAttributes &attributes,
                                                                    ObjectSettings *settings,
                                                                    const QString &sessionId, QObject *parent)
{
    auto *widget = qobject_cast<QWidget *>(parent);

    // Tested before the layout attribute, so a table frame ignores that attribute apart from the
    // warning, and its rows and columns are not looked at either.
    if (widget && widget->inherits("ZAVTableFrame")) {
        // The frame always stacks its bars over the table; a layout of the element is not used.
        QString unused;
        if (ZAVXml::getAttribute(QStringLiteral("layout"), attributes, unused))
            ZAVLOG(WARNING, kModule) << "Table element with layout \"" << unused
                                     << "\": the table frame keeps its own box layout";
        auto *box = new ZAVBoxLayout(attributes, QBoxLayout::TopToBottom, widget);
        // Only children that exist at this moment are placed, so the frame must be complete before
        // the call. The loop runs over a copy of the list because taking a child into the box may
        // change the children of the frame.
        const QObjectList kids = widget->children();
        for (QObject *kid : kids) {
            // The table menu is a pop-up window and takes no place in the box.
            if (kid->isWidgetType() && !static_cast<QWidget *>(kid)->isWindow())
                box->analyzeChildObject(name, attributes, settings, sessionId, kid);
        }
        return {box};
    }

    QString layout;
    if (ZAVXml::getAttribute(QStringLiteral("layout"), attributes, layout)) {
        if (!widget)
            return {};
        // Stays null for a layout name that no branch knows. The comparisons are exact, so "V" or
        // "Vertical" would not match.
        ZAVStructureObject *made = nullptr;
        if (layout == QLatin1String("v") || layout == QLatin1String("vertical"))
            made = new ZAVBoxLayout(attributes, QBoxLayout::TopToBottom, widget);
        else if (layout == QLatin1String("h") || layout == QLatin1String("horizontal"))
            made = new ZAVBoxLayout(attributes, QBoxLayout::LeftToRight, widget);
        else if (layout == QLatin1String("vs") || layout == QLatin1String("vSplitter"))
            made = new ZAVSplitterLayout(attributes, Qt::Vertical, widget);
        else if (layout == QLatin1String("hs") || layout == QLatin1String("hSplitter"))
            made = new ZAVSplitterLayout(attributes, Qt::Horizontal, widget);
        else if (layout == QLatin1String("grid"))
            made = new ZAVGridLayout(attributes, widget);
        else if (layout == QLatin1String("uniformGrid"))
            made = new ZAVUniformGridLayout(attributes, widget);
        else if (layout == QLatin1String("hflow") || layout == QLatin1String("horizontalFlow"))
            made = new ZAVFlowLayout(attributes, 0, widget);
        // Set even when the layout name was unknown. The raster branch below stores 1 in the same
        // property, so its readers can tell the two cases apart.
        widget->setProperty("pGridTypes", 2);
        if (made)
            return {made};
        // An element with a layout attribute ends here, so rows and columns are not tried as a
        // fallback for an unknown layout name.
        return {};
    }


    // The two numbers only show that both attributes can be read. The raster layout receives the
    // attributes and takes its measures from them itself.
    int rows = 0;
    int columns = 0;
    if (ZAVXml::getAttribute(QStringLiteral("rows"), attributes, rows)
        && ZAVXml::getAttribute(QStringLiteral("col"), attributes, columns) && widget) {
        auto *raster = new ZAVFontBasedLayout(attributes, widget);
        widget->setProperty("pGridTypes", 1);
        // The sizes are read back from the finished layout and stored as dynamic properties, so
        // other code can query them from the widget without knowing the layout class. They are a
        // copy taken at this moment and do not follow later changes of the layout.
        widget->setProperty("mRasterSize", raster->getRasterSize());
        widget->setProperty("pGridSize", raster->getGridSize());
        return {raster};
    }
    return {};
}

QT_WARNING_POP
