#pragma once
// The dialog in which the user picks the new default profile among all profiles, after the
// default profile was deleted and more than one profile remains. The first profile is chosen
// from the start; closing the dialog in any way applies the choice shown.

#include <QDialog>
#include <QHash>

class Profile;
class QDialogButtonBox;
class QLabel;
class QListWidget;
class QRadioButton;
class QVBoxLayout;

class Ui_DefaultProfilePage
{
public:
    QVBoxLayout *verticalLayout = nullptr;
    QLabel *label = nullptr;
    QListWidget *lstWdgDefaultProfile = nullptr;
    QDialogButtonBox *buttonBox = nullptr;

    void setupUi(QDialog *dialog);
    void retranslateUi(QDialog *dialog);
};

class DefaultProfilePage : public QDialog
{
    Q_OBJECT

public:
    explicit DefaultProfilePage(QWidget *parent = nullptr);
    ~DefaultProfilePage() override;

    Profile *getSelectedProfile() const { return mSelectedProfile; }
    QList<QRadioButton *> getButtons() const;
    Ui_DefaultProfilePage *getUi() const { return ui; }

    // Runs the dialog modally without parent and makes the profile chosen in it the default.
    static void selectDefaultProfile();

public slots:
    void slotSetProfile();

private:
    Ui_DefaultProfilePage *ui;
    Profile *mSelectedProfile = nullptr;
    QHash<QRadioButton *, Profile *> mProfileByButton;
};
