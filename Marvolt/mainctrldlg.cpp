/*
 * Turns the list of profiles and their plug-ins into a two-level tree whose visible cells are
 * RowElement widgets. The rows are also chained through their next and previous pointers in
 * display order, and that chain, not the tree items, is what focus, locking and refresh walk
 * along. Records and rows refer to each other, so a change to the records is followed by throwing
 * the rows away and building them anew in refreshProfileView. The delete and create slots share
 * this pattern: get the record from the row, act, then refresh. RowElement's static row pointers
 * must be reset whenever the rows go.
 */
#include "mainctrldlg.h"

#include "defaultprofilepage.h"
#include "logmodule.h"
#include "marvolt.h"
#include "plugin.h"
#include "profile.h"
#include "rowelement.h"
#include "vodevevererwizard.h"

#include <QApplication>
#include <QHeaderView>
#include <QMenu>

namespace {
const QString kTreeModule = QStringLiteral("MARVOLT");
}

QPointer<MainCtrlDlg> MainCtrlDlg::instance;

MainCtrlDlg::MainCtrlDlg(QWidget *parent)
    : QTreeWidget(parent)
{
    instance = this;
    setColumnCount(1);
    header()->hide();
    // The user cannot fold a profile; buildProfileView opens the branches in code instead.
    setItemsExpandable(false);
    setRootIsDecorated(false);
    setIndentation(5);
    setFocusPolicy(Qt::NoFocus);
}

MainCtrlDlg::~MainCtrlDlg()
{
    // A tree constructed later has put itself here, and its entry must survive this one's end.
    if (instance == this)
        instance = nullptr;
    // The row widgets are destroyed by the base classes after this body, so the static pointers
    // let go of them first.
    RowElement::setCurrentRow(nullptr);
    RowElement::setLastCreatedRow(nullptr);
}

// Expects an empty tree and no last created row, which refreshProfileView arranges before it calls
// this.
void MainCtrlDlg::buildProfileView()
{
    // Each row asks its profile for the same few settings; the file is read once per profile.
    const Profile::SettingsSnapshot snapshot;
    const QList<Profile *> profiles = Profile::getProfiles();
    Profile::getDefaultProfile();
    RowElement *previous = nullptr;
    // Links a row behind the one before it, across profile borders. Profile A with plug-ins a1 and
    // a2 followed by profile B gives the chain A, a1, a2, B; A has no previous row.
    auto append = [&previous](RowElement *row) {
        if (previous)
            previous->setNext(row);
        row->setPrev(previous);
        previous = row;
    };
    for (Profile *profile : profiles) {
        if (!profile)
            continue;
        ZAVLOG(DEBUG, kTreeModule) << "Add Profile to View; ProfileID is: " << profile->getVersion() << "@"
                                   << profile->getProfileName();
        auto *item = new QTreeWidgetItem(this);
        auto *profileRow = new RowElement(profile, item, this);
        append(profileRow);
        profile->setRowElement(profileRow);
        profileRow->setDefaultMarking(profile->isDefaultProfile());
        setItemWidget(item, 0, profileRow);
        const QList<Plugin *> plugins = profile->getPlugins();
        for (Plugin *plugin : plugins) {
            ZAVLOG(DEBUG, kTreeModule) << "Add Plugin to View; PluginName is: " << plugin->getName(true);
            auto *child = new QTreeWidgetItem(item);
            auto *pluginRow = new RowElement(plugin, child, this);
            append(pluginRow);
            plugin->setRowElement(pluginRow);
            setItemWidget(child, 0, pluginRow);
            // The row makes its more menu when first needed; it is connected from the start.
            pluginRow->setMoreMenuTree(this);
        }
    }
    // Comes after the rows are in: new items start folded, and the column width is measured from
    // the rows then visible.
    expandAll();
    resizeColumnToContents(0);
    focusFirstRow();
}

void MainCtrlDlg::focusFirstRow()
{
    if (RowElement *first = RowElement::firstRow())
        first->setFocus();
}

void MainCtrlDlg::enableRowElementInteraction()
{
    // The flag is the reverse of the method's name: clearing "other menu shown" is what lets the
    // rows react again.
    for (RowElement *row = RowElement::firstRow(); row; row = row->getNext())
        row->setOtherMenuShown(false);
}

