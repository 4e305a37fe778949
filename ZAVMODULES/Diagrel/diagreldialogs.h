#pragma once
// The modal message boxes of the chart plug-in (the editor's save and close boxes, the question
// before a series is removed) go through this call. By default it runs the box modally; a test
// installs its own runner so that nothing waits for a user. An empty function restores the
// default.

#include <QMessageBox>

#include <functional>

namespace DiagrelInternal {

using BoxRunner = std::function<void(QMessageBox &box)>;
void setBoxRunner(BoxRunner runner);
void runBox(QMessageBox &box);

} // namespace DiagrelInternal
