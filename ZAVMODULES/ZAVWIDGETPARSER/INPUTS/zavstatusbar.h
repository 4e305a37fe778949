#pragma once
// The status bar of a display window. createLabels makes the standard bar the session fills
// (holding, company, user, language, session, display, and outside window displays host and
// date/time), each a ZAVLabel found again by its object name and hidden while empty. A display's
// own "StatusBar" element holds the host's widgets instead: at its end they all become
// permanent widgets of the bar. The bar returns no data. A message (a menu entry's or a button's
// status tip) reads whole: where the bar has no room for it, the standard labels give theirs,
// from the first on, while it shows. The standard labels stand as wide as their texts where the
// window has room for them; in a narrower window they give way down to a few characters each,
// elided, with the whole text in their tool tip, so that the bar never makes the window wider
// than a small screen. The longest of them gives way first: the bar caps the labels at one width,
// as wide as the room allows, so that the short ones stay whole as long as there is room for them.
// The bar's preferred width stays that of its labels whole.

#include "zavwidgetparser_export.h"

#include "zavobject.h"

#include <QList>
#include <QPointer>
#include <QStatusBar>

class ZAVLabel;

class ZAVWIDGETPARSER_EXPORT ZAVStatusBar : public QStatusBar, public ZAVObject
{
    Q_OBJECT

public:
    ZAVOBJECT_USE_WIDGET_NAMES(QStatusBar)

    explicit ZAVStatusBar(QWidget *parent = nullptr);
    ~ZAVStatusBar() override;

    void applyXMLAttributes(const QString &nodeName, const QXmlAttributes &attributes, ObjectSettings *settings,
                            const QString &sessionId) override;
    void applyXMLCharacters(const QString &nodeName, const QString &characters, ObjectSettings *settings,
                            const QString &sessionId) override;
    bool appendObjectData(QDomNode node, bool flag, QStringList &errors, ObjectSettings *settings,
                          QString sessionId, QObject *requester) override;
    void finishElement(const QString &nodeName, ObjectSettings *settings, const QString &sessionId) override;

    // A new bar with the standard labels; a window display has no host and date/time labels.
    // The caller owns the bar.
    static ZAVStatusBar *createLabels(bool isWindow, const QString &sessionText, QWidget *parent = nullptr);

    // The width for every widget whole, the standard labels included, whatever they give way to.
    QSize sizeHint() const override;

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void makeRoomForMessage(const QString &message);
    // Shares the room the bar lacks for its widgets whole among the standard labels shown,
    // from the longest down (each capped at one width, never below its least width).
    void shareShortage();

    // The standard labels, as createLabels made them.
    QList<QPointer<ZAVLabel>> mStandardLabels;
    // Set while the labels get their widths.
    bool mSharing = false;

    // The standard labels hidden to give the shown message room; shown again when it goes.
    QList<QPointer<ZAVLabel>> mLabelsAside;
};
