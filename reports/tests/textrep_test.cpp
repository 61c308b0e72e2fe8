#include "reports/textrep.h"
#include "fixture.h"
