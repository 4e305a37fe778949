#pragma once
// The analytics control that the element "Tivanel:View" embeds. The vendor's control is an
// ActiveX control for Windows only; the element talks to it through this small interface, and a
// factory chooses the implementation. This build has no implementation that can create the
// control, so the element shows its error label; tests install a fake through setFactory().

#include "tivanel_export.h"

#include <QString>
#include <QWidget>

#include <functional>

// A document open in the control.
class TIVANEL_EXPORT AnalyticsDocument
{
public:
    virtual ~AnalyticsDocument();
    virtual void closeDoc() = 0;
};

class TIVANEL_EXPORT AnalyticsControl : public QWidget
{
    Q_OBJECT
public:
    // The class id of the vendor's control.
    static const char *const ClassId;

    explicit AnalyticsControl(QWidget *parent = nullptr);
    ~AnalyticsControl() override;

    // Creates the control of the class id; true when it exists.
    virtual bool create(const QString &classId) = 0;
    // Opens a document; null when it could not be opened. The control keeps the document.
    virtual AnalyticsDocument *openDocument(const QString &docName, const QString &userName,
                                            const QString &password) = 0;
    virtual bool hasOpenDocument() = 0;
    // The open document, or null.
    virtual AnalyticsDocument *activeDocument() = 0;

    // Makes a control as a child of parent. An empty factory restores the built-in one.
    using Factory = std::function<AnalyticsControl *(QWidget *parent)>;
    static void setFactory(Factory factory);
    static AnalyticsControl *make(QWidget *parent);
};
