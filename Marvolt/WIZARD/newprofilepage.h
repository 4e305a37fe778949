#pragma once
// The wizard page on which a profile is created or edited: name and version, default mark,
// colour, host platform, host server, SSL, further servers, connection test, updates,
// compression, Kerberos, web proxy and automatic logon.

#include "newprofilepageform.h"

#include <QColor>
#include <QHash>
#include <QPair>
#include <QRegularExpression>
#include <QStringList>
#include <QWizardPage>

#include <functional>

class Profile;

class NewProfilePage : public QWizardPage, public Ui::NewProfilePage
{
    Q_OBJECT

public:
    NewProfilePage(bool editMode, QWidget *parent = nullptr);
    ~NewProfilePage() override;

    bool isComplete() const override;

    void loadProfile(Profile *profile);
    void saveProfile(Profile *profile);
    Profile *createProfile();
    bool removeCreatedProfile();

    QStringList getFurtherServerIds() const { return mServerIds; }
    QStringList getServerIds() const { return mServerIds; }
    QHash<QString, QPair<QString, QString>> getFurtherServers() const { return mFurtherServers; }
    void setFurtherServer(const QString &id, const QPair<QString, QString> &server);

    QColor getProfileColor() const { return mProfileColor; }
    bool isEditMode() const { return mEditMode; }

    // The sub-title shown while the input is valid.
    QString normalSubTitle;

    // The colour choice behind the colour button (a modal QColorDialog); tests replace it.
    using ColorChooser = std::function<bool(QWidget *parent, const QColor &current, QColor &chosen)>;
    static void setColorChooser(ColorChooser chooser);
    // Whether the process can open SSL sockets (Duravo::supportsSSL unless replaced).
    using SslSupportCheck = std::function<bool()>;
    static void setSslSupportCheck(SslSupportCheck check);

public slots:
    void checkProfileVersion(const QString &text);
    void checkProfileName(const QString &text);
    void prepareIsComplete();
    void openFurtherServerPage();
    void changeProfileColor();
    void checkTestConnection();
    void testConnection();
    void closeConnection();

protected:
    void changeEvent(QEvent *event) override;

private:
    void upperCase(QLineEdit *edit);
    void composeTexts();
    QString formId() const;
    static bool supportsSSL();

    bool mEditMode;
    bool mComplete = false;
    QRegularExpression mNamePattern;
    QColor mProfileColor;
    QHash<QString, QPair<QString, QString>> mFurtherServers;
    QStringList mServerIds;
};
