#pragma once
// The print manager's settings for one test function: a plug-in folder, a fresh global and a
// fresh instance settings file (instance "A") handed to the plug-in, and both taken back after.

#include "typhorctrl.h"
#include "zavconfig.h"

#include <QString>

#include <memory>

class TyphorConfigFixture
{
public:
    // Settings files are numbered per call, so no test function sees an earlier one's values.
    void setUp(const QString &settingsFolder, const QString &pluginFolder)
    {
        ++mNumber;
        TyphorCTRL plugin;
        plugin.setPluginPath(pluginFolder);
        mGlobal = std::make_unique<ZAVConfig>(settingsFolder + QStringLiteral("/global%1.xml").arg(mNumber));
        mInstance = std::make_unique<ZAVConfig>(settingsFolder + QStringLiteral("/instance%1.xml").arg(mNumber));
        mInstance->setDefaultGroupPrefix(QStringLiteral("Instances/A"));
        plugin.setConfig(mGlobal.get(), mInstance.get());
    }

    void tearDown()
    {
        TyphorCTRL plugin;
        plugin.setConfig(nullptr, nullptr);
        mInstance.reset();
        mGlobal.reset();
    }

    int number() const { return mNumber; }
    ZAVConfig *global() const { return mGlobal.get(); }
    ZAVConfig *instance() const { return mInstance.get(); }

private:
    int mNumber = 0;
    std::unique_ptr<ZAVConfig> mGlobal;
    std::unique_ptr<ZAVConfig> mInstance;
};
