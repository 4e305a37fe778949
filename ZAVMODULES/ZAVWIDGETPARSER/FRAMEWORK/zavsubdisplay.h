#pragma once
// The widget of the screen element "SubDisplay": the root of every display the host sends and the
// parent of its widgets. Besides that it keeps the display's header (display and record format,
// host, user, company and holding, server date and time, language, title, help path, window
// behaviour, reply flags, focus field, level checks, on-screen keyboard modes), publishes some of
// it into the parser's settings, collects the return data of its children, finds the widget that
// gets the focus, and paints the grid of a character-raster layout.
//
// The GUI session reads the header and the focus widget and sets the window, build report, session
// colour and window flag; the host's MDI sub-window recognises a display by its class name
// "ZAVSubDisplay" and reads its dynamic property "SessionColor".

#include "zavwidgetparser_export.h"

#include "zavobject.h"
#include "zavtranslation.h"

#include <QFlags>
#include <QStringList>
#include <QWidget>

#include <memory>

class WidgetStorage;
class ZAVSubDisplayPrivate;

class ZAVWIDGETPARSER_EXPORT ZAVSubDisplay : public QWidget, public ZAVObject, public ZAVTranslation
{
    Q_OBJECT
    Q_PROPERTY(bool GridShown READ isGridShown WRITE setGridShown)
    Q_PROPERTY(bool IsContainer READ isContainer)

public:
    ZAVOBJECT_USE_WIDGET_NAMES(QWidget)

    enum HeaderFlag {
        NoHeaderFlag = 0x0,
        WindowFlag = 0x1,
        ConfirmFlag = 0x2,
        MainMenuFlag = 0x4,
        IncrementalFlag = 0x8,
        NoDataFlag = 0x10,
        DisableIncFlag = 0x20,
        UnicodeMenuFlag = 0x40
    };
    Q_DECLARE_FLAGS(HeaderFlags, HeaderFlag)
    Q_FLAG(HeaderFlags)

    explicit ZAVSubDisplay(QWidget *parent = nullptr);
    ~ZAVSubDisplay() override;

    // --- ZAVCommonObject ------------------------------------------------------------------

    void applyXMLAttributes(const QString &nodeName, const QXmlAttributes &attributes, ObjectSettings *settings,
                            const QString &sessionId) override;
    void applyXMLCharacters(const QString &nodeName, const QString &characters, ObjectSettings *settings,
                            const QString &sessionId) override;
    // Makes sure the node has the display's format element, then asks every direct child object
    // with the same node; false when one of them refused.
    bool appendObjectData(QDomNode node, bool flag, QStringList &errors, ObjectSettings *settings,
                          QString sessionId, QObject *requester) override;
    // Translates the title, sets it as window title, emits displayTitle and displayReady.
    void finishElement(const QString &nodeName, ObjectSettings *settings, const QString &sessionId) override;
    // "dispId": the level checks of a screen.
    QSet<QString> getObjectNodeNames() override;
    void cleanupObject() override;
    void saveObjectSettings(ObjectSettings *settings, const QString &displayName, const QString &formatName) override;
    void restoreObjectSettings(ObjectSettings *settings, const QString &displayName,
                               const QString &formatName) override;

    // --- header -------------------------------------------------------------------------------

    // Display file name directly followed by the format name: the session's key of a display.
    QString getDisplayName() const;
    QString getDisplayFileName() const;
    QString getFormatName() const;
    int getVersion() const;
    QString getServerDate() const;
    QString getServerTime() const;
    QString getHost() const;
    QString getUser() const;
    QString getTitle() const;
    QString getFirm() const;
    QString getFirmName() const;
    QString getHolding() const;
    QString getHoldingName() const;
    QString getLanguage() const;
    QString getHelpPath() const;
    QString getCancelField() const;
    QString getSelectionField() const;
    QStringList getLevelChecks() const;
    HeaderFlags getHeaderFlags() const;
    bool testHeaderFlag(HeaderFlag flag) const;
    // The header's WindowFlag; QWidget's window-type flags keep their own overload.
    void setWindowFlag(bool on);
    using QWidget::setWindowFlag;
    // On-screen keyboards: 0 leave unchanged, 1 show, 2 hide.
    int getKeyboardAlphaMode() const;
    int getKeyboardNumericMode() const;
    // The host's telegram number of the display (header "TNr"); -1 when the header has none.
    int getTelegramNumber() const;

    // Written by the session.
    QString getBuildTimeText() const;
    void setBuildTimeText(const QString &text);
    int getBuildTime() const;
    void setBuildTime(int milliseconds);
    WidgetStorage *getWindow() const;
    void setWindow(WidgetStorage *window);
    // Dynamic property "SessionColor" as "#rrggbb".
    void setSessionColor(const QColor &color);

    // The widget that gets the focus when the display is shown, with the reason; none when no
    // widget asks for it.
    void findFocusWidget(QWidget *&widget, Qt::FocusReason &reason);
    // Triggers the first action among the descendants with that object name.
    void triggerAction(const QString &name);

    bool isGridShown() const;
    void setGridShown(bool shown);
    bool isContainer() const { return true; }

signals:
    void signalResized();
    void displayReady();
    void displayTitle(QString title);
    void signalEnsureVisibleForWidget(QWidget *widget);
    void triggerDisplayRequest(ZAVCommonObject::RequestType type = ZAVCommonObject::NormalRequest);

public slots:
    void slotTriggerDisplayRequest();
    void slotEnsureVisibleForWidget(QWidget *widget);
    void slotInvertBlinkProperty();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void applyHeaderAttributes(const QXmlAttributes &attributes, ObjectSettings *settings);

    const std::unique_ptr<ZAVSubDisplayPrivate> d;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(ZAVSubDisplay::HeaderFlags)
