#pragma once
// The analytics element "Tivanel:View": a widget that embeds the analytics control and opens one
// analytics document in it. Host screens name the document with the attribute "path"; the
// analytics portal opens its configured document through setQlikViewPath. Without the control
// the widget shows an error label instead. The element returns no data to the host.

#include "tivanel_export.h"
#include "zavobject.h"

#include <QString>
#include <QWidget>

#include <memory>

class AnalyticsControl;
class QLabel;
class TivanelPrivate;
class ZAVConfig;

class TIVANEL_EXPORT Tivanel : public QWidget, public ZAVObject
{
    Q_OBJECT
public:
    ZAVOBJECT_USE_WIDGET_NAMES(QWidget)

    explicit Tivanel(QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~Tivanel() override;

    // Creates the control; true when it exists.
    bool createOCXComponent();
    // Resolves the path against the document base of the configuration ("Server/QANDOCS/Path";
    // "qvp:" paths stay as they are) and opens the document: 0 when it opened or when there is
    // no control (the error label says so), -1 when the control could not open it.
    int setQlikViewPath(QString &path, ZAVConfig *config);
    // A document named by a host screen: like setQlikViewPath, but the resolved path must stay
    // below the folder of the document base (same scheme, host and port; for a base without
    // scheme, a plain path below its folder); another one is refused with an error line and -1,
    // and nothing is opened.
    int openScreenDocument(const QString &path, ZAVConfig *config);

    // The path of the last document, after resolution.
    QString qlikViewPath() const;
    AnalyticsControl *control() const;
    // The label shown when the control could not be created, or null.
    QLabel *errorLabel() const;

    // The path resolved against the base as the portal does it: one leading "/" removed, then
    // resolved as a relative reference.
    static QString resolvePath(const QString &path, const QString &base);
    // Whether a resolved path lies below the folder of the base (a URL or a plain path). The
    // decision is made on the path with every percent escape decoded: a ".." segment, a
    // backslash or a NUL in it is refused wherever it stands.
    static bool isBelowBase(const QString &resolved, const QString &base);

    void applyXMLAttributes(const QString &nodeName, const QXmlAttributes &attributes, ObjectSettings *settings,
                            const QString &sessionId) override;
    void applyXMLCharacters(const QString &nodeName, const QString &characters, ObjectSettings *settings,
                            const QString &sessionId) override;
    bool appendObjectData(QDomNode node, bool flag, QStringList &errors, ObjectSettings *settings, QString name,
                          QObject *object) override;
    void finishElement(const QString &nodeName, ObjectSettings *settings, const QString &sessionId) override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    const std::unique_ptr<TivanelPrivate> d;
};
