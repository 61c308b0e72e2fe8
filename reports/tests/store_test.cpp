#include "reports/store.h"
#include "fixture.h"
