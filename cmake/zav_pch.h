// Precompiled Qt headers shared by every target of the build.
#pragma once
#ifdef __cplusplus
#include <QtCore>
#include <QtGui>
#include <QtWidgets>
#include <QtXml>
#include <QtNetwork>
#endif
