// core.h and the parts of Qt Test that do not depend on the Qt modules a test links (QTest's own
// header picks its application class by the QT_*_LIB macros, so it stays out).
#pragma once

#include "core.h"

#include <QtTest/qsignalspy.h>
#include <QtTest/qtestcase.h>
