#include "engine/CaptureError.h"