void MainCtrlDlg::disableRowElementInteraction()
{
    for (RowElement *row = RowElement::firstRow(); row; row = row->getNext())
        row->setOtherMenuShown(true);
}

// Callable from a row's own handler, since the old rows are hidden and deleted later rather than
// at once. Painting is off in between, so the emptied tree does not flash up.
void MainCtrlDlg::refreshProfileView()
{
    setUpdatesEnabled(false);
    // The rows leave with their items in clear(), all at once (taking them out one by one first
    // shrinks the view's widget table again and again).
    for (RowElement *row = RowElement::firstRow(); row; row = row->getNext()) {
        // The row whose action led here may still be in its handler.
        row->hide();
        // Deferred deletion also keeps the row valid for the getNext that steps the loop.
        row->deleteLater();
    }
    // The old rows still exist here but are about to go, so the pointer must not keep one of them.
    RowElement::setCurrentRow(nullptr);
    clear();
    RowElement::setLastCreatedRow(nullptr);
    buildProfileView();
    setUpdatesEnabled(true);
}

void MainCtrlDlg::deleteProfile(RowElement *row)
{
    Profile *profile = row ? row->getProfileRecord() : nullptr;
    if (!profile)
        return;
    // Read before the removal, because the record must not be used after it.
    const bool wasDefault = profile->isDefaultProfile();
    // Version and name are joined with "@": version 2.1 and name Office ask about "2.1@Office".
    const QString question = tr("KRT2098").replace(QStringLiteral("%1"), profile->getVersion() + QLatin1Char('@')
                                                                              + row->getNameText());
    if (Marvolt::showMessage(QMessageBox::Question, this, QStringLiteral("Zavira Vodev Everer"), question,
                             QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return;
    // Asked after the question box: a plug-in may have started while the box was open.
    if (profile->hasRunningPlugins()) {
        Marvolt::showMessage(QMessageBox::Information, nullptr, tr("KRT2099"), tr("KRT2100"), QMessageBox::Ok);
        ZAVLOG(ERROR, kTreeModule) << "Cannot remove profile, as plugins are still running.";
        return;
    }
    const QString id = profile->getId();
    ZAVLOG(DEBUG, kTreeModule) << "delete following profile: " << id;
    if (!Profile::deleteProfile(id)) {
        ZAVLOG(ERROR, kTreeModule) << "removing Profile failed";
        return;
    }
    // With the default gone, a single remaining profile takes its place unasked and several let
    // the user choose. With none left there is nothing to set.
    if (wasDefault) {
        const QList<Profile *> left = Profile::getProfiles();
        if (left.size() == 1)
            Profile::setDefaultProfile(left.first());
        else if (left.size() > 1)
            DefaultProfilePage::selectDefaultProfile();
    }
    refreshProfileView();
}

void MainCtrlDlg::deletePlugin(RowElement *row)
{
    Plugin *plugin = row ? row->getPluginRecord() : nullptr;
    if (!plugin)
        return;
    const QString question = tr("KRT2097").replace(QStringLiteral("%1"), row->getNameText());
    if (Marvolt::showMessage(QMessageBox::Question, this, QStringLiteral("Zavira Vodev Everer"), question,
                             QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return;
    // Logged before the removal, while the record can still give its name.
    ZAVLOG(DEBUG, kTreeModule) << "delete following plugin: " << plugin->getName(true);
    // A running plug-in is refused by the removal itself, with its own box.
    if (Profile *owner = plugin->getProfile())
        owner->removePlugin(plugin->getKey());
    // Runs whether or not the removal was refused; a refused one rebuilds the same rows.
    refreshProfileView();
}

void MainCtrlDlg::createNewProfile()
{
    {
        // The block ends the wizard before the tree is rebuilt. Its result is not looked at, so a
        // cancelled wizard leads to a refresh too.
        VodevEvererWizard wizard(QApplication::activeWindow(), Qt::WindowFlags());
        wizard.execNewProfile();
    }
    refreshProfileView();
}

void MainCtrlDlg::createNewPlugin(RowElement *row)
{
    // The profile is taken from the row now; the refresh below discards that row.
    Profile *profile = row ? row->getProfileRecord() : nullptr;
    if (!profile)
        return;
    {
        VodevEvererWizard wizard(QApplication::activeWindow(), Qt::WindowFlags());
        wizard.execAddPlugins(profile);
    }
    refreshProfileView();
}
