#pragma once
// The modal message boxes of the screen widgets go through this call. By default it runs the box
// modally; a test, or a run without a screen, installs its own runner so that nothing waits for a
// user. An empty function restores the default.

#include "zavwidgetparser_export.h"

#include <QMessageBox>

#include <functional>

namespace WidgetParserInternal {

using BoxRunner = std::function<void(QMessageBox &box)>;
ZAVWIDGETPARSER_EXPORT void setBoxRunner(BoxRunner runner);
ZAVWIDGETPARSER_EXPORT void runBox(QMessageBox &box);

} // namespace WidgetParserInternal
