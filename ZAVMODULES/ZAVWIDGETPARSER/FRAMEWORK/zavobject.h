#pragma once
// The widget base of every host-screen widget: labels, lines, combo boxes, group boxes, the
// display root and the widgets of later screen elements and object plug-ins. Each such class
// derives from its Qt widget first and from ZAVObject second; ZAVObject is no QObject and reaches
// its widget side by a cast.
//
// It gives all widgets one attribute vocabulary: geometry ("x", "y", "w", "h", "hl", "hr", "vt",
// "vb", "pt"), visibility, enabled and read-only state, fonts, colours, inverse and blinking,
// tool tips, alignment, size policies and limits, and the host's one-character display-attribute
// codes ("da"). A widget's applyXMLAttributes calls interpretXMLAttributes first and reads its
// own attributes from what is left in the hash.
//
// Colours, fonts and blinking become style-sheet rules whose selector is the widget's class
// name. Re-applying attributes replaces the rules this base added before instead of piling them
// up. Blinking widgets share one process-wide 500 ms timer that flips their dynamic property
// "blink"; every blinking class offers the slot slotInvertBlinkProperty() that calls
// invertBlinkProperty().
//
// A table or tree view can point its ZAVObject side at one cell (a QTreeWidgetItem of type
// ZAVDataItemRoles::ZAVDataItemType) for the time of one call: the state operations then act on
// the cell's roles (zavdataitemroles.h) instead of the widget ("data-item mode").

#include "zavwidgetparser_export.h"

#include "zavcommonobject.h"

#include <QColor>
#include <QFlags>
#include <QFont>
#include <QHash>
#include <QPalette>
#include <QRectF>
#include <QSizePolicy>
#include <QString>

#include <memory>

class ObjectSettings;
class QObject;
class QPainter;
class QTextOption;
class QTimer;
class QTreeWidgetItem;
class QWidget;
class QXmlAttributes;
class ZAVObjectPrivate;

class ZAVWIDGETPARSER_EXPORT ZAVObject : public ZAVCommonObject
{
public:
    // Value 1 of the position unit: geometry in pixels ("pt"="px"); otherwise grid cells.
    enum PositionUnit { GridUnit = 0, PixelUnit = 1 };

    enum StateFlag { NoState = 0x0, BlinkState = 0x1, InverseState = 0x2, ReadOnlyState = 0x4 };
    Q_DECLARE_FLAGS(StateFlags, StateFlag)

    ZAVObject();
    ~ZAVObject() override;

    // --- virtual operations after those of ZAVCommonObject --------------------------------

    virtual void setObjectVisible(const bool &visible);
    // 1: name is not empty and is the widget's object name; 2: the widget's property "setFocus"
    // is true; 0 otherwise (and always without a widget). On 1 and 2 reason becomes
    // Qt::TabFocusReason.
    virtual int checkFocusTarget(const QString &name, Qt::FocusReason &reason);

    // --- attribute entry points -----------------------------------------------------------

    // Geometry, then the ZAVCommonObject attributes, then the common vocabulary; returns how
    // many attributes were consumed.
    int interpretXMLAttributes(const QXmlAttributes &attributes, ObjectSettings *settings, const QString &nameSpace);
    // The same on a hash; consumed attributes leave it.
    int interpretXMLAttributes(QHash<QString, QString> &attributes, ObjectSettings *settings,
                               const QString &nameSpace);
    // The common vocabulary alone; column selects the cell column in data-item mode.
    void interpretCommonAttributes(QHash<QString, QString> &attributes, ObjectSettings *settings,
                                   const QString &sessionId, int column);
    int interpretCommonAttributes(const QXmlAttributes &attributes, ObjectSettings *settings,
                                  const QString &sessionId);

    // --- state ------------------------------------------------------------------------------

