#include "reports/rawport.h"
#include "fixture.h"
