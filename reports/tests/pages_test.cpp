#include "reports/pages.h"
#include "fixture.h"
