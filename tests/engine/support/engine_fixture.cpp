// Keeps the support library non-empty; the fixture itself is header-only.
#include "support/engine_fixture.h"
