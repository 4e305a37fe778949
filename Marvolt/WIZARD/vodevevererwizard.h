#pragma once
// The start centre's wizard: first start, new profile, edit profile and add plug-ins. It
// assembles the pages of one mode and steers the page flow; the pages do the work.

#include <QWizard>

class AddPluginsPage;
class ConfirmPluginsPage;
class NewProfilePage;
class Profile;
class WelcomePage;

class VodevEvererWizard : public QWizard
{
    Q_OBJECT

public:
    enum PageId { WelcomePageId = 1, ProfilePageId = 2, AddPluginsPageId = 3, ConfirmPageId = 4 };

    VodevEvererWizard(QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~VodevEvererWizard() override;

    WelcomePage *getWelcomePage() const { return mWelcomePage; }
    NewProfilePage *getProfilePage() const { return mProfilePage; }
    AddPluginsPage *getAddPluginsPage() const { return mAddPluginsPage; }
    ConfirmPluginsPage *getConfirmPage() const { return mConfirmPage; }
    int getPreviousPageId() const { return mPreviousPageId; }
    // Runs modally, or through the start centre's dialog answer when one is installed.
    int exec() override;

public slots:
    int execfirstStart();
    int execNewProfile();
    int execEditProfile(Profile *profile);
    int execAddPlugins(Profile *profile);
    void pageIdChanged(int id);

private:
    void profilePageEntered();
    void addPluginsPageEntered();
    void confirmPageEntered();

    AddPluginsPage *mAddPluginsPage = nullptr;
    ConfirmPluginsPage *mConfirmPage = nullptr;
    NewProfilePage *mProfilePage = nullptr;
    WelcomePage *mWelcomePage = nullptr;
    int mPreviousPageId = -1;
};
