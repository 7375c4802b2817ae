// quick.h and the parts of Qt Test that do not depend on the Qt modules a test links (see
// core_test.h).
#pragma once

#include "quick.h"

#include <QtTest/qsignalspy.h>
#include <QtTest/qtestcase.h>
