#pragma once
// The wizard page on which the user ticks the plug-ins to add to a profile: every plug-in the
// catalogue "ZAVPLUGIN_CFG.xml" names that is installed below "PLUGINS", in catalogue order,
// with icon, name and tool tip, and for service plug-ins whether to install them as a service.

#include <QMap>
#include <QStringList>
#include <QWizardPage>

#include <functional>

class QCheckBox;
class QHBoxLayout;
class QScrollArea;
class QWidget;

class AddPluginsPage : public QWizardPage
{
    Q_OBJECT

public:
    explicit AddPluginsPage(QWidget *parent = nullptr);
    ~AddPluginsPage() override;

    // One entry per ticked plug-in: name, "#SEP#", file path and, with the service box ticked,
    // "#SEP#SERVICEINSTALL".
    QStringList getSelectedPlugins() const;
    QStringList getSelectedPluginFiles() const;
    QStringList getSelectedPluginNames() const;
    void uncheckAllPlugins();

    QCheckBox *getSelectAllBox() const { return mSelectAll; }
    // The row check boxes in row order.
    QList<QCheckBox *> getPluginBoxes() const { return mRowBoxes; }

    QHBoxLayout *horizontalLayout = nullptr;
    QScrollArea *scrollAreaPlugins = nullptr;
    QWidget *scrollAreaWidgetContents = nullptr;

    // Where the page's critical message goes (a message box by default); tests record it.
    using MessagePresenter = std::function<void(QWidget *parent, const QString &title, const QString &text)>;
    static void setMessagePresenter(MessagePresenter presenter);

private:
    void buildList();

    QCheckBox *mSelectAll = nullptr;
    QList<QCheckBox *> mRowBoxes;
    QMap<QCheckBox *, QString> mPluginPaths;
    QMap<QCheckBox *, QString> mPluginNames;
};