    bool isObjectVisible() const;
    void setObjectEnabled(const bool &enabled);
    bool isObjectEnabled() const;
    void setReadOnly(const bool &readOnly);
    bool isReadOnly() const;
    void setInverse(const bool &inverse);
    bool isInverse() const;
    // Password echo for an input line edit, hidden for anything else.
    void setSecret(const bool &secret);
    void setAlignment(Qt::Alignment alignment, int column = 0);
    Qt::Alignment getAlignment(int column = 0) const;
    void setToolTip(const QString &toolTip);
    void setLayoutDirection(const Qt::LayoutDirection &direction);
    Qt::LayoutDirection getLayoutDirection() const;
    void setSizePolicy(const Qt::Orientation &orientation, const QSizePolicy::Policy &policy);
    void setMinimumWidth(const int &width);
    void setMinimumHeight(const int &height);
    void setMaximumWidth(const int &width);
    void setMaximumHeight(const int &height);
    QFont getFont(bool widgetFont = false, int column = 0) const;
    void applyFont(const QFont &font, int column = 0);
    QPalette getPalette() const;
    QString getStyleSheet() const;
    // left and top 0-based, in grid cells or pixels (getPositionUnit).
    QRectF getGeometry() const;
    void setGeometry(const QRectF &geometry);
    int getPositionUnit() const;
    StateFlags getStateFlags() const;

    // Data-item mode: non-null switches it on for that cell, null switches it off. column is
    // the column the cell stands for (tool tip and layout direction go there).
    void setDataItem(QTreeWidgetItem *item, int column = 0);
    QTreeWidgetItem *getDataItem() const;

    // The object itself as a widget (null for actions and other non-widgets) and as a QObject;
    // filled by the first interpretXMLAttributes.
    QWidget *getWidget() const;
    QObject *getObject() const;

    // Connects sender's signal to a slot of this object (method signatures as
    // QMetaObject::normalizedSignature writes them) once; false when either is unknown.
    bool connectToObject(QObject *sender, const char *signal, const char *slot);

    // Draws text turned by -90 degrees into rect.
    static void drawRotatedText(QPainter *painter, const QRectF &rect, const QString &text, const QTextOption &option);

    // --- colours and blinking ---------------------------------------------------------------

    // Appends colour rules for the two colours to styleSheet, or sets the cell's brushes.
    void buildColorStyleSheet(const QColor &foreground, const QColor &background, QString &styleSheet,
                              int foregroundBrushStyle, int backgroundBrushStyle, int foregroundLightness,
                              int backgroundLightness, int foregroundAlpha, int backgroundAlpha,
                              int foregroundSaturation, int backgroundSaturation, int column);
    // Appends the "[blink=true]" rules and sets the property "blink" false, or marks the cell.
    void buildBlinkStyleSheet(const QColor &foreground, const QColor &background, QString &styleSheet);
    // Body of every widget's slotInvertBlinkProperty().
    void invertBlinkProperty();
    // Adds text to the widget's style sheet, replacing what this base added before; a non-widget
    // object keeps it in its property "css".
    void appendStyleSheet(const QString &text);
    // "yellow" when bright, else the darker "#B1B700" that stays readable on white.
    static QColor getYellowColor(bool bright);

    // The one blink timer of the process; null until the first object blinks.
    static QTimer *getBlinkTimer();

protected:
    // Replaces the style-sheet text this base last added under key (or appends it the first
    // time); widgets use it for rules of their own (a label's frame).
    void replaceOwnStyleSheet(const QString &key, const QString &text);
    // The same for several keys at once, with one style-sheet change.
    void replaceOwnStyleSheets(const QHash<QString, QString> &texts);

private:
    void applyGeometryAttributes(QHash<QString, QString> &attributes);
    void applyDisplayAttribute(const QString &code, QFont &font, bool &fontChanged, QColor &foreground,
                               QColor &background);
    void applyColors(QColor foreground, QColor background, QString &styleSheet, int backgroundBrushStyle,
                     const int lightness[2], const int saturation[2], const int alpha[2], int column);
    QString styleClassName() const;
    QString fontRule(const QFont &font) const;

    const std::unique_ptr<ZAVObjectPrivate> d;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(ZAVObject::StateFlags)

// A widget class that derives from a Qt widget and ZAVObject inherits both sets of the names
// below. Inside its class body this makes the Qt widget's versions the ones its users reach by
// default; the widget base's versions stay reachable through a ZAVObject pointer.
#define ZAVOBJECT_USE_WIDGET_NAMES(WidgetBase)                                                         \
    using WidgetBase::setToolTip;                                                                      \
    using WidgetBase::setLayoutDirection;                                                              \
    using WidgetBase::setSizePolicy;                                                                   \
    using WidgetBase::setMinimumWidth;                                                                 \
    using WidgetBase::setMinimumHeight;                                                                \
    using WidgetBase::setMaximumWidth;                                                                 \
    using WidgetBase::setMaximumHeight;                                                                \
    using WidgetBase::setGeometry;
