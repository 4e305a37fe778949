#pragma once
// The last wizard page: adds the ticked plug-ins to the target profile one after another (copy
// into the profile's folder, new plug-in entry, running conflicts, update from the host) and
// lists each step with an icon.

#include <QStringList>
#include <QWizardPage>

class Profile;
class QLabel;
class QListWidget;
class QScrollArea;
class QVBoxLayout;

namespace Ui {

class ConfirmPluginPage
{
public:
    QVBoxLayout *verticalLayout = nullptr;
    QScrollArea *scrollArea = nullptr;
    QWidget *scrollAreaWidgetContents = nullptr;
    QVBoxLayout *verticalLayout_2 = nullptr;
    QLabel *labelInfo = nullptr;
    QListWidget *listInfo = nullptr;

    void setupUi(QWizardPage *page);
};

} // namespace Ui

class ConfirmPluginsPage : public QWizardPage, public Ui::ConfirmPluginPage
{
    Q_OBJECT

public:
    explicit ConfirmPluginsPage(QWidget *parent = nullptr);
    ~ConfirmPluginsPage() override;

    void setProfile(Profile *profile) { mProfile = profile; }
    Profile *getProfile() const { return mProfile; }
    void setInfoVisible(bool visible);
    // True when every entry was added.
    bool performPlugins(const QStringList &entries);

private:
    void appendLine(const QString &text, const QString &icon, bool scroll);
    bool copyIntoProfile(const QString &source, const QString &target, const QString &folderName);

    Profile *mProfile = nullptr;
};
